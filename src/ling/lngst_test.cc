/*
 * Tests the token item code through a TaskPipe. Cells are put with LngstWrite or LngstWriteToken,
 * taken on the other task and read back with LngstRead. Hand-made payloads go straight to
 * LngstParse. TraceCapture collects the kernel trace, so tests can check which messages appear or
 * that none did. SCOPED_TRACE names the mask or case behind each failure.
 */
#include "ling/lngst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "ling/ling_test_util.h"

namespace {

// Puts the cell with a writer; returns the item read back (code SYC_NULL
// when nothing was written) and fills `back` from it with LngstRead.
SycItem RoundTrip(TaskPipe& p, Cell* c, bool tokenizer, Cell* back, int* read_result = nullptr) {
  // The writer's result is not checked, since a dropped token shows up as SYC_NULL from SycNext.
  if (tokenizer)
    LngstWriteToken(&p.from, c);
  else
    LngstWrite(&p.from, c);
  SycItem it = SycNext(&p.to);
  if (it.code == SYC_LNGST) {
    const int r = LngstRead(&p.to, &it, back);
    if (read_result) *read_result = r;
  }
  // A second item would mean a writer put more than one. The check also leaves the pipe empty for
  // the next case on the same TaskPipe.
  EXPECT_EQ(SycNext(&p.to).code, SYC_NULL) << "one item at most";
  return it;
}

TEST(Lngst, EveryCombinationComesBack) {
  // There is one value per kind, in kLngstAtoms order. The comment is empty, so the plain writer
  // must keep an empty value, which reads back as "" rather than "-".
  const char* values[LNG_PARTS] = {"cat", ".", "yes", "NN", "k * a t | ", "(", ""};
  TaskPipe p;
  // The loop covers all 128 subsets of the seven kinds; mask 0 writes a token with no value at
  // all, which the reader still accepts.
  for (int mask = 0; mask < (1 << LNG_PARTS); ++mask) {
    SCOPED_TRACE(mask);
    CellPtr c(CellNew()), back(CellNew());
    // Length is the header, byte 0, then each value's length with its NUL. For example, mask 3
    // (word and punct) gives 29 + 4 + 2 = 35.
    int length = SYC_LNGST_HEADER + 1;
    // Inserted from the last kind to the first: the item keeps kind order.
    for (int k = LNG_PARTS - 1; k >= 0; --k)
      if (mask & (1 << k)) {
        CellSetText(kLngstAtoms[k], values[k], c.get());
        length += static_cast<int>(std::string(values[k]).size()) + 1;
      }
    int read = -1;
    const SycItem it = RoundTrip(p, c.get(), false, back.get(), &read);
    ASSERT_EQ(it.code, SYC_LNGST);
    EXPECT_EQ(SycPayloadSize(it), length);
    EXPECT_EQ(read, 1);
    for (int k = 0; k < LNG_PARTS; ++k)
      EXPECT_EQ(Value(kLngstAtoms[k], back.get()), mask & (1 << k) ? values[k] : "-") << k;
    // The reader adds no key beyond the kinds present in the payload.
    EXPECT_EQ(CellKeyCount(back.get()), __builtin_popcount(mask));
  }
}

TEST(Lngst, PayloadLayout) {
  CellPtr c(CellNew());
  CellSetText(ATOM_LNGST_COMMENT, "_WORD_", c.get());
  CellSetText(ATOM_LNGST_WORD, "Hi", c.get());
  uint8_t out[LNGST_ITEM_MAX];
  // The area holds byte 0, then "Hi" at 1 and "_WORD_" at 4: 11 bytes after the 28-byte header.
  ASSERT_EQ(LngstBuild(c.get(), out, false, nullptr, nullptr), 28 + 11);
  const int32_t offsets[LNG_PARTS] = {1, 0, 0, 0, 0, 0, 4};
  for (int k = 0; k < LNG_PARTS; ++k) EXPECT_EQ(SycGet32(out, 4 * k), offsets[k]);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 28), 11), std::string("\0Hi\0_WORD_\0", 11));
}

