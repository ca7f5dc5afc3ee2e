/*
 * Tests the speech-dispatcher line reader and the reply writers by feeding whole transcripts and
 * comparing what comes out. Exchange drives a SpeechdReader line by line and writes every reply
 * and every request into one string, so each case checks their order as well as their content. The
 * reader keeps state between lines, such as an open block and the settings, so one reader is
 * reused within a transcript and each case gets a fresh one. Further tests check settings
 * clamping, the per-cent mapping and that an audio event escapes its payload and reads back to the
 * same samples.
 */
#include "client/speechd/speechd_protocol.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Gives each request kind its transcript label; a value not listed in the switch gives "?".
const char* Name(SpeechdRequestKind k) {
  switch (k) {
    case SpeechdRequestKind::kInit: return "INIT";
    case SpeechdRequestKind::kAudio: return "AUDIO";
    case SpeechdRequestKind::kLogLevel: return "LOGLEVEL";
    case SpeechdRequestKind::kSet: return "SET";
    case SpeechdRequestKind::kSpeak: return "SPEAK";
    case SpeechdRequestKind::kChar: return "CHAR";
    case SpeechdRequestKind::kKey: return "KEY";
    case SpeechdRequestKind::kSoundIcon: return "ICON";
    case SpeechdRequestKind::kStop: return "STOP";
    case SpeechdRequestKind::kPause: return "PAUSE";
    case SpeechdRequestKind::kListVoices: return "VOICES";
    case SpeechdRequestKind::kDebugOn: return "DEBUG_ON";
    case SpeechdRequestKind::kDebugOff: return "DEBUG_OFF";
    case SpeechdRequestKind::kQuit: return "QUIT";
  }
  return "?";
}

// Feeds the lines of `input` (LF separated) and writes, in order, each reply
// as "< reply" and each request as "= KIND[text]{key=value...}".
std::string Exchange(SpeechdReader* r, const std::string& input) {
  std::istringstream in(input);
  std::string line, out, reply;
  // std::getline drops the LF but keeps a CR, so CR handling is left to the reader; a last line
  // with no LF is still fed, which EndInsideABody relies on.
  while (std::getline(in, line)) {
    auto req = r->Line(line, &reply);
    // The reply is written before the request, so a block's closing reply comes ahead of the
    // request it completes, e.g. "< 203 OK SETTINGS RECEIVED" before "= SET".
    if (!reply.empty()) out += "< " + reply;
    if (req) {
      out += std::string("= ") + Name(req->kind);
      if (!req->text.empty()) out += "[" + req->text + "]";
      // Values are written in the order the request holds them, e.g.
      // "{audio_output_method=server}".
      for (auto& [k, v] : req->values) out += "{" + k + "=" + v + "}";
      out += "\n";
    }
  }
  return out;
}

// what labels a failing case; input is LF-separated server lines; expected is the Exchange
// transcript.
struct Case {
  const char* what;
  const char* input;
  const char* expected;
};

