#include "kernel/item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ItemName, KnownAndUnassignedCodes) {
  struct Case {
    uint16_t code;
    const char* name;
  } cases[] = {
      {SYC_NULL, "SYC_NULL"},       {SYC_TXT, "SYC_TXT"},         {SYC_PHO, "SYC_PHO"},
      {SYC_C_BOUT, "SYC_C_BOUT"},   {F_SYC_C_NONACC, "F_SYC_C_NONACC"},
      {SYC_UAC_FAC, "SYC_UAC_FAC"}, {6, "SYC_?_6"},               {99, "SYC_?_99"},
      {65535, "SYC_?_65535"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(SycItemName(SycImmediate(c.code, 0)), c.name) << c.code;
    if (c.name[4] != '?') EXPECT_EQ(SycCodeOfName(c.name), c.code);
  }
  EXPECT_EQ(SycCodeOfName("SYC_NOPE"), -1);
}

TEST(ItemValue, NumberAndSubkindHalves) {
  SycItem it = SycImmediate(SYC_SGM, SycMakeValue(-3, SYC_SGM_MOT));
  EXPECT_EQ(SycNumber(it), -3);
  EXPECT_EQ(SycSubkind(it), SYC_SGM_MOT);
}

// Builds a big-endian item body as a producer on another machine would.
TEST(ItemSwap, ImmediateValuesByCode) {
  struct Case {
    uint16_t code;
    uint32_t in, out;
  } cases[] = {
      {SYC_SIL, 0x0000C800u, 0x00C80000u},     // converted as one 32-bit number
      {SYC_SGM, 0x14000C00u, 0x000C0014u},     // SGM MOT # 12 written big-endian
      {SYC_CMDINIT, 0x01000200u, 0x00010002u}, // each half in place
      {SYC_C_BOUT, 0x01000000u, 1u},
      {SYC_C_BOUT, 0u, 0u},
      {SYC_FLUSH, 0x01000000u, 0x01000000u},   // not in the list: untouched
  };
  for (const auto& c : cases) {
    SycItem it = SycImmediate(c.code, c.in);
    SycSwapBody(&it);
    EXPECT_EQ(it.value, c.out) << SycItemName(it);
  }
  uint16_t code = 0x2800;  // 40 big-endian
  int16_t length = 0x1000;  // 16 big-endian
  SycSwapHeader(&code, &length);
  EXPECT_EQ(code, SYC_PHO);
  EXPECT_EQ(length, 16);
}

TEST(ItemSwap, PhonemeFieldsConvertedBytesUntouched) {
  // n = 2, "a ", P0 = 120, V0 = 80, points (50, +5, +2) and (30, -3, -300),
  // with every 16-bit field big-endian.
  uint8_t be[16] = {0, 2, 'a', ' ', 0, 120, 0, 80, 50, 5, 0, 2, 30, 0xFD, 0xFE, 0xD4};
  SycItem it = SycPayload(SYC_PHO, be, sizeof be);
  SycSwapBody(&it);
  SycPhoRecord rec;
  ASSERT_TRUE(SycPhoRead(it, &rec));
  EXPECT_EQ(rec.n, 2);
  EXPECT_EQ(std::memcmp(rec.phoneme, "a ", 2), 0);
  EXPECT_EQ(rec.p0, 120);
  EXPECT_EQ(rec.v0, 80);
  EXPECT_EQ(rec.point[0].duration, 50);
  EXPECT_EQ(rec.point[0].pitch, 5);
  EXPECT_EQ(rec.point[0].second, 2);
  EXPECT_EQ(rec.point[1].duration, 30);
  EXPECT_EQ(rec.point[1].pitch, -3);
  EXPECT_EQ(rec.point[1].second, -300);
}

TEST(ItemSwap, PayloadFieldsStayInsideThePayload) {
  // A big-endian phoneme that claims 10 points but carries 1: only the
  // fields inside the 12 bytes are touched (ASan checks the rest).
  std::vector<uint8_t> be = {0, 10, 'a', ' ', 0, 100, 0, 0, 10, 1, 0, 1};
  SycItem it = SycPayload(SYC_PHO, be.data(), static_cast<int>(be.size()));
  SycSwapBody(&it);
  EXPECT_EQ(SycGet16(be.data(), 0), 10);
  EXPECT_EQ(SycGet16(be.data(), 10), 1);
  SycPhoRecord rec;
  EXPECT_FALSE(SycPhoRead(it, &rec));  // 10 points do not fit in 12 bytes

  uint8_t sig[28] = {0, 0, 0x3E, 0x80, 0, 0, 0, 2};  // rate 16000, 2 bytes/sample
  SycItem s = SycPayload(SYC_C_SIG, sig, sizeof sig);
  SycSwapBody(&s);
  EXPECT_EQ(SycGet32(sig, 0), 16000);
  EXPECT_EQ(SycGet32(sig, 4), 2);
}

TEST(ItemPayload, LngstPartsAreCheckedAgainstThePayload) {
  std::vector<uint8_t> p(SYC_LNGST_HEADER + 8, 0);
  SycSet32(p.data(), 4 * LNG_WORD, 1);
  std::memcpy(p.data() + SYC_LNGST_HEADER + 1, "dog", 4);
  SycSet32(p.data(), 4 * LNG_TAG, 100);  // outside the text area
  SycSet32(p.data(), 4 * LNG_EOS, -4);   // negative
  SycItem it = SycPayload(SYC_LNGST, p.data(), static_cast<int>(p.size()));
  EXPECT_STREQ(SycLngstPart(it, LNG_WORD), "dog");
  EXPECT_EQ(SycLngstPart(it, LNG_TAG), nullptr);
  EXPECT_EQ(SycLngstPart(it, LNG_EOS), nullptr);
  EXPECT_EQ(SycLngstPart(it, LNG_PUNCT), nullptr);
  // A part whose text has no NUL before the end of the payload is refused.
  p.back() = 'x';
  SycSet32(p.data(), 4 * LNG_XSC, 7);
  EXPECT_EQ(SycLngstPart(it, LNG_XSC), nullptr);
}

TEST(ItemPayload, UacFacLengthMustMatchItsMarks) {
  std::vector<uint8_t> p(SycUacFacLength(3), 0);
  SycSet16(p.data(), 6, 3);
  SycUacFacView v;
  EXPECT_TRUE(SycUacFacView::Open(SycPayload(SYC_UAC_FAC, p.data(), static_cast<int>(p.size())), &v));
  EXPECT_EQ(v.n, 3);
  SycSet16(p.data(), 6, 4);
  EXPECT_FALSE(SycUacFacView::Open(SycPayload(SYC_UAC_FAC, p.data(), static_cast<int>(p.size())), &v));
  SycSet16(p.data(), 6, 0);
  EXPECT_FALSE(SycUacFacView::Open(SycPayload(SYC_UAC_FAC, p.data(), static_cast<int>(p.size())), &v));
}

}  // namespace