// The tokenizer's writer: what a token becomes, "-" for an absent value and
// an empty row when no item is written.
TEST(Lngst, TokenizerWriter) {
  // w35 is one character longer than the tokenizer keeps, so it must come back as w34 under both
  // word and tag.
  const std::string w34(34, 'a'), w35 = w34 + "b";
  const struct {
    const char* what;
    std::vector<std::pair<Atom, std::string>> in;
    std::vector<std::string> out;  // word, punct, comment, tag
  } cases[] = {
      {"34 characters pass whole", {{ATOM_LNGST_WORD, w34}}, {w34, "-", "-", "-"}},
      {"35 lose the last", {{ATOM_LNGST_WORD, w35}, {ATOM_LNGST_TAG, w35}}, {w34, "-", "-", w34}},
      {"a euro sign cuts the word", {{ATOM_LNGST_WORD, "caf\x80s"}}, {"caf", "-", "-", "-"}},
      {"accents change code page", {{ATOM_LNGST_WORD, "caf\xe9"}, {ATOM_LNGST_PUNCT, "\xbf"}}, {"caf\x82", "\xa8", "-", "-"}},
      {"tags are not converted", {{ATOM_LNGST_WORD, "x"}, {ATOM_LNGST_TAG, "\xe9"}}, {"x", "-", "-", "\xe9"}},
      {"an empty comment is unknown", {{ATOM_LNGST_WORD, "x"}, {ATOM_LNGST_COMMENT, ""}}, {"x", "-", "_UNKNOWN_", "-"}},
      {"empty values are left out", {{ATOM_LNGST_PUNCT, ","}, {ATOM_LNGST_WORD, ""}, {ATOM_LNGST_TAG, ""}}, {"-", ",", "-", "-"}},
      {"a bracket alone is a token", {{ATOM_LNGST_BRACKET, "("}}, {"-", "-", "-", "-"}},
      {"no word, punctuation or bracket", {{ATOM_LNGST_COMMENT, "_WORD_"}, {ATOM_LNGST_TAG, "NN"}}, {}},
      {"a word cut to nothing", {{ATOM_LNGST_WORD, "\x80uro"}, {ATOM_LNGST_COMMENT, "_WORD_"}}, {}},
  };
  TraceCapture trace;
  TaskPipe p;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    CellPtr c(CellNew()), back(CellNew());
    for (const auto& [key, v] : k.in) CellSetText(key, v.c_str(), c.get());
    const SycItem it = RoundTrip(p, c.get(), true, back.get());
    // An empty row expects no item. Both such rows leave neither word, punctuation nor bracket; in
    // one of them the conversion empties the word.
    if (k.out.empty()) {
      EXPECT_EQ(it.code, SYC_NULL);
      continue;
    }
    // The bracket is not among the four values compared. So the bracket-only case checks only that
    // an item was written, with all four reading "-".
    ASSERT_EQ(it.code, SYC_LNGST);
    const std::vector<std::string> got = {Value(ATOM_LNGST_WORD, back.get()), Value(ATOM_LNGST_PUNCT, back.get()),
                                          Value(ATOM_LNGST_COMMENT, back.get()), Value(ATOM_LNGST_TAG, back.get())};
    EXPECT_EQ(got, k.out);
  }
  EXPECT_EQ(trace.Text(), "") << "dropping a token says nothing";
}

TEST(Lngst, DataAreaLimit) {
  TraceCapture trace;
  TaskPipe p;
  // 1 + (400 + 1) + (x + 1) bytes: 768 fit, 769 do not.
  for (const int xsc : {365, 366}) {
    SCOPED_TRACE(xsc);
    CellPtr c(CellNew()), back(CellNew());
    CellSetText(ATOM_LNGST_WORD, std::string(400, 'w').c_str(), c.get());
    CellSetText(ATOM_LNGST_XSC, std::string(static_cast<size_t>(xsc), 'x').c_str(), c.get());
    const SycItem it = RoundTrip(p, c.get(), false, back.get());
    const bool fits = xsc == 365;
    EXPECT_EQ(it.code, fits ? SYC_LNGST : SYC_NULL);
    // When the item is refused, back gets no XSC value, and Value gives "-", a single character.
    EXPECT_EQ(Value(ATOM_LNGST_XSC, back.get()).size(), fits ? 365u : 1u);
    EXPECT_EQ(trace.Take().find("KESTRANE3\\COMMON\\ENGLISH (") != std::string::npos &&
                  trace.Text().find("): LNGST_DATA_SIZE too small - item eliminated\n") != std::string::npos,
              !fits);
  }
}

