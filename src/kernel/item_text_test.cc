/*
 * Checks the exact lines SycItemText produces with name and payload enabled, for items built by
 * small helpers. The cases cover table lookups and their fallbacks, trimming and capping of text
 * kinds, each payload decoder, and the three phoneme forms. They also cover the trace report and
 * cut for overlong SYC_PREPROC and SYC_UAC_FAC lines, captured through TraceCapture. The voice
 * test sets global voice names and clears them again when it finishes.
 */
#include "kernel/item_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "kernel/voice_names.h"

namespace {

// Each helper copies the result into a std::string at once, because the next SycItemText call on
// the thread reuses the buffer.
std::string Text(const SycItem& it) { return SycItemText(it, true, true); }
std::string Imm(uint16_t code, uint32_t value) { return Text(SycImmediate(code, value)); }
std::string Pay(uint16_t code, const std::vector<uint8_t>& p) {
  return Text(SycPayload(code, p.data(), static_cast<int>(p.size())));
}
// No terminating NUL is added, so the payload is exactly the string's characters.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ItemText, ImmediateKinds) {
  // Two voices, indices 0 and 1. They are cleared at the end so other tests see no voices.
  SycVoiceNamesSet({"kal", "ked"});
  // The fallback cases: language 6 is not in the table, voice 2 is past the list and prints as 3,
  // SYC_FIN 16 is not a single named value, and code 7 with all bits set is sign-extended to -1.
  const struct {
    uint16_t code;
    uint32_t value;
    const char* line;
  } cases[] = {
      {SYC_NULL, 0, "SYC_NULL         "},
      {SYC_LANG, 4, "SYC_LANG         English"},
      {SYC_LANG, 8, "SYC_LANG         Danish "},
      {SYC_LANG, 6, "SYC_LANG         ? (# 6)"},
      {SYC_ALPHA, 11, "SYC_ALPHA        iso Code ISO 8859/Latin 1"},
      {SYC_C_PRO, 1, "SYC_C_PRO        Prosodie \"Pub.\""},
      {SYC_C_UAC, 896, "SYC_C_UAC        UAC diphones ou crypto-polyphones"},
      {SYC_C_BOUT, 0, "SYC_C_BOUT       gros-boutien"},
      {SYC_C_BOUT, 7, "SYC_C_BOUT       petit-boutien"},
      {F_SYC_C_DECODE_SPE, 1, "F_SYC_C_DECODE_SPE Decode \"[number]\""},
      {SYC_VOX, 1, "SYC_VOX          ked"},
      {SYC_VOX, 2, "SYC_VOX          ? (# 3)"},
      {SYC_SIL, 250, "SYC_SIL          250 ms"},
      {SYC_FLUSH, 0, "SYC_FLUSH        0"},
      {SYC_EOS, 3, "SYC_EOS          {3}"},
      {SYC_SGM, SycMakeValue(12, SYC_SGM_MOT), "SYC_SGM          MOT # 12"},
      {SYC_SGM, SycMakeValue(3, 99), "SYC_SGM          99 # 3"},
      {SYC_PARAM, SycMakeValue(150, MOD_PITCH), "SYC_PARAM        MOD_PITCH # 150"},
      {SYC_PARAM, SycMakeValue(1, 9), "SYC_PARAM        ?9 # 1"},
      {SYC_SWITCH_TXT, SycMakeValue(1999, 4), "SYC_SWITCH_TXT   Date = 1999"},
      {SYC_SWITCH_TXT, SycMakeValue(2, 7), "SYC_SWITCH_TXT   Punct Prononciation Level = 2"},
      {SYC_NOTIF, 'a' | 'b' << 8 | 'c' << 16 | 'd' << 24, "SYC_NOTIF        (0 / abcd)"},
      {SYC_FIN, 2, "SYC_FIN          STREAM "},
      {SYC_FIN, 16, "SYC_FIN          ERR (0x10)"},
      {SYC_CMDINIT, SycMakeValue(1, 2), "SYC_CMDINIT      {SYC_CINIT_SOCKOUT_ANSW, SYC_CMD_REQ}"},
      {SYC_CMDINIT, SycMakeValue(9, 2), "SYC_CMDINIT      {SYC_CINIT_SOCKOUT_ANSW, ?}"},
      {SYC_PREPROC, SycMakeValue(5, SYC_SGM_PHR), "SYC_PREPROC      PHR # 5"},
      {SYC_PREPROC, SycMakeValue(5, 7), "SYC_PREPROC      UNK # 5"},
      {SYC_NOP, 9, "SYC_NOP          (0 / 9)"},
      {SYC_PHO, 5, "SYC_PHO          5"},  // a payload kind with length 0
      {7, 0xFFFFFFFFu, "SYC_?_7          -1"},
      {SYC_TXT, 'h' | 'i' << 8, "SYC_TXT          {hi}"},  // text kind: value bytes
  };
  for (const auto& c : cases) EXPECT_EQ(Imm(c.code, c.value), c.line);
  SycVoiceNamesSet({});
}

