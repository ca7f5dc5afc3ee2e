/*
 * Tests of SycSsmlToCommands and SycLooksLikeSsml. A table of element and attribute forms is
 * checked against the exact text with commands and the number of messages each gives. Further
 * cases cover volume relative to the caller's gain and mark numbers and offsets. Malformed
 * documents must give "line L, column C" errors and empty text, and no DTD or external entity may
 * be read while internal ones are expanded. Hostile documents must be refused within a time and
 * memory limit, and output must stay bounded by the input.
 */
#include "client/text/ssml.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

namespace {

// Wraps a body in an en-US speak root with version and namespace, so that the root adds no message
// of its own; the "another language" row shows that fr-FR would add one.
std::string Speak(const std::string& body) {
  return "<speak version=\"1.1\" xmlns=\"http://www.w3.org/2001/10/synthesis\" xml:lang=\"en-US\">" + body +
         "</speak>";
}

// Two voices whose gender and age the voice rows choose between: age 25 picks kal8 (20, not 40),
// and gender "neutral", matching neither, falls back to kal with one message.
SsmlOptions TwoVoices() {
  SsmlOptions o;
  o.voices = {{"kal", "male", 40}, {"kal8", "female", 20}};
  return o;
}

// One row per element and attribute form: the document, the text with
// commands it becomes, and the number of messages it gives.
TEST(Ssml, ElementsBecomeInTextCommands) {
  // The rows expect rate as duration per cent, 100 divided by the rate (50% gives 200, +25% gives
  // 80, "2" gives 50), pitch as per cent of the 100 Hz base (150Hz gives 150, +12st doubles to
  // 200), and dB as gain per cent (-6dB gives 50, +20dB is clamped to 200). A value of 0 after an
  // element ends returns to the default.
  const struct {
    const char* name;
    std::string ssml;
    const char* text;
    // A count only: the texts are checked separately, just for their "line " prefix.
    size_t messages;
  } cases[] = {
      {"plain text, blanks collapsed", Speak("  Hello,\n\t  world.  "), "Hello, world.", 0},
      {"entities and CDATA", Speak("Tom &amp; Jerry &lt;3 &#x263A; <![CDATA[a<b]]>"),
       "Tom & Jerry <3 \u263a a<b", 0},
      {"a backslash never begins a command", Speak("a \\pause{9} b\\rate"), "a \\ pause{9} b\\ rate", 0},
      {"nor at a sentence end", Speak("<s>a\\</s>b\\"), "a\\ .\nb\\ ", 0},
      {"English variants", "<speak xml:lang=\"en-GB\">Hi.</speak>", "Hi.", 0},
      {"another language", "<speak xml:lang=\"fr-FR\">Salut.</speak>", "Salut.", 1},
      {"sentences", Speak("<s>One</s><s>Two!</s>"), "One.\nTwo!\n", 0},
      {"paragraphs", Speak("<p>One. Two</p><p>Three</p>"), "One. Two.\n\nThree.\n\n", 0},
      {"paragraph of sentences", Speak("<p><s>A</s><s>B</s></p>"), "A.\nB.\n\n", 0},
      {"break time in ms", Speak("a<break time=\"500ms\"/>b"), "a \\pause{500} b", 0},
      {"break time in s", Speak("a<break time=\"1.5s\"/>b"), "a \\pause{1500} b", 0},
      {"break strength", Speak("a<break strength=\"x-strong\"/>b<break strength=\"weak\"/>c"),
       "a \\pause{1200} b \\pause{200} c", 0},
      {"break strength none", Speak("a<break strength=\"none\"/>b"), "a b", 0},
      {"bare break is medium", Speak("a<break/>b"), "a \\pause{400} b", 0},
      {"bad break time", Speak("a<break time=\"soon\"/>b"), "a \\pause{400} b", 1},
      {"long break cut", Speak("a<break time=\"100s\"/>b"), "a \\pause{60000} b", 1},
      {"rate as a percentage", Speak("a <prosody rate=\"50%\">slow</prosody> b"),
       "a \\absduration{200} slow \\absduration{0} b", 0},
      {"rate keyword", Speak("<prosody rate=\"x-fast\">quick</prosody>"),
       "\\absduration{50} quick \\absduration{0}", 0},
      {"rate relative", Speak("<prosody rate=\"+25%\">on</prosody>"), "\\absduration{80} on \\absduration{0}", 0},
      {"rate as a number", Speak("<prosody rate=\"2\">on</prosody>"), "\\absduration{50} on \\absduration{0}", 0},
      {"pitch relative", Speak("<prosody pitch=\"+50%\">up</prosody>"), "\\abspitch{150} up \\abspitch{0}", 0},
      {"pitch keyword", Speak("<prosody pitch=\"x-low\">down</prosody>"), "\\abspitch{70} down \\abspitch{0}", 0},
      {"pitch in Hz", Speak("<prosody pitch=\"150Hz\">a</prosody>"), "\\abspitch{150} a \\abspitch{0}", 0},
      {"pitch relative in Hz", Speak("<prosody pitch=\"-20Hz\">a</prosody>"), "\\abspitch{80} a \\abspitch{0}", 0},
      {"pitch in semitones", Speak("<prosody pitch=\"+12st\">a</prosody>"), "\\abspitch{200} a \\abspitch{0}", 0},
      {"volume keyword", Speak("<prosody volume=\"soft\">a</prosody>"), "\\gain{50} a \\gain{100}", 0},
      {"volume in dB", Speak("<prosody volume=\"-6dB\">a</prosody>"), "\\gain{50} a \\gain{100}", 0},
      {"volume as a number", Speak("<prosody volume=\"20\">a</prosody>"), "\\gain{20} a \\gain{100}", 0},
      {"volume clamped", Speak("<prosody volume=\"+20dB\">a</prosody>"), "\\gain{200} a \\gain{100}", 0},
      {"nested prosody restored",
       Speak("<prosody rate=\"50%\">a <prosody rate=\"50%\" pitch=\"high\">b</prosody> c</prosody> d"),
       "\\absduration{200} a \\absduration{400} \\abspitch{115} b \\absduration{200} \\abspitch{0} c "
       "\\absduration{0} d",
       0},
      {"bad prosody value, range and contour",
       Speak("<prosody rate=\"quick\" range=\"+10%\" contour=\"(0%,+20Hz)\">a</prosody>"), "a", 3},
      {"emphasis moderate", Speak("<emphasis>big</emphasis>"),
       "\\emph<{} \\absduration{111} \\abspitch{110} big \\emph>{} \\absduration{0} \\abspitch{0}", 0},
      {"emphasis strong", Speak("<emphasis level=\"strong\">big</emphasis>"),
       "\\emph<{} \\absduration{125} \\abspitch{120} big \\emph>{} \\absduration{0} \\abspitch{0}", 0},
      {"emphasis reduced", Speak("<emphasis level=\"reduced\">so</emphasis>"),
       "\\absduration{91} \\abspitch{95} \\gain{80} so \\absduration{0} \\abspitch{0} \\gain{100}", 0},
      {"emphasis none", Speak("<emphasis level=\"none\">so</emphasis>"), "so", 0},
      {"say-as characters", Speak("<say-as interpret-as=\"characters\">abc</say-as>"), "A.B.C.", 0},
      {"say-as spell-out, mixed", Speak("<say-as interpret-as=\"spell-out\">W3C x</say-as>"), "W 3 C X", 0},
      {"say-as cardinal", Speak("<say-as interpret-as=\"cardinal\">1234</say-as>"), "1234", 0},
      {"say-as ordinal", Speak("<say-as interpret-as=\"ordinal\">1</say-as> <say-as interpret-as=\"ordinal\">12</say-as> "
                              "<say-as interpret-as=\"ordinal\">23</say-as> <say-as interpret-as=\"ordinal\">111</say-as>"),
       "1st 12th 23rd 111th", 0},
      {"say-as number format ordinal", Speak("<say-as interpret-as=\"number\" format=\"ordinal\">2</say-as>"), "2nd", 0},
      {"say-as digits", Speak("<say-as interpret-as=\"digits\">1234</say-as>"), "1 2 3 4", 0},
      {"say-as date mdy", Speak("<say-as interpret-as=\"date\" format=\"mdy\">3/4/2020</say-as>"),
       "March 4th, 2020", 0},
      {"say-as date dmy", Speak("<say-as interpret-as=\"date\" format=\"dmy\">04-03-2020</say-as>"),
       "March 4th, 2020", 0},
      {"say-as date ymd", Speak("<say-as interpret-as=\"date\" format=\"ymd\">2020.03.04</say-as>"),
       "March 4th, 2020", 0},
      {"say-as date dm", Speak("<say-as interpret-as=\"date\" format=\"dm\">31/12</say-as>"), "December 31st", 0},
      {"say-as date my", Speak("<say-as interpret-as=\"date\" format=\"my\">7/1999</say-as>"), "July 1999", 0},
      {"say-as date y", Speak("<say-as interpret-as=\"date\" format=\"y\">1999</say-as>"), "1999", 0},
      {"say-as date not fitting", Speak("<say-as interpret-as=\"date\" format=\"mdy\">13/4/2020</say-as>"),
       "13/4/2020", 1},
      {"say-as time", Speak("<say-as interpret-as=\"time\">7:05</say-as>"), "7 05", 0},
      {"say-as time on the hour", Speak("<say-as interpret-as=\"time\">12:00</say-as>"), "12 o'clock", 0},
      {"say-as time pm", Speak("<say-as interpret-as=\"time\">7:05pm</say-as>"), "7:05 PM", 0},
      {"say-as time seconds", Speak("<say-as interpret-as=\"time\">7:05:09</say-as>"), "7 05 and 9 seconds", 0},
      {"say-as telephone", Speak("<say-as interpret-as=\"telephone\">+1 (800) 555 1234</say-as>"),
       "plus 1-800-555-1234", 0},
      {"say-as telephone, one group", Speak("<say-as interpret-as=\"telephone\">5551234</say-as>"),
       "5 5 5 1 2 3 4", 0},
      {"say-as currency", Speak("<say-as interpret-as=\"currency\">USD 12.50</say-as> "
                                "<say-as interpret-as=\"currency\">5 EUR</say-as>"),
       "$12.50 \u20ac5", 0},
      {"say-as unknown", Speak("<say-as interpret-as=\"vxml:boolean\">yes</say-as>"), "yes", 1},
      {"sub", Speak("<sub alias=\"World Wide Web Consortium\">W3C</sub> rules"), "World Wide Web Consortium rules", 0},
      {"phoneme in IPA", Speak("<phoneme alphabet=\"ipa\" ph=\"t\u0259\u02c8me\u026ato\u028a\">tomato</phoneme>"),
       "\\phone{t\"@\"m\"*ei\"t\"ou\"}", 0},
      {"phoneme in IPA, affricate and length", Speak("<phoneme ph=\"\u02c8t\u0283i\u02d0z\">cheese</phoneme>"),
       "\\phone{ch\"*ii\"z\"}", 0},
      {"phoneme in X-SAMPA", Speak("<phoneme alphabet=\"x-sampa\" ph=\"&quot;k{t\">cat</phoneme>"),
       "\\phone{k\"*a\"t\"}", 0},
      {"phoneme with an unknown symbol", Speak("<phoneme alphabet=\"ipa\" ph=\"\u0281o\">rot</phoneme>"), "rot", 1},
      {"phoneme with an unknown alphabet", Speak("<phoneme alphabet=\"arpabet\" ph=\"K AE T\">cat</phoneme>"),
       "cat", 1},
      {"lexicon ignored", Speak("<lexicon uri=\"http://x/lex.pls\"/>Hi"), "Hi", 1},
      {"marks", Speak("<mark name=\"a\"/>one <mark name=\"b\"/>two"), "\\notif{1} one \\notif{2} two", 0},
      {"mark without a name", Speak("<mark/>one"), "one", 1},
      {"voice by gender", Speak("a <voice gender=\"female\">b</voice> c"), "a \\vox{kal8} b \\vox{} c", 0},
      {"voice by name keeps the prosody",
       Speak("<prosody pitch=\"high\">a <voice name=\"kal8\">b</voice> c</prosody>"),
       "\\abspitch{115} a \\vox{kal8} \\abspitch{115} b \\vox{} \\abspitch{115} c \\abspitch{0}", 0},
      {"voice by age", Speak("<voice age=\"25\">b</voice>"), "\\vox{kal8} b \\vox{}", 0},
      {"no voice of that gender", Speak("<voice gender=\"neutral\">b</voice>"), "\\vox{kal} b \\vox{}", 1},
      {"unknown voice", Speak("<voice name=\"alice\">b</voice>"), "b", 1},
      {"nested voices", Speak("<voice name=\"kal8\">a <voice name=\"kal\">b</voice> c</voice>"),
       "\\vox{kal8} a \\vox{kal} b \\vox{kal8} c \\vox{}", 0},
      {"audio speaks its fallback", Speak("<audio src=\"bell.wav\">ding<desc>a bell</desc></audio>"), "ding", 1},
      {"unknown element", Speak("<foo>bar</foo>"), "bar", 1},
      {"lang element", Speak("<lang xml:lang=\"de\">Hund</lang>"), "Hund", 1},
      {"namespace prefix", "<ssml:speak xmlns:ssml=\"http://www.w3.org/2001/10/synthesis\"><ssml:break/>a</ssml:speak>",
       "\\pause{400} a", 0},
  };
  // One set of options for every row; rows without a voice element never use it.
  const SsmlOptions options = TwoVoices();
  for (const auto& c : cases) {
    std::string text;
    SsmlResult r;
    // ASSERT ends the test at the first refused row, since a refused document leaves text empty
    // and every later comparison would fail as well.
    ASSERT_TRUE(SycSsmlToCommands(c.ssml, &text, &r, options)) << c.name << ": " << r.error;
    EXPECT_EQ(text, c.text) << c.name;
    // Prints the first message, if any, to show which one was unexpected.
    EXPECT_EQ(r.messages.size(), c.messages) << c.name << ": " << (r.messages.empty() ? "" : r.messages[0]);
    // Every message, like an error, must carry its position.
    for (const std::string& m : r.messages) EXPECT_EQ(m.rfind("line ", 0), 0u) << c.name << ": " << m;
  }
}

// The caller's gain of 60 is the base. x-loud gives 120, double it; -6dB inside it halves the
// enclosing 120 to 60; each close returns to the value outside. A plain number is a per cent of
// the caller's gain, so 50 gives 30.
TEST(Ssml, VolumeIsRelativeToTheCallersGain) {
  SsmlOptions o;
  // Not 100, so that a relative result can be told apart from an absolute one.
  o.gain = 60;
  std::string text;
  SsmlResult r;
  ASSERT_TRUE(SycSsmlToCommands(Speak("<prosody volume=\"x-loud\">a <prosody volume=\"-6dB\">b</prosody></prosody> "
                                      "<prosody volume=\"50\">c</prosody>"),
                                &text, &r, o));
  EXPECT_EQ(text, "\\gain{120} a \\gain{60} b \\gain{120} \\gain{60} \\gain{30} c \\gain{60}");
}

// Marks are numbered from 1 in document order, and each offset points at its own \notif command.
TEST(Ssml, MarksAreNumberedAtTheirOffsets) {
  std::string text;
  SsmlResult r;
  ASSERT_TRUE(SycSsmlToCommands(Speak("<mark name=\"first\"/>Hello <mark name=\"w2\"/>world."), &text, &r));
  ASSERT_EQ(r.marks.size(), 2u);
  EXPECT_EQ(r.marks[0].name, "first");
  EXPECT_EQ(r.marks[1].name, "w2");
  for (size_t i = 0; i < r.marks.size(); ++i) {
    EXPECT_EQ(r.marks[i].number, static_cast<int>(i) + 1);
    // Nine bytes is "\notif{N}" for one-digit N, which holds for the two marks here.
    EXPECT_EQ(text.substr(r.marks[i].offset, 9), "\\notif{" + std::to_string(i + 1) + "}");
  }
}

// Columns are 1-based, as the empty document at column 1 shows. The unclosed break is reported at
// column 27, where </speak> fails to match it.
TEST(Ssml, MalformedDocumentsGiveTheLineAndColumn) {
  const struct {
    const char* ssml;
    const char* error;
  } cases[] = {
      {"<speak>a\n  <p>b</speak>", "line 2, column 9: mismatched tag"},
      {"<speak>a &nbsp; b</speak>", "line 1, column 10: undefined entity"},
      {"<speak>a", "line 1, column 9: no element found"},
      {"<speak><break time='1s'></speak>", "line 1, column 27: mismatched tag"},
      {"", "line 1, column 1: no element found"},
      {"hello", "line 1, column 1: syntax error"},
      {"<p>not ssml</p>", "line 1, column 1: the document is \"p\", not speak"},
      {"<speak a='1' a='2'/>", "line 1, column 14: duplicate attribute"},
      {"<speak>\x01</speak>", "line 1, column 8: not well-formed (invalid token)"},
  };
  for (const auto& c : cases) {
    // Filled beforehand, so the check below proves a refused call empties it.
    std::string text = "left over";
    SsmlResult r;
    EXPECT_FALSE(SycSsmlToCommands(c.ssml, &text, &r)) << c.ssml;
    EXPECT_EQ(r.error, c.error) << c.ssml;
    EXPECT_TRUE(text.empty()) << c.ssml;
  }
}

// Both the DOCTYPE's SYSTEM file and the external entity name files that exist. The entity
// reference vanishes, its blanks collapse to "a b", and at least one message records what was left
// out.
TEST(Ssml, NoExternalEntityOrDtdIsRead) {
  // Files that exist: were they read, their text would appear.
  const std::string doc =
      "<!DOCTYPE speak SYSTEM \"/etc/passwd\" [<!ENTITY x SYSTEM \"/etc/hostname\">]>"
      "<speak>a &x; b</speak>";
  std::string text;
  SsmlResult r;
  ASSERT_TRUE(SycSsmlToCommands(doc, &text, &r)) << r.error;
  EXPECT_EQ(text, "a b");
  ASSERT_FALSE(r.messages.empty());
}

// An entity declared in the internal subset is expanded into the spoken text.
TEST(Ssml, InternalEntitiesAreExpanded) {
  std::string text;
  SsmlResult r;
  ASSERT_TRUE(SycSsmlToCommands("<!DOCTYPE speak [<!ENTITY w3 \"World Wide Web\">]><speak>the &w3;</speak>",
                                &text, &r))
      << r.error;
  EXPECT_EQ(text, "the World Wide Web");
}

// The peak resident size so far, which Linux reports in KiB. A peak never falls, so the growth
// across a test bounds what that test used.
long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The two hostile documents: refused with a message, quickly, and without
// the memory they ask for. The peak resident size of the test process is
// checked to grow by less than 24 MiB (under the sanitizers, whose own
// bookkeeping is part of that growth).
TEST(Ssml, HostileDocumentsAreRefusedQuicklyInBoundedMemory) {
  // A million nested <s> that are never closed: the depth limit of 256 must refuse the document
  // long before its end.
  std::string nested;
  nested.reserve(16 * 1000000 + 16);
  nested += "<speak>";
  for (int i = 0; i < 1000000; ++i) nested += "<s>";
  // Ten levels of entities, each referring ten times to the one below, so &a9; stands for 10^9
  // copies of a0's ten "lol"s. The reader's own output bound must refuse it.
  std::string bomb = "<!DOCTYPE speak [<!ENTITY a0 \"lol lol lol lol lol lol lol lol lol lol\">";
  for (int i = 1; i < 10; ++i)
    bomb += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
      std::string s;
      for (int k = 0; k < 10; ++k) s += "&a" + std::to_string(i - 1) + ";";
      return s;
    }() + "\">";
  bomb += "]><speak>&a9;</speak>";

