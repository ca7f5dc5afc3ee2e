/*
 * Drives the plain reader through SycPlainOpenStream over in-memory streams, with TraceCapture
 * recording trace output so exact refusal and end-of-stream messages can be compared. The Reader
 * helper fetches each item together with its payload, and Lines collects printed forms until the
 * end item. Cases cover text lines, item lines and their printed forms, exact SYC_PHO bytes, the
 * merging of extra points, refusals, CR LF endings, piecewise payload reads, open failures and a
 * write-then-read round trip. Tests that need voice names set them first and clear them at the
 * end.
 */
#include "kernel/plain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/trace_capture_test_util.h"
#include "kernel/voice_names.h"

namespace {

struct Read {
  SycItem item;
  std::vector<uint8_t> payload;
};

// Reads every item of the text up to the end of stream.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {
    file_ = fmemopen(text_.data(), text_.size(), "r");
    // An empty text is read from /dev/null instead, giving a stream that is at its end at once.
    if (text_.empty()) file_ = std::fopen("/dev/null", "r");
    state_ = SycPlainOpenStream(file_);
  }
  ~Reader() {
    kSycPlainMethods.close_input(state_);
    std::fclose(file_);
  }
  // Fetches the whole payload of a payload item and points item.data at the copy so SycItemText
  // can print it; the reader itself is expected to leave data null.
  Read Next() {
    Read r;
    r.item = kSycPlainMethods.read_item(state_);
    if (r.item.length != 0) {
      EXPECT_EQ(r.item.data, nullptr);
      r.payload.resize(static_cast<size_t>(SycPayloadSize(r.item)));
      EXPECT_EQ(kSycPlainMethods.read_payload(state_, SycPayloadSize(r.item), r.payload.data()),
                SycPayloadSize(r.item));
      r.item.data = r.payload.data();
    }
    return r;
  }
  // Every item's printed line until the end of stream.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (;;) {
      Read r = Next();
      if (r.item.code == SYC_FIN) break;
      out.push_back(SycItemText(r.item, true, true));
    }
    return out;
  }

 private:
  std::string text_;
  FILE* file_;
  void* state_;
};

// The first read meets the end silently; the two later reads take the closed-stream branch of
// ReadItem and are each traced.
TEST(PlainReader, EmptyFileEndsAtOnceAndSaysSoAfterwards) {
  TraceCapture cap;
  Reader r("");
  for (int i = 0; i < 3; ++i) {
    Read x = r.Next();
    EXPECT_EQ(x.item.code, SYC_FIN);
    EXPECT_EQ(x.item.value, 2u);
  }
  EXPECT_EQ(cap.Text(), "Lecture plain sur stream fermé.\nLecture plain sur stream fermé.\n");
}

TEST(PlainReader, TextLines) {
  Reader r("hello\n}\n\nlast");
  Read a = r.Next();
  EXPECT_EQ(a.item.code, SYC_TXT);
  EXPECT_EQ(a.item.length, 6);
  EXPECT_EQ(std::string(a.payload.begin(), a.payload.end()), "hello\n");
  Read b = r.Next();  // "}" alone is skipped; the empty line is a text line
  EXPECT_EQ(std::string(b.payload.begin(), b.payload.end()), "\n");
  // The unterminated last line keeps no newline, so its payload is just "last".
  Read c = r.Next();
  EXPECT_EQ(std::string(c.payload.begin(), c.payload.end()), "last");
  EXPECT_EQ(r.Next().item.code, SYC_FIN);
}

TEST(PlainReader, LongLinesAreSplitNotLost) {
  std::string line(600, 'x');
  Reader r(line + "\n");
  // ReadLine stops after 511 characters without a newline; the second item is the other 89
  // characters plus the newline, 90 bytes.
  Read a = r.Next();
  EXPECT_EQ(a.item.length, 511);
  Read b = r.Next();
  EXPECT_EQ(b.item.length, 600 - 511 + 1);
}