// Each case also requires the reader to end outside any block, so a case whose body is not closed
// by a lone "." fails at the InBlock check.
TEST(SpeechdReader, Exchanges) {
  const Case cases[] = {
      {"start-up", "INIT\nAUDIO\naudio_output_method=server\n.\nLOGLEVEL\nlog_level=5\n.\nLIST VOICES\n",
       "= INIT\n< 207 OK RECEIVING AUDIO SETTINGS\n= AUDIO{audio_output_method=server}\n"
       "< 207 OK RECEIVING LOGLEVEL SETTINGS\n= LOGLEVEL{log_level=5}\n= VOICES\n"},
      {"a multi-line body keeps its lines, one dot taken from each doubled one",
       "SPEAK\n<speak>One.\n..\n...two\n.x</speak>\n.\n",
       "< 202 OK RECEIVING MESSAGE\n= SPEAK[<speak>One.\n.\n..two\nx</speak>]\n"},
      {"CRs dropped", "SPEAK\r\nHello.\r\n.\r\n", "< 202 OK RECEIVING MESSAGE\n= SPEAK[Hello.]\n"},
      {"an empty body cannot be spoken", "SPEAK\n.\n", "< 202 OK RECEIVING MESSAGE\n< 301 ERROR CANT SPEAK\n"},
      {"a blank body line still counts", "SPEAK\n\n.\n", "< 202 OK RECEIVING MESSAGE\n< 301 ERROR CANT SPEAK\n"},
      {"CHAR, KEY, SOUND_ICON", "CHAR\na\n.\nKEY\nshift_kp-enter\n.\nSOUND_ICON\nmessage\n.\nCHAR\n..\n.\n",
       "< 202 OK RECEIVING MESSAGE\n= CHAR[a]\n< 202 OK RECEIVING MESSAGE\n= KEY[shift_kp-enter]\n"
       "< 202 OK RECEIVING MESSAGE\n= ICON[message]\n< 202 OK RECEIVING MESSAGE\n= CHAR[.]\n"},
      {"a key of two lines is refused", "KEY\na\nb\n.\n",
       "< 202 OK RECEIVING MESSAGE\n< 305 DATA MORE THAN ONE LINE\n"},
      {"commands inside a body are text", "SPEAK\nSTOP\nQUIT\n.\n",
       "< 202 OK RECEIVING MESSAGE\n= SPEAK[STOP\nQUIT]\n"},
      {"STOP and PAUSE get no reply", "STOP\nPAUSE\n", "= STOP\n= PAUSE\n"},
      {"debug", "DEBUG ON /tmp/x.log \nDEBUG OFF\n", "= DEBUG_ON[/tmp/x.log]\n= DEBUG_OFF\n"},
      {"unknown commands", "HELLO\n\nspeak\nQUIT\n",
       "< 300 ERR UNKNOWN COMMAND\n< 300 ERR UNKNOWN COMMAND\n< 300 ERR UNKNOWN COMMAND\n= QUIT\n"},
      {"a SET line without = is bad syntax, and the reader goes back to commands",
       "SET\nrate=10\nrate 20\n.\nSTOP\n",
       "< 203 OK RECEIVING SETTINGS\n< 302 ERROR BAD SYNTAX\n= STOP\n"},
  };
  for (const Case& c : cases) {
    // A fresh reader per case, so no settings or open block carry over from the previous
    // transcript.
    SpeechdReader r;
    EXPECT_EQ(Exchange(&r, c.input), c.expected) << c.what;
    EXPECT_FALSE(r.InBlock()) << c.what;
  }
}

TEST(SpeechdReader, SettingsBlock) {
  SpeechdReader r;
  // rate=250 is above 100 and becomes 100; a volume far beyond any integer's range still becomes
  // -100 rather than refusing the block; an unknown key is accepted, since the block ends with
  // "203 OK SETTINGS RECEIVED".
  EXPECT_EQ(Exchange(&r, "SET\npitch=-20\npitch_range=0\nrate=250\nvolume=-1000000000000000000000\n"
                         "punctuation_mode=most\nspelling_mode=on\ncap_let_recogn=spell\nvoice=female2\n"
                         "language=en-US\nsynthesis_voice=Kal16\nnew_key_of_a_later_server=1\n.\n"),
            "< 203 OK RECEIVING SETTINGS\n< 203 OK SETTINGS RECEIVED\n= SET\n");
  const SpeechdSettings& s = r.settings();
  EXPECT_EQ(s.pitch, -20);
  EXPECT_EQ(s.rate, 100);     // clamped
  EXPECT_EQ(s.volume, -100);  // clamped, however large
  EXPECT_EQ(s.punctuation, "most");
  EXPECT_TRUE(s.spelling);
  EXPECT_EQ(s.capitals, "spell");
  EXPECT_EQ(s.voice_type, "female2");
  EXPECT_EQ(s.language, "en-US");
  EXPECT_EQ(s.synthesis_voice, "Kal16");

  // The next block: bad values keep the old ones, NULL empties a name.
  Exchange(&r, "SET\nrate=fast\npunctuation_mode=loud\nspelling_mode=off\nsynthesis_voice=NULL\nlanguage=NULL\n.\n");
  // rate=fast is not a number and punctuation_mode=loud is not a known mode, so both keep their
  // old values while spelling_mode=off in the same block still applies.
  EXPECT_EQ(r.settings().rate, 100);
  EXPECT_EQ(r.settings().punctuation, "most");
  EXPECT_FALSE(r.settings().spelling);
  EXPECT_EQ(r.settings().synthesis_voice, "");
  EXPECT_EQ(r.settings().language, "");

  // A refused block changes nothing.
  Exchange(&r, "SET\nrate=-5\nbroken\n.\n");
  // The line "broken" has no '=', so the whole block is refused: rate=-5, read before it, does not
  // take effect and rate stays 100.
  EXPECT_EQ(r.settings().rate, 100);
}