TEST(ItemText, WithoutNameOrPayload) {
  // Without a name the width is 0, so only the separator comes before the value.
  EXPECT_EQ(std::string(SycItemText(SycImmediate(SYC_SIL, 5), false, true)), " 5 ms");
  std::vector<uint8_t> p = {0, 0, 'a', ' ', 100, 0, 0, 0};
  SycItem it = SycPayload(SYC_PHO, p.data(), 8);
  std::string generic = SycItemText(it, true, false);
  // Only the prefix is compared, because the rest is the payload's address, which changes between
  // runs.
  EXPECT_EQ(generic.substr(0, 23), "SYC_PHO          (8 -> ");
  // A length of 8 with no data takes the '?' form.
  SycItem lost = SycPayload(SYC_PHO, nullptr, 8);
  EXPECT_EQ(Text(lost), "SYC_PHO          (8 -> ?)");
}

TEST(ItemText, TextKinds) {
  // Trimming removes one trailing NUL and then one newline, never more.
  EXPECT_EQ(Pay(SYC_TXT, Bytes("hello\n")), "SYC_TXT          {hello}");
  EXPECT_EQ(Pay(SYC_TXT, Bytes(std::string("hello\n\0", 7))), "SYC_TXT          {hello}");
  EXPECT_EQ(Pay(SYC_TXT, Bytes("a\n\n")), "SYC_TXT          {a\n}");
  EXPECT_EQ(Pay(SYC_ALL_TRAN, Bytes("x")), "SYC_ALL_TRAN     {x}");
  // SYC_MTV_NAMEFIC uses a single space and no braces.
  EXPECT_EQ(Pay(SYC_MTV_NAMEFIC, Bytes("f.wav")), "SYC_MTV_NAMEFIC  f.wav");
  // At most 2046 - 16 characters of text.
  std::string line = Pay(SYC_TXT, Bytes(std::string(3000, 'x')));
  // 16 name columns, " {", 2030 = 2046 - 16 text characters, and "}".
  EXPECT_EQ(line.size(), 16u + 2 + 2030 + 1);
  EXPECT_EQ(line.back(), '}');
}

