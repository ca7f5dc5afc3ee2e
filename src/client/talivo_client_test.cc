#include "client/talivo_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mirsrv/mirsrv.h"
#include "mirsrv/protocol.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {

const std::string kBin = TALIVO_BINARY_DIR "/bin";
const std::string kData = TALIVO_BINARY_DIR "/data";

// Settings for a server on the test chain (text, predoc, waveout), with a
// short ping.
std::string Settings(bool real_time, bool whole_chain = false) {
  const std::string path = testing::TempDir() + "/talivo_client_" + std::to_string(getpid()) + ".reg";
  std::ofstream f(path);
  const std::string channel = whole_chain ? kData + "/canaux16.dsc" : TALIVO_SOURCE_DIR "/tests/server/chain.dsc";
  f << "[Mirdal]\nDefVoice = Kal16\n[Kal16]\nData = " << kData << "\nCustomCmdLine = /c " << channel
    << " /v " << kData << "/voix16.dsc /r " << kData << "/rsrc.dsc /e null /m\n"
    << "[SpeechParam]\nDicoFreq = 16\n[Server Configuration]\nPingMs = 1000\n[WAVEOUT]\nRealTime = "
    << (real_time ? 1 : 0) << "\n";
  return path;
}

struct Session {
  TalivoClient c;
  // through_fd: the settings reach the server only as a memory file's
  // descriptor (the path given beside it does not exist).
  explicit Session(bool real_time = false, bool whole_chain = false, bool through_fd = false) {
    TalivoStartOptions o;
    o.server_path = kBin + "/mirsrv";
    o.settings_path = Settings(real_time, whole_chain);
    if (through_fd) {
      std::ifstream in(o.settings_path);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      settings_fd = memfd_create("settings", MFD_CLOEXEC);
      if (settings_fd < 0 || write(settings_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
      o.settings_fd = settings_fd;
      o.settings_path = "/nonexistent/talivo.reg";
    }
    opened = TalivoOpen(&c, o) && TalivoStartEngine(&c, "");
  }
  ~Session() {
    TalivoClose(&c);
    if (settings_fd >= 0) close(settings_fd);
  }
  int32_t Call(int code, int32_t value = 0) {
    int32_t r = -100;
    EXPECT_TRUE(TalivoCall(&c, code, value, &r)) << c.error;
    return r;
  }
  bool Speak(const std::string& text) {
    int32_t r = 0;
    return TalivoSpeak(&c, text, &r) && r == 1;
  }
  bool WaitAudioEnd(int n = 1) {
    return TalivoWaitFor(&c, [&] { return c.audio_ends >= n; }, 20000);
  }
  bool Saw(uint32_t msg, int64_t w, int64_t l) {
    return TalivoWaitFor(&c, [&] {
      for (const TalivoMessage& m : c.log)
        if (m.msg == msg && m.w == w && m.l == l) return true;
      return false;
    }, 10000);
  }
  bool opened = false;
  int settings_fd = -1;
};

TEST(Protocol, SpeakWithBookmarksAtTheirAudioPositions) {
  Session s;
  ASSERT_TRUE(s.opened) << s.c.error;
  ASSERT_TRUE(s.Speak("One \\notif{5} two \\pause{500} three \\notif{6} \\pause{250} four."));
  ASSERT_TRUE(s.WaitAudioEnd());
  EXPECT_EQ(s.c.audio.size(), 24000u);  // 750 ms at 16 kHz
  ASSERT_EQ(s.c.events.size(), 2u);
  EXPECT_EQ(s.c.events[0].value, 5);
  EXPECT_EQ(s.c.events[0].byte_pos, 0u);
  EXPECT_EQ(s.c.events[1].value, 6);
  EXPECT_EQ(s.c.events[1].byte_pos, 16000u);
  // Idle once the engine has found nothing more to do.
  EXPECT_TRUE(TalivoWaitFor(&s.c, [&] { return s.Call(18) == 2; }, 10000));
  // A second text gets its own end of audio, its positions from 0.
  ASSERT_TRUE(s.Speak("\\pause{100}\\notif{9}"));
  ASSERT_TRUE(s.WaitAudioEnd(2));
  EXPECT_EQ(s.c.events.back().byte_pos, 3200u);
  EXPECT_EQ(s.c.events.back().text_start, 24000u);  // the first text's audio
  EXPECT_EQ(s.c.events[0].text_start, 0u);
}

TEST(Protocol, SettingsThroughADescriptorServeTheWholeRun) {
  Session s(false, false, true);
  ASSERT_TRUE(s.opened) << s.c.error;
  ASSERT_TRUE(s.Speak("\\pause{300}"));
  ASSERT_TRUE(s.WaitAudioEnd());
  EXPECT_EQ(s.c.audio.size(), 9600u);  // 300 ms at 16 kHz: the voice of the settings
}

TEST(Protocol, RatePitchGainAreStoredAndNotified) {
  Session s;
  ASSERT_TRUE(s.opened) << s.c.error;
  EXPECT_EQ(s.Call(4), 100);
  EXPECT_EQ(s.Call(5, 150), 1);
  EXPECT_NEAR(s.Call(4), 150, 1);  // the rate the regulator took, in whole numbers
  EXPECT_EQ(s.Call(7, 120), 1);
  EXPECT_EQ(s.Call(6), 120);
  EXPECT_EQ(s.Call(9, 50), 1);
  EXPECT_EQ(s.Call(8), 50);
  // The gain reaches the audio output as a volume.
  ASSERT_TRUE(TalivoWaitFor(&s.c, [&] { return s.c.volume == 50; }, 10000));
}

// With the whole chain the regulator takes the rate and the pitch: the
// engine notifies the rate with message 1130 (wParam 2, the rate it took);
// an absolute pitch is notified as MIRDAL_NOTIF (kind 18, the pitch).
TEST(Protocol, RateAndPitchTakenByTheChainAreNotified) {
  Session s(false, true);
  ASSERT_TRUE(s.opened) << s.c.error;
  auto notified = [&](uint32_t msg, int64_t kind) {
    return TalivoWaitFor(&s.c, [&] {
      for (const TalivoMessage& m : s.c.log)
        if (m.msg == msg && m.w == kind) return true;
      return false;
    }, 10000);
  };
  auto log = [&] {
    std::string out;
    for (const TalivoMessage& m : s.c.log)
      out += std::to_string(m.msg) + "(" + std::to_string(m.w) + "," + std::to_string(m.l) + ") ";
    return out;
  };
  EXPECT_EQ(s.Call(5, 150), 1);
  EXPECT_TRUE(notified(1130, 2)) << log();
  EXPECT_NEAR(s.Call(4), 150, 1);  // the rate the regulator took, in whole numbers
  EXPECT_EQ(s.Call(7, 120), 1);
  EXPECT_TRUE(notified(MIRSRV_MSG_NOTIF, 18)) << log();
  // The gain once the audio output took it (parameter 12): what a client
  // waits for before its text, as for the pitch.
  EXPECT_EQ(s.Call(9, 50), 1);
  EXPECT_TRUE(notified(MIRSRV_MSG_NOTIF, 12)) << log();
  EXPECT_EQ(s.c.volume, 50);
}

// The volume scales the samples; where it would push one past full scale it
// is lowered to what keeps that sample in, so that nothing clips and the
// samples keep their proportions.
TEST(TalivoScale, ALargeVolumeIsLoweredWhereItWouldClip) {
  const struct {
    int volume;
    std::vector<int16_t> in, out;
    int after;
  } cases[] = {
      {50, {1000, -1000, 20000}, {500, -500, 10000}, 50},
      {0, {1000, -32768}, {0, 0}, 0},
      {200, {1000, 16000, -2000}, {2000, 32000, -4000}, 200},
      {200, {1000, 20000, 1000, -20000}, {2000, 32600, 1630, -32600}, 163},
      {200, {-32768, 100}, {-32768, 100}, 100},
      {200, {32767, -32768}, {32767, -32768}, 100},
  };
  for (const auto& c : cases) {
    std::vector<int16_t> samples = c.in;
    int volume = c.volume;
    TalivoScaleSamples(reinterpret_cast<uint8_t*>(samples.data()), samples.size() * 2, &volume);
    EXPECT_EQ(samples, c.out) << c.volume;
    EXPECT_EQ(volume, c.after) << c.volume;
  }
}

TEST(Protocol, PauseHoldsTheAudioUntilResume) {
  Session s;
  ASSERT_TRUE(s.opened) << s.c.error;
  s.c.audio_taken = 0;
  ASSERT_TRUE(s.Speak("\\pause{300}"));
  EXPECT_EQ(s.Call(10), 1);
  TalivoWaitFor(&s.c, [] { return false; }, 500);  // the master takes the pause
  s.c.audio_taken = 0x10000;
  TalivoWaitFor(&s.c, [] { return false; }, 500);
  EXPECT_TRUE(s.c.audio.empty());
  EXPECT_EQ(s.Call(11), 1);
  ASSERT_TRUE(s.WaitAudioEnd());
  EXPECT_EQ(s.c.audio.size(), 9600u);
}

TEST(Protocol, InterruptDropsTheTextAndAnswers1159) {
  Session s;
  ASSERT_TRUE(s.opened) << s.c.error;
  s.c.audio_taken = 0;  // the client is full: the audio stays in the server
  ASSERT_TRUE(s.Speak("\\pause{20000} never heard"));
  TalivoWaitFor(&s.c, [] { return false; }, 300);
  EXPECT_EQ(s.Call(12), 1);
  EXPECT_TRUE(s.Saw(1159, 1, 1));
  s.c.audio_taken = 0x10000;
  ASSERT_TRUE(s.Speak("\\pause{100}"));
  ASSERT_TRUE(s.WaitAudioEnd());
  EXPECT_LT(s.c.audio.size(), 20000u * 32);
}

// Paced to real time: the audio is never more than 4 s (and one block of the
// client's 64 KiB) ahead of the clock; a pause holds it and a resume lets it
// go again, and an interrupt stops it, each within a block.
TEST(Protocol, PacedAudioStaysNearRealTimeAndStopsWithinABlock) {
  Session s(true);
  ASSERT_TRUE(s.opened) << s.c.error;
  const int64_t t0 = PlatNowMs();
  ASSERT_TRUE(s.Speak("\\pause{60000}"));
  TalivoWaitFor(&s.c, [] { return false; }, 1500);
  const double ahead_ms = static_cast<double>(s.c.audio.size()) / 32 - static_cast<double>(PlatNowMs() - t0);
  EXPECT_GT(s.c.audio.size(), 0u);
  EXPECT_LE(ahead_ms, 4000 + 65536 / 32 + 100);
  EXPECT_EQ(s.Call(10), 1);
  TalivoWaitFor(&s.c, [] { return false; }, 300);  // the master takes the pause
  const size_t at_pause = s.c.audio.size();
  TalivoWaitFor(&s.c, [] { return false; }, 3000);
  EXPECT_LE(s.c.audio.size() - at_pause, 65536u);
  const size_t paused = s.c.audio.size();
  EXPECT_EQ(s.Call(11), 1);
  EXPECT_TRUE(TalivoWaitFor(&s.c, [&] { return s.c.audio.size() > paused + 65536; }, 5000));
  EXPECT_EQ(s.Call(12), 1);
  EXPECT_TRUE(s.Saw(1159, 1, 1));
  const size_t at_interrupt = s.c.audio.size();
  TalivoWaitFor(&s.c, [] { return false; }, 500);
  EXPECT_LE(s.c.audio.size() - at_interrupt, 65536u);
}

TEST(Protocol, StopEndsTheEngineAndCloseTheServer) {
  Session s;
  ASSERT_TRUE(s.opened) << s.c.error;
  PlatChannelPost(&s.c.thread_ch, MIRSRV_MSG_CALL_REPLY, 1, 0);
  ASSERT_TRUE(TalivoWaitFor(&s.c, [&] { return s.c.engine_state == 1; }, 10000));
  EXPECT_EQ(s.Call(18), 1);  // the kernel no longer runs
  EXPECT_EQ(TalivoClose(&s.c), 0);
}

TEST(Protocol, AServerKilledMidSpeechIsAnErrorNotAHang) {
  Session s;
  ASSERT_TRUE(s.opened) << s.c.error;
  s.c.audio_taken = 0;
  ASSERT_TRUE(s.Speak("\\pause{20000}"));
  kill(s.c.server, SIGKILL);
  const int64_t t0 = PlatNowMs();
  EXPECT_FALSE(s.WaitAudioEnd());
  EXPECT_TRUE(s.c.server_gone);
  EXPECT_LT(PlatNowMs() - t0, 15000);
  int32_t r;
  EXPECT_FALSE(TalivoCall(&s.c, 18, 0, &r));
}

TEST(Protocol, AClientKilledMidSpeechEndsTheServer) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    Session s;
    s.c.audio_taken = 0;
    if (!s.opened || !s.Speak("\\pause{20000}")) _exit(1);
    const pid_t server = s.c.server;
    if (write(fds[1], &server, sizeof server) != sizeof server) _exit(1);
    pause();
    _exit(0);
  }
  close(fds[1]);
  pid_t server = 0;
  ASSERT_EQ(read(fds[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  close(fds[0]);
  PlatProcess p;
  ASSERT_EQ(PlatProcessOpen(&p, server), 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const int64_t deadline = PlatNowMs() + 15000;
  while (PlatProcessIsRunning(p) && PlatNowMs() < deadline) PlatSleepMs(20);
  EXPECT_FALSE(PlatProcessIsRunning(p));
}

// The message handler alone, with the operations and the posts recorded.
struct Recorded {
  static inline std::vector<TalivoMessage> posts;
  static inline std::vector<int> calls;
  static void Post(MirsrvServer*, uint32_t msg, int64_t w, int64_t l) { posts.push_back({msg, w, l}); }
  static int32_t Call(int code, const MirdalArgs&) {
    calls.push_back(code);
    return 7;
  }
};

TEST(Handler, SecondClientRefusedAndTwoStepStart) {
  Recorded::posts.clear();
  Recorded::calls.clear();
  MirsrvServer s;
  s.post = Recorded::Post;
  s.call = Recorded::Call;
  PlatMessage call;
  call.number = MIRSRV_MSG_CALL;
  call.wparam = 4;
  MirsrvHandle(&s, &call);  // no record yet: refused
  EXPECT_TRUE(Recorded::calls.empty());

  PlatMapping shm;
  ASSERT_EQ(PlatMappingCreate(&shm, "test", 4096), 0);
  auto connect = [&](int64_t thread) {
    PlatMessage m;
    m.number = MIRSRV_MSG_CONNECT;
    m.lparam = thread;
    m.fd = dup(shm.fd);
    MirsrvHandle(&s, &m);
  };
  connect(11);
  connect(12);
  ASSERT_EQ(Recorded::posts.size(), 2u);
  EXPECT_EQ(Recorded::posts[0].l, 1);
  EXPECT_EQ(Recorded::posts[1].l, -1);  // another thread while connected

  call.number = MIRSRV_MSG_CALL;
  call.wparam = 0;  // start with 1283: reposted as 1284
  MirsrvHandle(&s, &call);
  EXPECT_TRUE(Recorded::calls.empty());
  ASSERT_EQ(s.self_posted.size(), 1u);
  PlatMessage again = std::move(s.self_posted.front());
  s.self_posted.pop_front();
  EXPECT_EQ(again.number, MIRSRV_MSG_CALL_REPLY);
  MirsrvHandle(&s, &again);
  EXPECT_EQ(Recorded::calls, std::vector<int>{0});
  EXPECT_EQ(Recorded::posts.size(), 2u);  // the start is not answered

  call.number = MIRSRV_MSG_CALL_REPLY;
  call.wparam = 4;
  MirsrvHandle(&s, &call);
  EXPECT_EQ(Recorded::posts.back().msg, MIRSRV_MSG_REPLY);
  EXPECT_EQ(Recorded::posts.back().w, 4);
  EXPECT_EQ(Recorded::posts.back().l, 7);
  uint32_t result;
  std::memcpy(&result, static_cast<uint8_t*>(shm.base) + MIRSRV_REC_RESULT, 4);
  EXPECT_EQ(result, 7u);

  PlatMessage reg;
  reg.number = MIRSRV_MSG_REGISTER;
  reg.lparam = 999999999;  // no such process: the server ends with 2
  MirsrvHandle(&s, &reg);
  EXPECT_EQ(s.exit_code, 2);
}


}  // namespace