TEST(PlainReader, ItemLines) {
  SycVoiceNamesSet({"kal", "ked"});
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"SYC_SGM MOT 12", "SYC_SGM          MOT # 12"},
      {"SYC_SGM", "SYC_SGM          DEB # 0"},
      {"SYC_SGM 99 3", "SYC_SGM          99 # 3"},
      {"SYC_SGM [PHR] #4", "SYC_SGM          PHR # 4"},
      {"SYC_PHO a 120 80 50 125 82", "SYC_PHO          a  [120,80]  50 [125,82]"},
      {"SYC_PHO a", "SYC_PHO          a "},
      {"SYC_PHO\tch [110,0] 40 [112,0]", "SYC_PHO          ch [110,0]  40 [112,0]"},
      {"SYC_WORD {dog}", "SYC_TXT          {dog}"},
      {"SYC_TXT {a {b} c} tail", "SYC_TXT          {a {b} c}"},
      {"SYC_TXT {open", "SYC_TXT          {open}"},
      {"SYC_ORTHO {Mr.}", "SYC_ORTHO        {Mr.}"},
      {"SYC_LNGST {word=a\\:b:tag=NN:}", "SYC_LNGST        {word=a\\:b:tag=NN:}"},
      {"SYC_LNGST {tag=DT:word=the:}", "SYC_LNGST        {word=the:tag=DT:}"},
      {"SYC_ALPHA cp866", "SYC_ALPHA        Russian Code Page 866"},
      {"SYC_VOX ked", "SYC_VOX          ked"},
      {"SYC_VOX", "SYC_VOX          kal"},
      {"SYC_PRO hello,3", "SYC_PRO          hello,3"},
      {"SYC_PRO hello 3 4", "SYC_PRO          hello,3,4"},
      {"SYC_CRY 5 6", "SYC_CRY            5 [6]"},
      {"SYC_SIL 250", "SYC_SIL          250 ms"},
      {"SYC_SUPSIL 0", "SYC_SUPSIL       0"},
      {"SYC_FLUSH", "SYC_FLUSH        0"},
      {"SYC_FLUSH 3", "SYC_FLUSH        3"},
      {"SYC_PARAM MOD_DUREE 120", "SYC_PARAM        MOD_DUREE # 120"},
      {"SYC_PROMPT 7", "SYC_PROMPT       7"},
      {"SYC_ALL_PHRID -2", "SYC_ALL_PHRID    -2"},
      {"SYC_PAROLA {bob:extra}", "SYC_PAROLA       {bob}"},
      {"SYC_DEF_SPELL a 3 b 200 c", "SYC_DEF_SPELL    [a,3] [b,200]"},
  };
  // Each input must give exactly one item, print as out and trace nothing. The outputs show
  // normalisation: SYC_WORD becomes SYC_TXT, "hello,3" splits at the comma, LNGST parts come out
  // in part order, an unpaired DEF_SPELL token is dropped and PAROLA text is cut at ":".
  for (const auto& c : cases) {
    TraceCapture cap;
    Reader r(std::string(c.in) + "\n");
    std::vector<std::string> lines = r.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.in;
    EXPECT_EQ(lines[0], c.out) << c.in;
    EXPECT_EQ(cap.Text(), "") << c.in;
  }
  SycVoiceNamesSet({});
}

TEST(PlainReader, PhonemePayloadIsExact) {
  Reader r("SYC_PHO a 120 80 50 125 82\nSYC_PHO a\n");
  Read a = r.Next();
  // Count 1, phoneme "a ", p0 120, v0 80, then the point: duration 50, pitch 125 - 120 = 5, second
  // 82 - 80 = 2, each number low byte first in its field width.
  const std::vector<uint8_t> want = {1, 0, 'a', ' ', 120, 0, 80, 0, 50, 5, 2, 0};
  EXPECT_EQ(a.payload, want);
  Read b = r.Next();
  // The phoneme alone: no points, p0 100 and v0 0, eight bytes.
  const std::vector<uint8_t> alone = {0, 0, 'a', ' ', 100, 0, 0, 0};
  EXPECT_EQ(b.payload, alone);
}

TEST(PlainReader, ElevenPointsMergeIntoTheTenth) {
  std::string line = "SYC_PHO a 100 0";
  // Each triple "10 (100+k) k" adds duration 10 and pitch and second deltas of 1; the eleventh
  // merges into the tenth point, giving (20, 2, 2) with n still 10.
  for (int k = 1; k <= 11; ++k) line += " 10 " + std::to_string(100 + k) + " " + std::to_string(k);
  Reader r(line + "\n");
  Read a = r.Next();
  SycPhoRecord rec;
  ASSERT_TRUE(SycPhoRead(a.item, &rec));
  EXPECT_EQ(rec.n, 10);
  EXPECT_EQ(rec.point[9].duration, 20);
  EXPECT_EQ(rec.point[9].pitch, 2);
  EXPECT_EQ(rec.point[9].second, 2);
}