TEST(ItemText, PhonemeLines) {
  // Builds a phoneme payload: count at 0, phoneme at 2, p0 at 4, v0 at 6, then per point a
  // duration byte, a signed pitch byte and a 16-bit second delta.
  auto pho = [](int n, const char* ph, int p0, int v0, std::vector<int> pts) {
    std::vector<uint8_t> p(8 + 4 * n);
    SycSet16(p.data(), 0, n);
    p[2] = ph[0];
    p[3] = ph[1];
    SycSet16(p.data(), 4, p0);
    SycSet16(p.data(), 6, v0);
    for (int k = 0; k < n; ++k) {
      p[8 + 4 * k] = static_cast<uint8_t>(pts[3 * k]);
      p[9 + 4 * k] = static_cast<uint8_t>(static_cast<int8_t>(pts[3 * k + 1]));
      SycSet16(p.data(), 10 + 4 * k, pts[3 * k + 2]);
    }
    return Pay(SYC_PHO, p);
  };
  EXPECT_EQ(pho(0, "a ", 100, 0, {}), "SYC_PHO          a ");
  EXPECT_EQ(pho(1, "a ", 120, 80, {50, 5, 2}), "SYC_PHO          a  [120,80]  50 [125,82]");
  // This p0 gives the form with pitch only at the last point: 0 before it and 110 at the end,
  // while the second values add up to 1 and then 2.
  EXPECT_EQ(pho(2, "ch", 8192 + 110, 0, {40, 0, 1, 30, 0, 1}),
            "SYC_PHO          ch [0,0]  40 [   0,1]  30 [110,2]");
  // This p0 puts pitch 95 at the start and 0 at every point. The seconds run 3, 3 + 0 = 3, 3 - 4 =
  // -1.
  EXPECT_EQ(pho(2, "ch", 24576 + 95, 3, {40, 0, 0, 30, 0, -4}),
            "SYC_PHO          ch [ 95,3]  40 [0,3]  30 [0,-1]");
  // n larger than the payload: only the points present are shown.
  std::vector<uint8_t> p = {10, 0, 'e', ' ', 100, 0, 0, 0, 20, 1, 0, 0};
  // A count of 10 in a 12-byte payload is clamped to the one point present: pitch 100 + 1 = 101.
  EXPECT_EQ(Pay(SYC_PHO, p), "SYC_PHO          e  [100,0]  20 [101,0]");
}