  // The same bomb in an attribute, which never reaches the text: expat's
  // own amplification limit refuses it.
  std::string bomb_in_name = bomb;
  // Swaps exactly the 11 bytes of "<speak>&a9;" for a mark whose name holds the bomb.
  bomb_in_name.replace(bomb_in_name.find("<speak>&a9;"), 11, "<speak><mark name='&a9;'/>");

  // Taken before the first hostile document, so the growth covers all three.
  const long before = PeakKiB();
  const std::pair<const std::string*, const char*> hostile[] = {
      {&nested, "nested deeper than 256"},
      {&bomb, "the document expands to more than"},
      {&bomb_in_name, "amplification"},
  };
  for (const auto& [doc, reason] : hostile) {
    std::string text;
    SsmlResult r;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(SycSsmlToCommands(*doc, &text, &r));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NE(r.error.find(reason), std::string::npos) << r.error;
    EXPECT_EQ(r.error.rfind("line 1, column ", 0), 0u) << r.error;
    EXPECT_LT(s, 2.0) << reason;
  }
  // 24 * 1024 KiB is the 24 MiB limit, far below the gigabytes the bombs would expand to.
  EXPECT_LT(PeakKiB() - before, 24 * 1024);
}

// A 901-byte entity used 200000 times expands to about 180 MB from about 600 KB of input, a ratio
// of about 300 to 1. That is far past the bound the fuzz target checks of eight times the input
// plus 64 KiB, so the document must be refused.
TEST(Ssml, OutputIsBoundedByTheInput) {
  // Entities just under expat's amplification limit still cannot make the
  // text outgrow its bound.
  std::string doc = "<!DOCTYPE speak [<!ENTITY a \"" + std::string(900, 'x') + " \">]><speak>";
  for (int i = 0; i < 200000; ++i) doc += "&a;";
  doc += "</speak>";
  std::string text;
  SsmlResult r;
  EXPECT_FALSE(SycSsmlToCommands(doc, &text, &r));
  EXPECT_FALSE(r.error.empty());
}

// A byte-order mark, a blank, a declaration, a newline and a comment may come before <speak. A
// longer name, text before the tag, or an unfinished declaration may not.
TEST(Ssml, LooksLikeSsml) {
  EXPECT_TRUE(SycLooksLikeSsml("<speak>hi</speak>"));
  EXPECT_TRUE(SycLooksLikeSsml("\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<!-- c --><speak version=\"1.1\">"));
  EXPECT_FALSE(SycLooksLikeSsml("<speaker>"));
  EXPECT_FALSE(SycLooksLikeSsml("Say <speak> out loud"));
  EXPECT_FALSE(SycLooksLikeSsml("<?xml version=\"1.0\""));
}

}  // namespace