TEST(PlainReader, RefusedLinesAreReportedAndGiveNoItem) {
  SycVoiceNamesSet({"kal"});
  const std::string nosy = "\tATTENTION      \tnosy line ignored: ... ";
  const std::string att = "\tATTENTION      \t";
  // The SYC_PHO cases fail, in order, on a pitch change of 180, a three-character phoneme, a
  // missing v0, p0 over 1000, a duration of 256 and an incomplete triple.
  const struct {
    const char* in;
    std::string report;
  } cases[] = {
      {"SYC_PHO a 120 80 50 300 82",
       att + "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\ta 120 80 50 300 82\n"},
      {"SYC_PHO abc", att + "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\tabc\n"},
      {"SYC_PHO a 120", att + "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\ta 120\n"},
      {"SYC_PHO a 1200 0", att + "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\ta 1200 0\n"},
      {"SYC_PHO a 100 0 256 100 0",
       att + "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\ta 100 0 256 100 0\n"},
      {"SYC_PHO a 100 0 10 100", att + "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\ta 100 0 10 100\n"},
      {"SYC_TXT no braces", att + "text item  -> SYC_TXT not acceptable, " + nosy + "no braces\n"},
      {"SYC_LNGST word", att + "item textuel -> SYC_LNGST non acceptable, " + nosy + "word\n"},
      {"SYC_LNGST {word:}", att + "item SYC_LNGST -> word non acceptable, " + nosy + "{word:}\n"},
      {"SYC_ALPHA klingon", att + "item code alpha-> klingon non acceptable, " + nosy + "klingon\n"},
      {"SYC_VOX nobody", att + "item param voix -> nobody non acceptable, " + nosy + "nobody\n"},
      {"SYC_SIL 0", att + "incorrect item SYC_SIL , " + nosy + "0\n"},
      {"SYC_SIL", att + "incorrect item SYC_SIL , " + nosy + "\n"},
      {"SYC_SUPSIL -1", att + "incorrect item SYC_SUPSIL , " + nosy + "-1\n"},
      {"SYC_FLUSH -1", att + "incorrect item SYC_FLUSH , " + nosy + "-1\n"},
      {"SYC_PARAM MOD_FOO 3", att + "item SYC_PARAM not acceptable, " + nosy + "MOD_FOO 3\n"},
      {"SYC_PARAM MOD_PITCH", att + "item SYC_PARAM not acceptable, " + nosy + "MOD_PITCH\n"},
      {"SYC_PROMPT", att + " incorrect item SYC_PROMPT, " + nosy + "\n"},
      {"SYC_ALL_ACC_WORD x", att + " incorrect item SYC_ALL_ACC_WORD , " + nosy + "x\n"},
      {"SYC_ALL_GROUP", att + "item SYC_ALL_GROUP incorrect, " + nosy + "\n"},
      {"SYC_PAROLA bob", att + "item SYC_PAROLA -> SYC_PAROLA not acceptable, " + nosy + "bob\n"},
      {"SYC_LANG 4", att + "item SYC_LANG ignored, " + nosy + "4\n"},
      {"SYC_BRA_HLP x", att + "item SYC_BRA_HLP ignored, " + nosy + "x\n"},
      {"SYC_UAC_FAC 1", att + "item SYC_UAC_FAC non acceptable, " + nosy + "1\n"},
      {"SYC_NULL", att + "item SYC_NULL non acceptable, " + nosy + "\n"},
      {"SYC_FIN 2", att + "item SYC_FIN not acceptable, " + nosy + "2\n"},
      {"SYC_SWITCH 1", att + "ignored item SYC_SWITCH , " + nosy + "1\n"},
      {"SYC_BOGUS 1", att + " incorrect code SYC (SYC_BOGUS), " + nosy + "1\n"},
      {"SYC_PURGE", att + " incorrect code SYC (SYC_PURGE), " + nosy + "\n"},
  };
  // Each case is followed by "after", so the next item shows the refused line produced nothing and
  // reading went on. SYC_PHO refusals quote the whole line and add no "nosy" line; the others
  // print the refusal and then rest.
  for (const auto& c : cases) {
    TraceCapture cap;
    Reader r(std::string(c.in) + "\nafter\n");
    Read a = r.Next();
    EXPECT_EQ(a.item.code, SYC_TXT) << c.in;  // the refused line gave nothing
    EXPECT_EQ(std::string(a.payload.begin(), a.payload.end()), "after\n") << c.in;
    EXPECT_EQ(cap.Text(), c.report) << c.in;
  }
  SycVoiceNamesSet({});
}