TEST(SpeechdSettings, PerCent) {
  // Within the engine's ranges (rate 20..500, pitch 50..200, volume
  // 0..200), the voice's own at 0 (volume at 100), rising.
  const struct {
    // Traced rows: -100 gives the bottom of each range (33, 50, 0), 0 gives 100, 100 and 50, +100
    // gives the top (300, 200, 100), and 1000 gives the same as 100; rate does not rise linearly,
    // -50 giving 58 and 50 giving 173.
    int v, rate, pitch, volume;
  } rows[] = {{-100, 33, 50, 0}, {-50, 58, 71, 25}, {0, 100, 100, 50}, {50, 173, 141, 75}, {100, 300, 200, 100},
              {1000, 300, 200, 100}};
  for (const auto& r : rows) {
    EXPECT_EQ(SpeechdRatePercent(r.v), r.rate) << r.v;
    EXPECT_EQ(SpeechdPitchPercent(r.v), r.pitch) << r.v;
    EXPECT_EQ(SpeechdVolumePercent(r.v), r.volume) << r.v;
  }
}

TEST(SpeechdReader, EndInsideABody) {
  SpeechdReader r;
  // The input ends inside a SPEAK body with no closing ".", so no request is produced and the
  // reader stays in its block.
  Exchange(&r, "SPEAK\nHello");
  EXPECT_TRUE(r.InBlock());
}

TEST(SpeechdWriter, Messages) {
  // Every line but the last carries the code and '-', the last the code, a space and the closing
  // text.
  EXPECT_EQ(SpeechdMessage(200, {"Kal16\ten-US\tnone", "Ked16\ten-US\tnone"}, "OK VOICE LIST SENT"),
            "200-Kal16\ten-US\tnone\n200-Ked16\ten-US\tnone\n200 OK VOICE LIST SENT\n");
  // A line feed in a mark's name cannot start a line of its own.
  EXPECT_EQ(SpeechdIndexMark("a\nb\rc"), "700-a b c\n700 INDEX MARK\n");
}

// The samples also include -1 and -32768, so sign handling of both bytes is exercised besides the
// escaping.
TEST(SpeechdWriter, AudioEscapesLineFeedsAndEscapes) {
  // 0x0A and 0x7D in both bytes of a sample, and samples without them.
  const std::vector<int16_t> samples = {0x0A0A, 0x7D7D, 0x0A7D, -1, 0, 0x2A5D, 1234, -32768};
  const std::string ev = SpeechdAudio(samples, 16000);
  EXPECT_TRUE(ev.starts_with("705-bits=16\n705-num_channels=1\n705-sample_rate=16000\n705-num_samples=8\n"));
  EXPECT_TRUE(ev.ends_with("\n705 AUDIO\n"));
  // The payload begins after the "705-AUDIO" line and its NUL byte; the string_view is built with
  // length 10 so the NUL is part of the search, which a plain literal would cut off.
  const size_t data = ev.find(std::string_view("705-AUDIO\0", 10)) + 10;
  // The payload ends before the closing "705 AUDIO" line, so it holds only the escaped sample
  // bytes.
  const std::string_view payload(ev.data() + data, ev.size() - data - std::string_view("\n705 AUDIO\n").size());
  // No LF may remain in the payload, or a line-based reader would split the event.
  EXPECT_EQ(payload.find('\n'), std::string_view::npos);
  EXPECT_EQ(payload.substr(0, 8), std::string_view("\x7D\x2A\x7D\x2A\x7D\x5D\x7D\x5D", 8));
  std::vector<int16_t> back;
  int rate = 0;
  // ASSERT stops the test here, so the comparisons below never read an unfilled vector.
  ASSERT_TRUE(SpeechdReadAudio(ev, &back, &rate));
  EXPECT_EQ(back, samples);
  EXPECT_EQ(rate, 16000);
  // A byte lost from the payload is caught by the sample count.
  std::string broken = ev;
  // One byte removed from inside the payload must make reading fail rather than return shifted
  // samples.
  broken.erase(data + 20, 1);
  EXPECT_FALSE(SpeechdReadAudio(broken, &back, &rate));
}

}  // namespace
