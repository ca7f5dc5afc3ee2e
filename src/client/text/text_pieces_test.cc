#include "client/text/text_pieces.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every piece of a text given whole.
std::vector<std::string> Pieces(const std::string& text, bool sentences = false) {
  TextPieces t{std::string_view(text)};
  if (sentences) t.OneSentenceEach();
  std::vector<std::string> out;
  std::string p;
  TextPieces::Result r;
  while ((r = t.Next(&p)) == TextPieces::kPiece) out.push_back(p);
  EXPECT_EQ(r, TextPieces::kEnd);
  return out;
}

TEST(TextPieces, CutsAtSentenceAndParagraphEnds) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"one sentence", "Hello.", {"Hello."}},
      {"the first sentence alone, the rest together", "One two. Three four! Five? Six.",
       {"One two. ", "Three four! Five? Six."}},
      {"closing quotes stay with their sentence", "He said \"no.\" Then \u201cyes.\u201d Fine.",
       {"He said \"no.\" ", "Then \"yes.\" Fine."}},
      {"abbreviations and initials are not ends", "Dr. Smith met J. R. Ewing in the U.S. today. Then left.",
       {"Dr. Smith met J. R. Ewing in the U.S. today. ", "Then left."}},
      {"a lower-case word after a full stop is not a new sentence", "It costs 3 p.m. tickets. Yes.",
       {"It costs 3 p.m. tickets. ", "Yes."}},
      {"a paragraph end", "A title\n\nThe text", {"A title\n\n", "The text"}},
      {"never inside an in-text command", "\\proso{a. B} ok. Next.", {"\\proso{a. B} ok. ", "Next."}},
      {"white space alone gives no piece", "Hi.  \n\n \t ", {"Hi.  \n\n"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Pieces(c.text), c.pieces) << c.name;
}

TEST(TextPieces, OneSentenceEach) {
  EXPECT_EQ(Pieces("One two. Three four! Dr. Five? \\notif{1} Six.\n\nSeven", true),
            (std::vector<std::string>{"One two. ", "Three four! ", "Dr. Five? ", "\\notif{1} Six.\n\n", "Seven"}));
}

TEST(TextPieces, LongTextInBoundedPiecesAtCharacterBoundaries) {
  // Sentences with two-byte letters, then a run with no end at all.
  std::string text;
  while (text.size() < 5 * kTextPieceMax) text += "Caf\u00e9 au lait, s'il vous pla\u00eet. ";
  text += std::string(2 * kTextPieceMax, 'a') + "\u00e9\u00e9\u00e9";
  const std::vector<std::string> pieces = Pieces(text);
  ASSERT_GT(pieces.size(), 7u);
  EXPECT_EQ(pieces[0], "Caf\xE9 au lait, s'il vous pla\xEEt. ");
  std::string joined;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), kTextPieceMax);
    joined += p;
  }
  // Nothing lost or split inside a character: the conversion of the pieces
  // is the conversion of the whole, with no invalid sequence.
  const SycUtf8Text whole = SycFromUtf8(text);
  EXPECT_EQ(joined, whole.text);
  EXPECT_EQ(whole.invalid, 0u);
}

// Lines of \proso{...} blocks with no sentence end between them, over
// several pieces: every piece holds whole blocks (a block cut in two would
// be read as words).
TEST(TextPieces, CommandsWithoutSentenceEndsAreNotCut) {
  std::string block = "\\proso{#";
  while (block.size() < 700) block += " dh\" 130 0 70 130 0";
  block += "}\n";
  std::string text;
  while (text.size() < 3 * kTextPieceMax) text += block;
  const std::vector<std::string> pieces = Pieces(text);
  ASSERT_GT(pieces.size(), 2u);
  std::string joined;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), kTextPieceMax);
    EXPECT_EQ(p.rfind("\\proso{", 0), 0u) << p.substr(0, 40);
    EXPECT_EQ(std::count(p.begin(), p.end(), '{'), std::count(p.begin(), p.end(), '}'));
    joined += p;
  }
  EXPECT_EQ(joined, text);
}

TEST(TextPieces, ReadsADescriptorAsTheTextComes) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  TextPieces t(p[0]);
  std::string piece;
  EXPECT_EQ(t.Next(&piece), TextPieces::kWait);
  // A sentence that has come is a piece, though the writer has not closed.
  ASSERT_EQ(write(p[1], "First one. Sec", 14), 14);
  EXPECT_EQ(t.Next(&piece), TextPieces::kPiece);
  EXPECT_EQ(piece, "First one. ");
  EXPECT_EQ(t.Next(&piece), TextPieces::kWait);
  // A UTF-8 letter split between two writes, invalid bytes counted once.
  ASSERT_EQ(write(p[1], "ond. Na\xC3", 8), 8);
  EXPECT_EQ(t.Next(&piece), TextPieces::kPiece);
  EXPECT_EQ(piece, "Second. ");
  ASSERT_EQ(write(p[1], "\xAFve \xFF. Last", 11), 11);
  close(p[1]);
  EXPECT_EQ(t.Next(&piece), TextPieces::kPiece);
  EXPECT_EQ(piece, "Na\xEFve . Last");
  EXPECT_EQ(t.Next(&piece), TextPieces::kEnd);
  EXPECT_EQ(t.Message(), "1 invalid UTF-8 sequence left out");
  EXPECT_EQ(t.bytes_read(), 33u);
  close(p[0]);
}

TEST(TextPieces, ReadErrorIsReported) {
  const int dir = open("/", O_RDONLY);
  ASSERT_GE(dir, 0);
  TextPieces t(dir);
  std::string piece;
  EXPECT_EQ(t.Next(&piece), TextPieces::kError);
  EXPECT_NE(t.error().find("cannot read the text"), std::string::npos) << t.error();
  close(dir);
}

}  // namespace