TEST(PlainReader, UnknownLngstPartIsLeftOut) {
  TraceCapture cap;
  // foo is not a part name and the second word repeats one, so both are traced and dropped while
  // word=a is kept.
  Reader r("SYC_LNGST {foo=1:word=a:word=b:}\n");
  std::vector<std::string> lines = r.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "SYC_LNGST        {word=a:}");
  EXPECT_EQ(cap.Text(),
            "\tATTENTION      \titem SYC_LNGST -> partie foo non acceptable\n"
            "\tATTENTION      \titem SYC_LNGST -> partie word non acceptable\n");
}

TEST(PlainReader, CrLfLinesReadAsLf) {
  // The CR before each LF is dropped, so the text payload is "hi\n" and SYC_SIL reads 20.
  Reader r("hi\r\nSYC_SIL 20\r\n");
  std::vector<std::string> lines = r.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SYC_TXT          {hi}");
  EXPECT_EQ(lines[1], "SYC_SIL          20 ms");
}

TEST(PlainReader, PayloadIsHandedOutInPieces) {
  std::string text = "SYC_TXT {abcdef}\n";
  FILE* f = fmemopen(text.data(), text.size(), "r");
  void* state = SycPlainOpenStream(f);
  SycItem it = kSycPlainMethods.read_item(state);
  // The text item is "abcdef" plus the newline ParseText adds, 7 bytes.
  ASSERT_EQ(it.length, 7);
  char a[4] = {}, b[8] = {};
  EXPECT_EQ(kSycPlainMethods.read_payload(state, 3, a), 3);
  EXPECT_EQ(kSycPlainMethods.read_payload(state, 8, b), 4);  // only what is left
  EXPECT_EQ(kSycPlainMethods.read_payload(state, 8, b), 0);
  EXPECT_EQ(std::string(a, 3) + std::string(b, 4), "abcdef\n");
  kSycPlainMethods.close_input(state);
  std::fclose(f);
}

TEST(PlainMethods, OpenFailuresAreReported) {
  TraceCapture cap;
  // The paths name a missing directory, so fopen fails and each open returns null after one trace
  // line.
  EXPECT_EQ(kSycPlainMethods.open_input("/nonexistent/in.txt"), nullptr);
  EXPECT_EQ(kSycPlainMethods.open_output("/nonexistent/out.txt"), nullptr);
  EXPECT_EQ(cap.Text(),
            "\tPERTE DE CANAL \t-> impossible to open input /nonexistent/in.txt in fopen_nos_in() in :\n"
            "\tPERTE DE CANAL \t-> impossible to open output /nonexistent/out.txt in fopen_nos_out() in :\n");
}

TEST(PlainMethods, WriteThenReadRoundTrip) {
  // Reads four item lines, writes them with write_item, checks the file holds their printed lines,
  // then reads that file's text back and expects the same printed lines.
  std::string path = ::testing::TempDir() + "plain_roundtrip.txt";
  const char* lines[] = {"SYC_SGM          PHR # 3", "SYC_PHO          e  [100,0]  20 [101,0]",
                         "SYC_TXT          {hello world}", "SYC_SIL          40 ms"};
  {
    // The plain line "hello world" comes out as a SYC_TXT line, which reads back as the same item.
    Reader src(std::string("SYC_SGM PHR 3\nSYC_PHO e 100 0 20 101 0\nhello world\nSYC_SIL 40\n"));
    void* out = kSycPlainMethods.open_output(path.c_str());
    ASSERT_NE(out, nullptr);
    for (;;) {
      Read x = src.Next();
      if (x.item.code == SYC_FIN) break;
      EXPECT_EQ(kSycPlainMethods.write_item(out, &x.item), x.item.length);
    }
    kSycPlainMethods.close_output(out);
  }
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string want;
  for (const char* l : lines) want += std::string(l) + "\n";
  EXPECT_EQ(ss.str(), want);
  // The printed lines read back as the same items.
  Reader again(ss.str());
  std::vector<std::string> back = again.Lines();
  ASSERT_EQ(back.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], lines[i]);
  std::remove(path.c_str());
}

}  // namespace
