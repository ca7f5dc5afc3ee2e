/*
 * Checks SycFromUtf8 against a table of UTF-8 inputs, each paired with the Windows-1252 bytes it
 * should give and with how many characters should be dropped and how many invalid sequences
 * counted. A second test checks the message when both kinds of loss occur in one text.
 */
#include "client/text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, InTheEnginesCharacterSet) {
  const struct {
    const char* name;
    const char* utf8;
    const char* cp1252;
    // The expected counts show that each byte of an overlong form, a surrogate or a code point
    // beyond U+10FFFF counts as its own invalid sequence: 2, 3 and 4 for those cases. Literals are
    // split after a hex escape, as in "\xF1" "ana", so that the letters after it are not read as
    // more hex digits.
    size_t dropped, invalid;
  } cases[] = {
      {"plain ASCII", "Hello, world.", "Hello, world.", 0, 0},
      {"accented Latin letters", "caf\u00e9 Z\u00fcrich Ma\u00f1ana \u0152uvre \u0161",
       "caf\xE9 Z\xFCrich Ma\xF1" "ana \x8Cuvre \x9A", 0, 0},
      {"decomposed letters put in NFC", "cafe\u0301 Zu\u0308rich", "caf\xE9 Z\xFCrich", 0, 0},
      {"letters outside the set", "Erd\u0151s \u0141\u00f3d\u017a Dvo\u0159\u00e1k", "Erdos L\xF3" "dz Dvor\xE1k", 0, 0},
      {"curly quotes and apostrophes", "Don\u2019t say \u201chi\u201d or \u2018no\u2019",
       "Don't say \"hi\" or 'no'", 0, 0},
      {"dashes", "1990\u20131995 \u2014 then", "1990-1995  -  then", 0, 0},
      {"ellipsis", "Wait\u2026", "Wait...", 0, 0},
      {"spaces", "10\u00a0kg\u202fnet\u200b!", "10 kg net!", 0, 0},
      {"bullets", "\u2022 one \u00b7 two", "  one   two", 0, 0},
      {"currency", "\u20ac5 \u00a33 \u00a51 $2 \u00a250", "\x80" "5 \xA3" "3 \xA5" "1 $2 \xA2" "50", 0, 0},
      {"degrees", "10\u00b0C", "10\xB0" "C", 0, 0},
      {"fractions", "\u00bd \u2153", "\xBD  1/3", 0, 0},
      {"Greek", "\u0391\u03b8\u03ae\u03bd\u03b1", "Athena", 0, 0},
      {"Cyrillic", "\u041c\u043e\u0441\u043a\u0432\u0430", "Moskva", 0, 0},
      {"emoji dropped, never ?", "ok \U0001F600 then\U0001F44D.", "ok  then.", 2, 0},
      {"control characters dropped", "a\x01" "b\x7F" "c\tx\n", "abc\tx\n", 2, 0},
      {"C1 controls dropped", "a\u0085b", "ab", 1, 0},
      {"a stray byte", "caf\xE9 noir", "caf noir", 0, 1},
      {"a truncated sequence", "a\xC3", "a", 0, 1},
      {"an overlong slash", "a\xC0\xAF" "b", "ab", 0, 2},
      {"a surrogate", "a\xED\xA0\x80" "b", "ab", 0, 3},
      {"beyond U+10FFFF", "a\xF4\x90\x80\x80" "b", "ab", 0, 4},
  };
  for (const auto& c : cases) {
    const SycUtf8Text t = SycFromUtf8(c.utf8);
    EXPECT_EQ(t.text, c.cp1252) << c.name;
    EXPECT_EQ(t.dropped, c.dropped) << c.name;
    EXPECT_EQ(t.invalid, c.invalid) << c.name;
    EXPECT_EQ(t.message.empty(), c.dropped == 0 && c.invalid == 0) << c.name;
    // No case may produce '?', which the tokenizer would read as the end of a sentence. A dropped
    // character leaves nothing in its place.
    EXPECT_EQ(t.text.find('?'), std::string::npos) << c.name;
  }
}

// Two stray bytes and one emoji give both parts of the message, joined by "; ". The plural is used
// only for the count above one.
TEST(Utf8Text, TheMessageCountsWhatWasLeftOut) {
  EXPECT_EQ(SycFromUtf8("\xFF\xFE x \U0001F600").message,
            "2 invalid UTF-8 sequences left out; 1 character with no spelling in Windows-1252 dropped");
}

}  // namespace