TEST(ItemText, StructuredPayloads) {
  std::vector<uint8_t> cry = {7, 0, 3, 0};
  // The value at offset 2 prints in three columns, and the value at offset 0 follows in brackets.
  EXPECT_EQ(Pay(SYC_CRY, cry), "SYC_CRY            3 [7]");
  std::vector<uint8_t> pro = {2, 0, 9, 0, 'a', 'b'};
  EXPECT_EQ(Pay(SYC_PRO, pro), "SYC_PRO          ab,2,9");
  pro[2] = 0;
  EXPECT_EQ(Pay(SYC_PRO, pro), "SYC_PRO          ab,2");
  std::vector<uint8_t> sync(24, 0);
  sync[0] = 'a';
  sync[1] = 'a';
  SycSet16(sync.data(), 2, 320);
  EXPECT_EQ(Pay(SYC_PHO_SYNC, sync), "SYC_PHO_SYNC     aa 320 ech.");
  // Rate at 0, bits at 12, byte order at 16 and coding at 20. Byte order 1 adds nothing, hence the
  // trailing space.
  std::vector<uint8_t> sig(28, 0);
  SycSet32(sig.data(), 0, 16000);
  SycSet32(sig.data(), 12, 16);
  SycSet32(sig.data(), 16, 1);
  SycSet32(sig.data(), 20, 3);
  EXPECT_EQ(Pay(SYC_C_SIG, sig), "SYC_C_SIG        lineaire 16 bits 16000Hz ");
  // Byte order 0 and an unknown coding both select their fallback texts.
  SycSet32(sig.data(), 16, 0);
  SycSet32(sig.data(), 20, 55);
  EXPECT_EQ(Pay(SYC_C_SIG, sig), "SYC_C_SIG        code de codage inconnu 16 bits 16000Hz (gros-boutien)");
  // Length 4 at offset 2 covers "bob\0", and the NUL ends the text.
  std::vector<uint8_t> parola = {200, 23, 4, 0, 0, 0, 'b', 'o', 'b', 0};
  EXPECT_EQ(Pay(SYC_PAROLA, parola), "SYC_PAROLA       {bob}");
  std::vector<uint8_t> spell = {'a', 3, 'b', 200};
  EXPECT_EQ(Pay(SYC_DEF_SPELL, spell), "SYC_DEF_SPELL    [a,3] [b,200]");
  // Count 2 at offset 0 and ids from offset 4; the value at offset 2 is printed last.
  std::vector<uint8_t> uid(12, 0);
  SycSet16(uid.data(), 0, 2);
  SycSet16(uid.data(), 2, 1);
  SycSet32(uid.data(), 4, 512);
  SycSet32(uid.data(), 8, -1);
  EXPECT_EQ(Pay(SYC_UAC_ID, uid), "SYC_UAC_ID        #  512    -1 / 1");
  std::vector<uint8_t> uid2 = {1, 2, 3, 0, 44, 0, 0, 0};
  EXPECT_EQ(Pay(SYC_UAC_ID2, uid2), "SYC_UAC_ID2       #    44 / 3 / 1 - 2");
  std::vector<uint8_t> ref(8, 0);
  SycSet16(ref.data(), 0, 2);
  SycSet16(ref.data(), 2, 3);
  SycSet32(ref.data(), 4, 16000);
  EXPECT_EQ(Pay(SYC_UAC_REF, ref), "SYC_UAC_REF      dicophone [16000 Hz, lineaire]");
  // 14 bytes with kind 4 hold (14 - 8) / 2 = 3 samples.
  ref.resize(14);
  SycSet16(ref.data(), 0, 4);
  EXPECT_EQ(Pay(SYC_UAC_REF, ref), "SYC_UAC_REF      3 ech. signal [16000 Hz, lineaire]");
  std::vector<uint8_t> file = {3, 0, 1, 0, 0x40, 0x1F, 0, 0, 'x', '.', 'a', 'u', 0};
  EXPECT_EQ(Pay(SYC_UAC_REF, file), "SYC_UAC_REF      fichier x.au [8000 Hz, loi mu]");
  std::vector<uint8_t> bra(SYC_BRA_SIZE, 0);
  std::memcpy(bra.data(), "casa", 4);
  std::memcpy(bra.data() + SYC_BRA_PHONE, "kaza", 4);
  std::memcpy(bra.data() + SYC_BRA_SYLLA, "ka-za", 5);
  bra[SYC_BRA_ACCENT] = 1;
  bra[SYC_BRA_GRAMM] = 7;
  EXPECT_EQ(Pay(SYC_BRA_HLP, bra),
            "SYC_BRA_HLP      {ortho. : casa / phone. : kaza / sylla. : ka-za / accent : 1 / gramm. : 7}");
}

TEST(ItemText, ExceptionAndLngst) {
  // Zero-initialised, so the unset fields reglo and pars print empty.
  SycExcept e{};
  std::strcpy(e.ortho, "IBM");
  std::strcpy(e.phone, "ai b ii e m");
  std::strcpy(e.gram, "NNP");
  std::vector<uint8_t> p(sizeof e);
  std::memcpy(p.data(), &e, sizeof e);
  EXPECT_EQ(Pay(SYC_EXCEPT, p),
            "SYC_EXCEPT       {ortho[IBM]\n\t\t  phone[ai b ii e m]\n\t\t  reglo[]\n\t\t  gram[NNP]\n\t\t  pars[]}");

  // Part offsets index the text area after the header. "a:b" at 1 and "N=\" at 5 exercise the
  // escaping of ':', '=' and backslash.
  std::vector<uint8_t> l(SYC_LNGST_HEADER + 12, 0);
  SycSet32(l.data(), 4 * LNG_WORD, 1);
  std::memcpy(l.data() + SYC_LNGST_HEADER + 1, "a:b", 4);
  SycSet32(l.data(), 4 * LNG_TAG, 5);
  std::memcpy(l.data() + SYC_LNGST_HEADER + 5, "N=\\", 4);
  EXPECT_EQ(Pay(SYC_LNGST, l), "SYC_LNGST        {word=a\\:b:tag=N\\=\\\\:}");
}