TEST(Lngst, ForeignKeysAreReported) {
  // A private atom outside the seven kinds; its integer value must show as 12 in the message.
  static constexpr AtomName kUnknown{"unknown"};
  TraceCapture trace;
  TaskPipe p;
  CellPtr c(CellNew()), back(CellNew());
  CellSetInt(&kUnknown, 12, c.get());
  CellSetText(ATOM_TEXT, "hello", c.get());
  // This is the right kind with the wrong type: an integer tag is reported and left out like a
  // foreign key.
  CellSetInt(ATOM_LNGST_TAG, 3, c.get());
  CellSetText(ATOM_LNGST_WORD, "w", c.get());
  const SycItem it = RoundTrip(p, c.get(), false, back.get());
  ASSERT_EQ(it.code, SYC_LNGST);
  // Of the four keys set, only the word is written.
  EXPECT_EQ(CellKeyCount(back.get()), 1);
  const std::string text = trace.Text();
  for (const char* want : {"): unknown=12; not in SYC_LNGST item\n", "): text=hello; not in SYC_LNGST item\n",
                           "): Lngst_tag=3; not in SYC_LNGST item\n"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
}

// Offsets not given are padded to 0, meaning absent. The area is copied as given, so each case
// chooses whether byte 0 and the NULs are there.
std::vector<uint8_t> Payload(std::vector<int32_t> offsets, const std::string& area) {
  std::vector<uint8_t> p(SYC_LNGST_HEADER + area.size());
  offsets.resize(LNG_PARTS);
  for (int k = 0; k < LNG_PARTS; ++k) SycSet32(p.data(), 4 * k, offsets[k]);
  std::memcpy(p.data() + SYC_LNGST_HEADER, area.data(), area.size());
  return p;
}

TEST(Lngst, ReaderRefusesWhatDoesNotFit) {
  const struct {
    const char* what;
    std::vector<uint8_t> payload;
    int length;  // -1: the payload's size
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"all offsets 0: an empty token", Payload({}, std::string(1, '\0')), -1, nullptr},
      {"values read where the offsets say", Payload({3, 1}, std::string("\0p\0w\0", 5)), -1, nullptr},
      {"header only", Payload({}, ""), -1, "28 bytes, too short"},
      {"negative length", Payload({}, std::string(1, '\0')), -29, "negative length -29"},
      {"offset at the end", Payload({4}, std::string("\0ab\0", 4)), -1, "offset 4 outside the data area"},
      {"offset far beyond", Payload({0, 0, 0x7fffffff}, std::string("\0a\0", 3)), -1, "offset 2147483647 outside"},
      {"negative offset", Payload({-20}, std::string("\0a\0", 3)), -1, "offset -20 outside"},
      {"no NUL", Payload({1}, std::string("\0abc", 4)), -1, "a value at 1 without its NUL"},
      {"length shorter than the values", Payload({1}, std::string("\0abc\0", 5)), 32, "a value at 1 without its NUL"},
  };
  TraceCapture trace;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    CellPtr c(CellNew());
    CellSetInt(ATOM_POSITION, 5, c.get());
    // -1 in the table means the whole payload. Other lengths test a payload that claims less than
    // it holds, or a negative length.
    const int length = k.length == -1 ? static_cast<int>(k.payload.size()) : k.length;
    // A copy of exactly the given length, so that ASan sees any read past it.
    std::vector<uint8_t> exact(k.payload.begin(), k.payload.begin() + std::max(0, std::min<int>(length, k.payload.size())));
    // Some worked cases: an area of byte 0 alone is an empty token and is accepted. Offsets 3 and
    // 1 over "\0p\0w\0" give word "w" and punct "p". A length of 32 leaves the area "\0abc", whose
    // value has no NUL.
    EXPECT_EQ(LngstParse(exact.data(), length, c.get(), nullptr), k.reason ? 0 : 1);
    const std::string said = trace.Take();
    if (k.reason) {
      EXPECT_NE(said.find(std::string("): SYC_LNGST item refused: ") + k.reason), std::string::npos) << said;
      // The cell started with POSITION only, so a count of one key means no value was stored.
      EXPECT_EQ(CellKeyCount(c.get()), 1) << "nothing stored";
    } else {
      EXPECT_EQ(said, "");
      EXPECT_EQ(CellGetInt(ATOM_POSITION, c.get()), 5) << "other values stay";
    }
  }
}

TEST(Lngst, ReaderTakesLongItemsFromTheStream) {
  // Item files may carry text areas beyond what the writers make.
  const std::string word(1500, 'w');
  // A 1502-byte area, well beyond LNGST_DATA_SIZE, with the word at offset 1.
  std::vector<uint8_t> payload = Payload({1}, std::string(1, '\0') + word + std::string(1, '\0'));
  TaskPipe p;
  // The payload is put as raw data, past LngstBuild, which would refuse a value this long.
  SycPutData(&p.from, SYC_LNGST, payload.data(), static_cast<int>(payload.size()));
  SycItem it = SycNext(&p.to);
  CellPtr c(CellNew());
  // Whether the item holds the data or LngstRead fetches it from the stream, the long payload must
  // parse whole.
  ASSERT_EQ(LngstRead(&p.to, &it, c.get()), 1);
  EXPECT_EQ(Value(ATOM_LNGST_WORD, c.get()), word);
}

}  // namespace
