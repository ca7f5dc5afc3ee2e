/*
 * Compiles small rule texts into blocks and reads them back through EtagTablesOf. It then damages
 * a copy of each block one field at a time, or its size or alignment, and checks both the refusal
 * and its reason. The byte offsets written into follow the record layouts declared in
 * etag_compiled.h.
 */
#include "modules/etag/etag_compiled.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "modules/etag/etag_tagger.h"

namespace {

// Two suffixes, two lexical rules, and two contextual rules with four conditions between them,
// grouped 2 and 1, then 1.
constexpr const char* kText[3] = {
    "ing VBG/NN\nly RB\n",
    "un 2 JJ\nblick 1 [NN] UH\n",
    "n NN->VB if 1:MD/TO@-1 or 2:the@-2 and 4:x@-3\ny NN->JJ if 3:Zorbs@1\n"};

std::vector<uint8_t> Block(EtagBlockKind kind) {
  std::vector<uint8_t> b;
  std::string why;
  EXPECT_TRUE(EtagCompileText(kind, kText[kind], "t.txt", &b, &why)) << why;
  return b;
}

template <class T>
void Put(std::vector<uint8_t>* b, size_t at, T v) {
  std::memcpy(b->data() + at, &v, sizeof v);
}

constexpr size_t kHead = sizeof(EtagBlockHead);
// 24 bytes of head plus two 28-byte contextual records put the conditions at byte 80.
constexpr size_t kConds = kHead + 2 * sizeof(EtagContextRec);  // the contextual block's conditions

TEST(EtagCompiled, BlocksGiveTheRowsOfTheirText) {
  EtagTables t;
  std::string why;
  std::vector<uint8_t> b[3];
  for (int k = 0; k < 3; ++k) {
    b[k] = Block(EtagBlockKind(k));
    // One EtagTables takes all three kinds, since each call sets only the views of its own kind.
    ASSERT_TRUE(EtagTablesOf(EtagBlockKind(k), b[k].data(), b[k].size(), &t, &why)) << why;
  }
  ASSERT_EQ(t.suffixes.size(), 2u);
  EXPECT_EQ(t.Text(ETAG_BLOCK_SUFFIXES, t.suffixes[0].tags), "VBG/NN");
  ASSERT_EQ(t.lexical.size(), 2u);
  EXPECT_EQ(t.Text(ETAG_BLOCK_LEXICAL, t.lexical[1].required), "NN");
  EXPECT_EQ(t.Text(ETAG_BLOCK_LEXICAL, t.lexical[1].tag), "UH");
  ASSERT_EQ(t.contextual.size(), 2u);
  ASSERT_EQ(t.conditions.size(), 4u);
  const EtagContextRec& r = t.contextual[0];
  EXPECT_EQ(r.groups, 2);
  ASSERT_EQ(t.Group(r, 1).size(), 1u);
  EXPECT_EQ(t.Group(r, 1)[0].type, ETAG_COND_BEFORE);
  EXPECT_EQ(t.Text(ETAG_BLOCK_CONTEXTUAL, t.Group(r, 0)[1].arg), "the");
  EXPECT_EQ(t.Text(ETAG_BLOCK_CONTEXTUAL, t.Group(t.contextual[1], 0)[0].arg), "Zorbs");
}

// Every damage an image could bring is refused before the tagger sees it.
TEST(EtagCompiled, DamagedBlocksAreRefused) {
  using Damage = std::function<void(std::vector<uint8_t>*)>;
  // Offsets written below: in the head, magic at 0 and count at 12; in a suffix record, the tags'
  // length at 12; in a lexical record, type at 24; in a contextual record, kind at 0, groups at 1,
  // group sizes from 2 and first at 24; in a condition, type at 0 and position at 4.
  const struct {
    const char* what;
    EtagBlockKind kind;
    Damage damage;
    size_t shift;  // bytes dropped from the end, or the block moved off its alignment
    const char* why;
  } cases[] = {
      {"truncated", ETAG_BLOCK_SUFFIXES, nullptr, 1, "a damaged block"},
      {"other magic", ETAG_BLOCK_LEXICAL, [](auto* b) { (*b)[4] = 'X'; }, 0, "a damaged block"},
      {"count past the end", ETAG_BLOCK_LEXICAL, [](auto* b) { Put<uint32_t>(b, 12, 3); }, 0,
       "a damaged block"},
      {"text past the pool", ETAG_BLOCK_SUFFIXES, [](auto* b) { Put<uint32_t>(b, kHead + 12, 4000); },
       0, "a damaged rule"},
      {"lexical type 10", ETAG_BLOCK_LEXICAL, [](auto* b) { Put<uint32_t>(b, kHead + 24, 10); }, 0,
       "a damaged rule"},
      {"kind z", ETAG_BLOCK_CONTEXTUAL, [](auto* b) { (*b)[kHead] = 'z'; }, 0, "a damaged rule"},
      {"four groups", ETAG_BLOCK_CONTEXTUAL, [](auto* b) { (*b)[kHead + 1] = 4; }, 0,
       "a damaged rule"},
      {"an empty group", ETAG_BLOCK_CONTEXTUAL, [](auto* b) { (*b)[kHead + 3] = 0; }, 0,
       "a damaged rule"},
      {"conditions past the count", ETAG_BLOCK_CONTEXTUAL, [](auto* b) { (*b)[kHead + 2] = 4; }, 0,
       "a damaged rule"},
      {"first condition moved", ETAG_BLOCK_CONTEXTUAL,
       [](auto* b) { Put<uint32_t>(b, kHead + sizeof(EtagContextRec) + 24, 0); }, 0, "a damaged rule"},
      {"condition type 6", ETAG_BLOCK_CONTEXTUAL, [](auto* b) { Put<int32_t>(b, kConds, 6); }, 0,
       "a damaged rule"},
      {"position -4", ETAG_BLOCK_CONTEXTUAL, [](auto* b) { Put<int32_t>(b, kConds + 4, -4); }, 0,
       "a damaged rule"},
      {"empty tag list", ETAG_BLOCK_SUFFIXES, [](auto* b) { Put<uint32_t>(b, kHead + 12, 0); }, 0,
       "a damaged rule"},
      {"misaligned", ETAG_BLOCK_SUFFIXES, nullptr, 2, "no block"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = Block(c.kind);
    if (c.damage) c.damage(&b);
    // uint32_t words give a 4-aligned copy with two words to spare, enough room for the two-byte
    // shift of the misaligned case.
    std::vector<uint32_t> room(b.size() / 4 + 2);
    auto* at = reinterpret_cast<uint8_t*>(room.data());
    size_t size = b.size();
    // Only the misaligned case moves the start, two bytes off 4-alignment and at full size; the
    // others drop shift bytes from the end, one for "truncated".
    if (std::string_view(c.what) == "misaligned") at += c.shift;
    else size -= c.shift;
    std::memcpy(at, b.data(), size);
    EtagTables t;
    std::string why;
    EXPECT_FALSE(EtagTablesOf(c.kind, at, size, &t, &why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
    // The tables started empty and must stay empty after each refusal.
    EXPECT_TRUE(t.suffixes.empty() && t.lexical.empty() && t.contextual.empty()) << c.what;
  }
}

}  // namespace