// Lays out reference 1234 at 0, mode byte at 4, continuation byte at 5 and mark count at 6. Then
// come n - 1 time factors from 16, n - 1 pitch factors, and marks 0, 100, 200 and so on. The size
// comes from SycUacFacLength, so Open accepts it.
std::vector<uint8_t> UacFac(int n, int8_t mode, uint8_t cont) {
  std::vector<uint8_t> p(SycUacFacLength(n), 0);
  SycSet32(p.data(), 0, 1234);
  p[4] = static_cast<uint8_t>(mode);
  p[5] = cont;
  SycSet16(p.data(), 6, n);
  for (int k = 0; k < n - 1; ++k) {
    float t = 1.0f, f = 1.25f;
    std::memcpy(p.data() + 16 + 4 * k, &t, 4);
    std::memcpy(p.data() + 16 + 4 * (n - 1) + 4 * k, &f, 4);
  }
  for (int k = 0; k < n; ++k) SycSet32(p.data(), 16 + 8 * (n - 1) + 4 * k, 100 * k);
  return p;
}

TEST(ItemText, UacFac) {
  EXPECT_EQ(Pay(SYC_UAC_FAC, UacFac(3, 2, 2)),
            "SYC_UAC_FAC      (0 [ 1.0 1.2 ] 100 [ 1.0 1.2 ] 200) # 1234/2 a suivre");
  EXPECT_EQ(Pay(SYC_UAC_FAC, UacFac(1, 0, 0)), "SYC_UAC_FAC      (0) # 1234/0 final");
  // A negative mode prints the reference in hex: 1234 is 0x4d2.
  EXPECT_EQ(Pay(SYC_UAC_FAC, UacFac(2, -1, 1)),
            "SYC_UAC_FAC      (0 [ 1.0 1.2 ] 100) -> 0x4d2 a concatener");
}

TEST(ItemText, OverlongLinesAreReportedAndCutNeverOverrun) {
  TraceCapture cap;
  // 200 marks with their factors need more than 2048 characters, so the line is reported and cut
  // to 2047.
  std::string line = Pay(SYC_UAC_FAC, UacFac(200, 0, 0));
  EXPECT_EQ(line.size(), 2047u);
  EXPECT_EQ(cap.Take(),
            "\tINTERVENTION   \tdepassement incontrole de MAX_VALEUR_LENGTH dans global/appl.c . "
            "CRASH PROBABLE\n");

  // 600 offsets all point at "abcdef", so the line wants 600 × 9 characters for the strings alone,
  // more than the 4096-byte buffer. It is still reported and cut to 2047.
  std::vector<uint8_t> pre(6 + 2 * 600 + 8, 0);
  SycSet16(pre.data(), 2, SYC_SGM_LXM);
  SycSet16(pre.data(), 4, 600);
  const int str = 6 + 2 * 600;
  std::memcpy(pre.data() + str, "abcdef", 7);
  for (int i = 0; i < 600; ++i) SycSet16(pre.data(), 6 + 2 * i, str);
  line = Pay(SYC_PREPROC, pre);
  EXPECT_EQ(line.size(), 2047u);
  EXPECT_EQ(line.substr(0, 35), "SYC_PREPROC      LXM # 0 {abcdef} {");
  EXPECT_EQ(cap.Take(),
            "\tINTERVENTION   \tMAX_VALEUR_LENGTH overflow in global/appl/appl.c. CRASH DOWN!!!\n");

  // Offsets outside the payload print as empty strings.
  std::vector<uint8_t> bad = {1, 0, 34, 0, 2, 0, 200, 0, 0, 0};
  // Count 2 with offsets 200 and 0 in a 10-byte payload: both print as {}, and the short line is
  // not reported.
  EXPECT_EQ(Pay(SYC_PREPROC, bad), "SYC_PREPROC      LXM # 1 {} {}");
  EXPECT_EQ(cap.Take(), "");
}

}  // namespace
