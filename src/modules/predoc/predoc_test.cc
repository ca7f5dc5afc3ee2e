/*
 * Tests drive the predoc module through predoc_test::Harness. Each test builds a harness for a
 * language and drains the init items with a first Run. It then feeds text or items, usually
 * followed by a flush, and compares what the next Run returns, either as printed lines or as Got
 * records with code, value, length and payload. TraceCapture collects the trace so that warnings
 * can be checked by their exact text. The prosody tests compare SYC_PHO payloads byte for byte
 * with those the plain item reader makes of equivalent lines.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/plain.h"
#include "kernel/trace.h"
#include "kernel/trace_capture_test_util.h"
#include "modules/predoc/predoc_test_util.h"

namespace {

using predoc_test::Got;
using predoc_test::Harness;
using Lines = std::vector<std::string>;

// Runs the text with a flush after it; the lines predoc wrote, the flush
// left out.
Lines Say(const std::string& text, int language = SYC_LANG_ENGLISH) {
  Harness h(language);
  h.Run();  // the items of the init
  h.Text(text);
  h.Flush();
  Lines out = Harness::Lines(h.Run());
  // rfind with position 0 is a starts-with test, so only a trailing flush line is dropped.
  if (!out.empty() && out.back().rfind("SYC_FLUSH", 0) == 0) out.pop_back();
  return out;
}

// A text item as printed (one final newline is not shown).
std::string Txt(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return "SYC_TXT          {" + s + "}";
}

TEST(PredocInit, WritesDiacriticsAndAlphabetAndChecksTheCodingOption) {
  Harness h;
  ASSERT_TRUE(h.init_ok());
  EXPECT_EQ(Harness::Lines(h.Run()),
            (Lines{"SYC_DIACR        Texte accentues", "SYC_ALPHA        iso Code ISO 8859/Latin 1"}));
  EXPECT_FALSE(h.state().convert);

  // The /c option with dos turns on conversion of the incoming code page; a value the option does
  // not know makes the init fail with the traced message.
  Harness dos(SYC_LANG_ENGLISH, {"/c", "dos"});
  EXPECT_TRUE(dos.init_ok());
  EXPECT_TRUE(dos.state().convert);

  TraceCapture cap;
  Harness bad(SYC_LANG_ENGLISH, {"/c", "ebcdic"});
  EXPECT_FALSE(bad.init_ok());
  EXPECT_NE(cap.Text().find("Erreur de parametre de codage pour predoc ( -c { d[os] | i[so] } )\n"),
            std::string::npos);
}

// A malformed command (an unknown name, a blank before the brace, an unclosed brace, or \R+
// followed by a letter) comes out unchanged as text. By contrast, \raw{oops}, an unknown voice and
// a negative speed give no item at all.
TEST(PredocCommands, EachCommandGivesItsItem) {
  const struct {
    std::string text;
    Lines items;
  } cases[] = {
      {"\\pause{2 s}", {"SYC_SIL          2000 ms"}},
      {"\\pause{1 mn}", {"SYC_SIL          60000 ms"}},
      {"\\pause{250}", {"SYC_SIL          250 ms"}},
      {"\\pause{250 ms}", {"SYC_SIL          250 ms"}},
      {"\\speed{100}", {"SYC_PARAM        MOD_DUREE # -50"}},
      {"\\absspeed{200}", {"SYC_PARAM        ?16 # 50"}},
      {"\\tempo{10}", {"SYC_PARAM        MOD_DUREE # -10"}},
      {"\\pitch ", {"SYC_PARAM        MOD_PITCH # 1", Txt(" ")}},
      {"\\pitch{20}", {"SYC_PARAM        MOD_PITCH # 20"}},
      {"\\vitesseabs{50}", {"SYC_PARAM        ?16 # 200"}},
      {"\\gain{-3}", {"SYC_PARAM        MOD_VOLUM # -3"}},
      {"\\prompt{7}", {"SYC_PROMPT       7"}},
      {"\\{not to be spoken}", {}},
      {"\\IGNORE{not to be spoken}", {}},
      {"\\R+ ", {"SYC_SWITCH_TXT   Nombre Romain = 1", Txt(" ")}},
      {"\\R++ ", {"SYC_SWITCH_TXT   Nombre Romain = 2", Txt(" ")}},
      {"\\P- ", {"SYC_SWITCH_TXT   Punct Prononciation Level = 0", Txt(" ")}},
      {"\\R+x", {Txt("\\R+x")}},
      {"\\pause{2 s", {Txt("\\pause{2 s")}},
      {"\\pause {2 s}", {Txt("\\pause {2 s}")}},
      {"\\unknown{x}", {Txt("\\unknown{x}")}},
      {"\\raw{43,0,e8030000}", {"SYC_SIL          1000 ms"}},
      {"\\raw{oops}", {}},
      {"\\vox{other}", {"SYC_VOX          other", "SYC_DIACR        Texte accentues", "SYC_ALPHA        iso Code ISO 8859/Latin 1"}},
      {"\\vox{nobody}", {}},
      {"\\speed{-100}", {}},
      {"\\rspl<{0}\\rspl>{0}\\emph<{0}\\emph>{0}\\repr{0}\\repr{0}",
       {"SYC_SGM          SPD # 1", "SYC_SGM          SPF # 1", "SYC_SGM          EMD # 1", "SYC_SGM          EMF # 1",
        "SYC_SGM          50 # 1", "SYC_SGM          50 # 2"}},
      {"\\audio{beep.wav}",
       {"SYC_PHO          #  [100,0]  50 [100,0]", "SYC_SIL          50 ms", "SYC_SIG_FILE     {beep.wav}"}},
  };
  // The streamed text names the failing case.
  for (const auto& c : cases) EXPECT_EQ(Say(c.text), c.items) << c.text;
}

// A voice the voice file lacks: the command gives no item (the current
// voice goes on) and the trace names the voice.
TEST(PredocCommands, UnknownVoiceIsNamedInTheTrace) {
  TraceCapture cap;
  // The text after the ignored command still comes out.
  EXPECT_EQ(Say("\\vox{nobody}hi"), Lines{Txt("hi")});
  EXPECT_NE(cap.Text().find("voix inconnue dans \\vox{nobody}, commande ignoree: la voix courante est conservee.\n"),
            std::string::npos)
      << cap.Text();
}

TEST(PredocCommands, NotificationIsTextOnlyWhenNotANumber) {
  Harness h;
  h.Run();
  h.Text("\\notif{abcd}\\notif{7}");
  h.Flush();
  std::vector<Got> got = h.Run();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].payload, "abcd");
  // A numeric argument gives an immediate notification: no payload, with the number as its value.
  EXPECT_EQ(got[1].length, 0);
  EXPECT_EQ(got[1].value, 7u);
}

TEST(PredocCommands, AlphabetCommandSwitchesTheConversion) {
  // Code page 437 0x82 is e acute, 0xE9 in the engine's character set.
  EXPECT_EQ(Say("\\alpha{dos}caf\x82 \\alpha{cp1251}caf\x82"),
            (Lines{Txt("caf\xe9 "), Txt("caf\x82")}));
  // Windows-1252 by its names: the engine's set, read as it stands (0x80 the
  // euro sign, 0xE9 e acute).
  EXPECT_EQ(Say("\\alpha{dos}x \\alpha{cp1252}\x80" "5 caf\xe9 \\alpha{windows-1252}caf\xe9"),
            (Lines{Txt("x "), Txt("\x80" "5 caf\xe9 "), Txt("caf\xe9")}));
  // A line that the conversion empties is not written.
  EXPECT_EQ(Say("\\alpha{dos}\xb3"), Lines{});
}

TEST(PredocText, SentencesParagraphsAndChapters) {
  Harness h;
  h.Run();
  h.Text("\n\nHello world. This is\n");  // blank lines before any text: no mark
  h.Text("a test. Version 3. is it\n");
  h.Text("\n");
  h.Text("Next.\n");
  h.Text("\n");
  h.Text("\n");
  h.Text("\n");
  h.Text("Last");
  h.Flush();
  // The lines split after "world." and "test." but not after "3.". One blank line gives PRG # 1,
  // while three blank lines give PRG # 2 and then CHP # 1.
  EXPECT_EQ(Harness::Lines(h.Run()),
            (Lines{Txt("Hello world."), Txt(" This is\n"), Txt("a test."), Txt(" Version 3. is it\n"),
                   "SYC_SGM          PRG # 1", Txt("Next.\n"), "SYC_SGM          PRG # 2",
                   "SYC_SGM          CHP # 1", Txt("Last"), "SYC_FLUSH        0"}));
}

TEST(PredocText, OverLongWordIsCutOnce) {
  TraceCapture cap;
  const std::string word(300, 'a');
  // The 300-letter word is cut once, at 256 letters, by an inserted blank, leaving 44.
  EXPECT_EQ(Say(word + ".\n"), (Lines{Txt(std::string(256, 'a') + " " + std::string(44, 'a') + ".\n")}));
  const std::string trace = cap.Text();
  // find and rfind agree only when the message occurs at most once; the next check shows that it
  // occurs at all.
  EXPECT_EQ(trace.find("PREDOC: mot trop long, decoupe du mot.\n"), trace.rfind("PREDOC: mot trop long"));
  EXPECT_NE(trace.find("PREDOC: mot trop long, decoupe du mot.\n"), std::string::npos);
  // Unknown languages cut at 25 characters; a sound file name is never cut.
  EXPECT_EQ(Say(std::string(30, 'b') + "\n", 0), (Lines{Txt(std::string(25, 'b') + " bbbbb\n")}));
  const std::string name = std::string(300, 'f') + ".wav";
  Lines audio = Say("\\audio{" + name + "}");
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[2], "SYC_SIG_FILE     {" + name + "}");
}

TEST(PredocText, OverLongSentenceIsCut) {
  TraceCapture cap;
  std::string text;
  // The 120 groups of 8 characters fill 960, and the 100-letter word carries the sentence past the
  // default limit of 1024 characters.
  for (int i = 0; i < 120; ++i) text += "word " + std::to_string(i % 10) + "x ";  // 960 characters
  text += std::string(100, 'y') + " end\n";
  Lines out = Say(text);
  EXPECT_NE(cap.Text().find("PREDOC: phrase trop longue, decoupe de la phrase.\n"), std::string::npos);
  std::string all;
  // Each printed line loses its 18-character prefix up to the opening brace, and its closing
  // brace, so the texts join into one string.
  for (const std::string& l : out) all += l.substr(18, l.size() - 19);
  // Cut after the last blank before the limit, the word across it kept whole.
  EXPECT_NE(all.find("9x . " + std::string(100, 'y') + " end"), std::string::npos) << all;
}

TEST(PredocText, NotificationMarkerBetweenTexts) {
  Harness h;
  h.Run();
  // 0x01 is the default marker, and its four bytes abcd make the value 0x64636261, with the first
  // byte lowest. No flush is sent: the line ending in a newline is written anyway.
  h.Text("Hello \x01" "abcd world.\n");
  std::vector<Got> got = h.Run();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].payload, "Hello ");
  EXPECT_EQ(got[1].code, SYC_NOTIF);
  EXPECT_EQ(got[1].value, 0x64636261u);
  EXPECT_EQ(got[2].payload, " world.\n");
}

TEST(PredocItems, DispatcherHandlesTheControlItems) {
  Harness h;
  h.Run();
  // With non-accent mode on, 0xE9 becomes e and 0x93 and 0x94 become plain double quotes; the two
  // switches show as SYC_PROMPT 0 and SYC_PROMPT 1.
  h.Item(SycImmediate(F_SYC_C_NONACC, 1));
  h.Text("caf\xe9 \x93ok\x94.\n");
  h.Item(SycImmediate(F_SYC_C_NONACC, 0));
  h.Item(SycImmediate(SYC_DIACR, 0));
  h.Item(SycImmediate(SYC_SGM, SycMakeValue(3, SYC_SGM_PRG)));
  // An unknown voice name is traced and ignored. The next name is taken and announced as other,
  // with the diacritics and alphabet items again, leaving voice 1.
  h.Item(SycPayload(SYC_VOX_NAME, "nobody", 6));
  h.Item(SycPayload(SYC_VOX_NAME, "other voice", 11));
  h.Item(SycImmediate(SYC_FIN, SYC_FIN_STREAM));
  // The capture starts before Run, which is when the queued items are processed.
  TraceCapture cap;
  EXPECT_EQ(Harness::Lines(h.Run()),
            (Lines{"SYC_PROMPT       0", Txt("cafe \"ok\"."), "SYC_PROMPT       1", "SYC_SGM          PRG # 3",
                   "SYC_VOX          other", "SYC_DIACR        Texte accentues", "SYC_ALPHA        iso Code ISO 8859/Latin 1",
                   "SYC_FIN          STREAM "}));
  EXPECT_NE(cap.Text().find(" erreur de voix sur SYC_VOX_NAME. item ignore.\n"), std::string::npos);
  EXPECT_EQ(h.state().voice, 1);
}

TEST(PredocItems, InterruptsClearTheStateAndSetTheMarker) {
  Harness h;
  h.Run();
  h.Text("unfinished");
  h.Run();
  SycModule m = PredocModuleEntry();
  // Clearing returns 1 and empties the unreleased text.
  EXPECT_EQ(m.interrupt(h.task(), SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(h.state().len, 0);
  // The parameter block sets the marker to 0x7E, as the tilde in the next text shows.
  int16_t block[2] = {14, 0x7E};
  EXPECT_EQ(m.interrupt(h.task(), SYC_INT_PARAM, block), 0);
  h.Text("a~wxyzb.\n");
  std::vector<Got> got = h.Run();
  ASSERT_EQ(got.size(), 3u);
  // These are the bytes wxyz, read with the first byte lowest.
  EXPECT_EQ(got[1].value, 0x7A797877u);
  EXPECT_EQ(got[2].payload, "b.\n");
}

// The text predoc writes is in the engine's set whatever the voice: a change
// of voice, by command or by a reset, announces that set again, never the
// code page 437 a text may come in.
TEST(PredocItems, VoiceChangesAnnounceTheEnginesCharacterSet) {
  Harness h;
  std::vector<uint32_t> alphabets;
  const auto collect = [&](const std::vector<Got>& got) {
    for (const Got& g : got)
      if (g.code == SYC_ALPHA) alphabets.push_back(g.value);
  };
  collect(h.Run());
  h.Text("\\vox{other} caf\xe9.\n");
  h.Flush();
  collect(h.Run());
  int32_t voice = 1;
  ASSERT_EQ(PredocModuleEntry().interrupt(h.task(), SYC_INT_RESET, &voice), 1);
  collect(h.Run());
  // One announcement each comes from the init, the \vox command and the reset, all in the engine's
  // set.
  EXPECT_EQ(alphabets, (std::vector<uint32_t>{SYC_ALPHA_ISO, SYC_ALPHA_ISO, SYC_ALPHA_ISO}));
}

// The SYC_PHO payloads the plain item reader makes of these lines.
std::vector<std::string> PlainPho(const std::string& lines) {
  // fmemopen lets the plain reader read the string as a file; items are read until SYC_FIN.
  FILE* f = fmemopen(const_cast<char*>(lines.data()), lines.size(), "r");
  void* r = SycPlainOpenStream(f);
  std::vector<std::string> out;
  for (;;) {
    SycItem it = kSycPlainMethods.read_item(r);
    if (it.code == SYC_FIN) break;
    std::string p(static_cast<size_t>(SycPayloadSize(it)), '\0');
    kSycPlainMethods.read_payload(r, static_cast<int>(p.size()), p.data());
    out.push_back(p);
  }
  kSycPlainMethods.close_input(r);
  std::fclose(f);
  return out;
}

std::vector<std::string> PredocPho(const std::string& text) {
  Harness h;
  h.Run();
  h.Text(text);
  h.Flush();
  std::vector<std::string> out;
  // Only SYC_PHO payloads are kept.
  for (const Got& g : h.Run())
    if (g.code == SYC_PHO) out.push_back(g.payload);
  return out;
}

TEST(PredocProso, EntriesMatchThePlainReaderByteForByte) {
  const struct {
    std::string entry, plain;
  } cases[] = {
      {"a\" 120 80 50 125 82", "SYC_PHO aa 120 80 50 125 82\n"},
      {"t\"", "SYC_PHO t\n"},
      {"@\" 100 0 30 110 5 40 120 -3", "SYC_PHO a 100 0 30 110 5 40 120 -3\n"},
      {"[e@\", 200, -7] [10, 73, 32000]", "SYC_PHO Ar 200 -7 10 73 32000\n"},
      {"# 0 0 255 127 -32767 sh\" zh\"", "SYC_PHO # 0 0 255 127 -32767\nSYC_PHO sh\nSYC_PHO zh\n"},
      {"a 90 1", "SYC_PHO ar 90 1\n"},  // without its quote a finds aa
  };
  // Each entry inside \proso must give the same SYC_PHO payloads as the plain reader gives for its
  // line.
  for (const auto& c : cases) {
    EXPECT_EQ(PredocPho("\\proso{" + c.entry + "}"), PlainPho(c.plain)) << c.entry;
  }
}

TEST(PredocProso, BadEntryIsReportedAndDropsOnlyItsRest) {
  const struct {
    std::string entry;
    size_t written;
  } cases[] = {
      {"a\" 120 0 50 125 0 zz\" 100 0 sil 20", 1},
      {"a\" 1200 0", 0},
      {"a\" 120", 0},
      {"a\" 120 0 50 300 0", 0},
      {"sil", 0},
      {"b\" sil x", 1},
      {"a\" 100 0 1 100 0 2 100 0 3 100 0 4 100 0 5 100 0 6 100 0 7 100 0 8 100 0 9 100 0 10 100 0 11 100 0", 1},
  };
  // In the cases above, a phone before the bad token is kept: zz" is not a label, and b" has no
  // numbers, so sil follows it. Nothing is written when 1200 is past the 1000 limit, a lone 120
  // lacks its second value, 300 after 120 is a step over 127, or a lone sil has no length.
  for (const auto& c : cases) {
    TraceCapture cap;
    std::vector<std::string> pho = PredocPho("\\proso{" + c.entry + "}");
    EXPECT_EQ(pho.size(), c.written) << c.entry;
    // The message shows at most the first 64 characters of the argument, followed by three dots.
    EXPECT_NE(cap.Text().find("syntax error on prosodic entry : " + c.entry.substr(0, 64) + "...\n"),
              std::string::npos)
        << c.entry;
  }
  // Ten segments are stored, the eleventh triple is the error.
  std::vector<std::string> pho = PredocPho("\\proso{" + cases[6].entry + "}");
  ASSERT_EQ(pho.size(), 1u);
  EXPECT_EQ(pho[0].size(), 48u);
}

TEST(PredocProso, SilencesNotificationsAndLongBlocks) {
  Harness h;
  h.Run();
  // A marker inside an entry is written as a notification before the token that follows it.
  h.Text("\\proso{sil 30 \x01wxyzb\" 100 0}");
  h.Flush();
  Lines lines = Harness::Lines(h.Run());
  // The four lines are the silence, the notification, the phone and the flush.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "SYC_SIL          30 ms");
  EXPECT_EQ(lines[1], "SYC_NOTIF        (0 / wxyz)");
  EXPECT_EQ(lines[2], "SYC_PHO          b ");

  // A block longer than the text buffer is cut at line ends; every entry
  // still comes out once and nothing is reported.
  std::string block = "\\proso{";
  // Each line has 18 characters, so 600 of them make 10800, well past the 2052-byte buffer.
  for (int i = 0; i < 600; ++i) block += "a\" 100 0 10 101 0\n";
  block += "}";
  TraceCapture cap;
  EXPECT_EQ(PredocPho(block).size(), 600u);
  EXPECT_EQ(cap.Text().find("syntax error"), std::string::npos) << cap.Text().substr(0, 300);
}

TEST(PredocPhone, WordsBecomeExceptionEntries) {
  Harness h;
  h.Run();
  TraceCapture cap;
  // There are three entries: one with two words that take a category each, one word with a written
  // form after the comma, and one word whose only label is unknown.
  h.Text("\\phone{t\"@\"m\"ei\"t\"ou\" k\"a\"t\" (NN VB)}\\phone{h\"e\"l\"ou\", hello}\\phone{q\"}");
  h.Flush();
  std::vector<const SycExcept*> entries;
  std::vector<Got> got = h.Run();
  for (const Got& g : got)
    if (g.code == SYC_EXCEPT) entries.push_back(reinterpret_cast<const SycExcept*>(g.payload.data()));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_STREQ(entries[0]->phone, "t @ m ei t ou ");
  // The key is the word's lowercase letters before its final quote.
  EXPECT_STREQ(entries[0]->ortho, "tmeitou");
  EXPECT_STREQ(entries[0]->gram, "NN");
  EXPECT_STREQ(entries[1]->phone, "k a t ");
  EXPECT_STREQ(entries[1]->gram, "VB");
  // The blank after the comma is kept in the written form.
  EXPECT_STREQ(entries[2]->ortho, " hello");
  // The unknown label adds nothing and is traced with word number 1.
  EXPECT_STREQ(entries[3]->phone, "");
  EXPECT_NE(cap.Text().find("GLOBAL\\APPL\\EXCEPT (line 1): entry label \"q\"\" not recognised\n"), std::string::npos);
}

}  // namespace
