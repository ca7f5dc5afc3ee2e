#include "appl/fgetuns.h"

#include <string>
#include <vector>

#include "appl/appl_test_util.h"

namespace {

class FgetunsTest : public ApplTest {
 protected:
  // All logical lines of the text, read with a buffer of the given size,
  // and the final status.
  std::vector<std::string> Lines(const std::string& text, int size = 512,
                                 SycLineStatus* last = nullptr) {
    std::string path = Write("f.txt", text);
    FILE* f = std::fopen(path.c_str(), "r");
    std::vector<std::string> out;
    std::vector<char> buf(size);
    SycLineStatus st;
    while (const char* p = fgetuns(buf.data(), size, f, &st)) out.emplace_back(p);
    std::fclose(f);
    if (last) *last = st;
    return out;
  }
};

TEST_F(FgetunsTest, LogicalLines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n\n  \t\n", {}},
      {"// canal\n", {}},
      {"  // indented comment\n", {}},
      {"mdl a b   \n", {"mdl a b"}},
      {"   lead\t \r\n", {"lead"}},
      {"key value // comment\n", {"key value"}},
      {"mdl a \\\nb\n", {"mdl a b"}},
      {"mdl a\t \\\r\nb\n", {"mdl a b"}},
      {"a \\\n  b \\\nc\nd\n", {"a   b c", "d"}},  // the next line keeps its blanks
      {"a // x \\\nb\n", {"a", "b"}},           // a commented line is never continued
      {"a \\\n", {"a"}},                         // continued into the end of the file
      {"last line without newline", {"last line without newline"}},
      {"a\\b\n", {"a\\b"}},                      // a backslash inside the line stays
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST_F(FgetunsTest, BufferLimitIs510Characters) {
  std::string ok(510, 'x');
  SycLineStatus st;
  EXPECT_EQ(Lines(ok + "\nnext\n", 512, &st), (std::vector<std::string>{ok, "next"}));
  EXPECT_EQ(st, SYC_LINE_END);

  std::string too_long(511, 'y');
  EXPECT_TRUE(Lines("first\n" + too_long + "\nnext\n", 512, &st).size() == 1);
  EXPECT_EQ(st, SYC_LINE_TOO_LONG);
  EXPECT_NE(Trace().find("\tATTENTION      \tSTANDARD.C: line too long:\n" + too_long + "...\n"),
            std::string::npos);
}

TEST_F(FgetunsTest, ContinuationMayNotOverflowTheBuffer) {
  SycLineStatus st;
  Lines(std::string(300, 'a') + " \\\n" + std::string(300, 'b') + "\n", 512, &st);
  EXPECT_EQ(st, SYC_LINE_TOO_LONG);
}

}  // namespace
