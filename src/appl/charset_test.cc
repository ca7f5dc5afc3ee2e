#include "appl/charset.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CharsetTest, DeclaredCharsetOfFirstLine) {
  struct Case {
    const char* line;
    int charset;
  };
  const Case cases[] = {
      {"// ISO-8859-1", 11}, {"  //iso 8859-2\n", 14}, {"//ISO8859 1", 11},
      {"// iso-88591", 0},   {"// iso-8859-15", 0},    {"//cp1251", 13},
      {"// CP866", 12},      {"// cp 8661", 0},        {"// cp12510", 0},
      {"cp1251", 0},         {"/ cp1251", 0},          {"// utf-8", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SycCharsetOfLine(c.line), c.charset) << c.line;
}

std::string Convert(std::string text, int charset) {
  SycConvertText(text.data(), charset);
  return std::string(text.c_str());
}

TEST(CharsetTest, CodePage437ToWindows1252) {
  EXPECT_EQ(Convert("\x82\x74", 0), "\xE9\x74");
  EXPECT_EQ(Convert("\xB3", 0), "\x7F");  // emptied: the byte 127
  EXPECT_EQ(Convert("a\xB3" "b\x9E", 0), "ab");  // dropped bytes
  EXPECT_EQ(Convert("\x80\x9F\xE1\xFC\xFD", 0), "\xC7\x83\xDF\xB3\xB2");
  EXPECT_EQ(Convert("\xB3", 11), "\xB3");  // other sets are left alone
  EXPECT_EQ(Convert("", 0), "");
}

TEST(CharsetTest, CodePage866ToWindows1251) {
  // Letters: А (0x80), п (0xAF), р (0xE0), я (0xEF); Ё ё Є є Ї ї Ў ў ° · № ¤.
  EXPECT_EQ(Convert("\x80\xAF\xE0\xEF", 12), "\xC0\xEF\xF0\xFF");
  EXPECT_EQ(Convert("\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xFA\xFC\xFD", 12),
            "\xA8\xB8\xAA\xBA\xAF\xBF\xA1\xA2\xB0\xB7\xB9\xA4");
  // Box drawing, the bullet operator (no equivalent), √, ■ and the no-break
  // space are dropped.
  EXPECT_EQ(Convert("x\xB0\xC5\xDF\xF9\xFB\xFE\xFFy", 12), "xy");
  EXPECT_EQ(Convert("\xDB", 12), "\x7F");
}

TEST(CharsetTest, Lower) {
  EXPECT_EQ(SycLower('A'), 'a');
  EXPECT_EQ(SycLower('Z'), 'z');
  EXPECT_EQ(SycLower('a'), 'a');
  EXPECT_EQ(SycLower(0xC0), 0xE0);
  EXPECT_EQ(SycLower(0xD6), 0xF6);
  EXPECT_EQ(SycLower(0xD7), 0xD7);  // the multiplication sign
  EXPECT_EQ(SycLower(0xDE), 0xFE);
  EXPECT_EQ(SycLower(0xDF), 0xDF);
  EXPECT_EQ(SycLower(0x8A), 0x9A);
  EXPECT_EQ(SycLower(0x8C), 0x9C);
  EXPECT_EQ(SycLower(0x8E), 0x9E);
  EXPECT_EQ(SycLower(0x9F), 0xFF);
  EXPECT_EQ(SycLower('1'), '1');
}

}  // namespace
