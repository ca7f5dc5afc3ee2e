/*
 * Tests the waveout module through a Harness that writes a settings file, installs a recording
 * TestClient and links the task between a producer and a consumer before calling the module's
 * init. Items are fed with Item, Put, Signal and Sync, and Run then steps the task until it has
 * taken its input. Each check looks at what TestClient recorded: audio record sizes, event and
 * phoneme records, and message counts. Other tests drive the AudioOut, Interrupt and the pacing
 * clock directly. Every test builds its own Harness, so settings and client never carry over
 * between tests.
 */
#include "modules/waveout/waveout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/stream.h"
#include "kernel/task.h"
#include "modules/waveout/pacing.h"
#include "server/state/engine_state.h"

namespace {

struct Record {
  // Messages are told apart from copy-data records by a code of 0; Count counts only those.
  uint32_t code;  // copy-data code, or 0 for a message
  uint32_t msg;
  int64_t w, l;
  std::vector<uint8_t> data;
  // posted is set by Post and PostCopy, so a test can tell posted events from audio that waited
  // for a reply.
  bool posted = false;  // no reply waited for
};

// A client window that records what it gets and takes up to `want` bytes.
struct TestClient {
  std::vector<Record> got;
  // A state of 0 makes the client take nothing, which keeps audio in the ring.
  int state = kWaveoutStateTakes;
  int64_t want = 0x10000;
  static bool Send(void* ctx, uint32_t msg, int64_t w, int64_t l, int64_t* reply) {
    auto* c = static_cast<TestClient*>(ctx);
    c->got.push_back({0, msg, w, l, {}});
    *reply = msg == WAVEOUT_MSG_QUERY ? (int64_t{c->state} << 24) | c->want : c->state;
    return true;
  }
  static bool Copy(void* ctx, uint32_t code, const void* data, size_t size, int64_t* reply) {
    auto* c = static_cast<TestClient*>(ctx);
    const auto* p = static_cast<const uint8_t*>(data);
    c->got.push_back({code, 0, 0, 0, std::vector<uint8_t>(p, p + size)});
    *reply = 1;
    return true;
  }
  static bool Post(void* ctx, uint32_t msg, int64_t w, int64_t l) {
    static_cast<TestClient*>(ctx)->got.push_back({0, msg, w, l, {}, true});
    return true;
  }
  static bool PostCopy(void* ctx, uint32_t code, const void* data, size_t size) {
    int64_t reply;
    Copy(ctx, code, data, size, &reply);
    // PostCopy reuses Copy's record and then marks it as posted.
    static_cast<TestClient*>(ctx)->got.back().posted = true;
    return true;
  }
  std::vector<size_t> AudioSizes() const {
    std::vector<size_t> out;
    for (const Record& r : got)
      if (r.code == WAVEOUT_REC_AUDIO) out.push_back(r.data.size());
    return out;
  }
  int Count(uint32_t msg) const {
    int n = 0;
    for (const Record& r : got) n += r.code == 0 && r.msg == msg;
    return n;
  }
  std::vector<Record> Records(uint32_t code) const {
    std::vector<Record> out;
    for (const Record& r : got)
      if (r.code == code) out.push_back(r);
    return out;
  }
};

// A waveout task between a producer task and a consumer, with its settings
// from a file of the test.
class Harness {
 public:
  explicit Harness(const std::string& settings, std::vector<std::string> options = {"/n", "16"}) {
    // The file name includes the pid, so test processes running side by side do not share a
    // settings file.
    path_ = testing::TempDir() + "/waveout_test_" + std::to_string(getpid()) + ".reg";
    FILE* f = std::fopen(path_.c_str(), "w");
    // Every file starts with RealTime = 0 under [WAVEOUT], and the test's own settings are added
    // after it.
    std::fputs(("[WAVEOUT]\nRealTime = 0\n" + settings).c_str(), f);
    std::fclose(f);
    MirdalEngineGet()->settings_path = path_;
    WaveoutClient c;
    c.ctx = &client;
    c.send = TestClient::Send;
    c.copy_data = TestClient::Copy;
    c.post = TestClient::Post;
    c.post_copy = TestClient::PostCopy;
    // The client is set before init, so the module takes it instead of the dropping fallback.
    WaveoutSetClient(c);
    module_ = WaveoutModuleEntry();
    SykLinkBuffer(&in_, &wo_);
    SykLinkBuffer(&wo_, &out_);
    std::vector<std::string> args = {"waveout"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // init_ok_ records whether close must run later; a refused init leaves nothing to close.
    init_ok_ = module_.init(&wo_, nullptr, static_cast<int>(argv.size()), argv.data(), nullptr) != 0;
  }
  ~Harness() {
    if (init_ok_) module_.close(&wo_);
    for (SycTask* t : {&in_, &wo_, &out_}) {
      SykCloseOut(t);
      SykCloseIn(t);
      SycClose(t);
    }
    MirdalEngineGet()->settings_path.clear();
    // Resetting to an empty client keeps the next Harness from inheriting this one's pointer to a
    // destroyed TestClient.
    WaveoutSetClient(WaveoutClient{});
    std::remove(path_.c_str());
  }
  bool init_ok() const { return init_ok_; }
  void CloseTask() {
    // Clearing init_ok_ keeps the destructor from closing the task a second time.
    if (init_ok_) module_.close(&wo_);
    init_ok_ = false;
  }
  WaveoutData& data() { return *static_cast<WaveoutData*>(SycOwnData(&wo_)); }
  SycTask* task() { return &wo_; }

  void Item(SycItem it) { SycPut(&in_, &it); }
  void Put(uint16_t code, const void* p, int n) { SycPutData(&in_, code, p, n); }
  void Signal(int bytes, uint8_t fill = 7) {
    std::vector<uint8_t> s(static_cast<size_t>(bytes), fill);
    Put(SYC_SIG, s.data(), bytes);
  }
  void Sync(const char* pho, uint16_t samples, int16_t c0, int16_t c1) {
    SycPhoSync p{};
    std::memcpy(p.phoneme, pho, 2);
    p.samples = static_cast<int16_t>(samples);
    p.code[0] = c0;
    p.code[1] = c1;
    // The pair values 11, 12, 21 and 22 appear again in the phoneme records checked by
    // TwoCodesSplitTheSamples.
    p.pair[0][0] = 11;
    p.pair[0][1] = 12;
    p.pair[1][0] = 21;
    p.pair[1][1] = 22;
    Put(SYC_PHO_SYNC, &p, sizeof p);
  }
  // Runs the task until it has taken its input.
  void Run() {
    // The loop is capped at 1000 rounds so that a hold which never ends fails the test instead of
    // hanging it.
    for (int round = 0; round < 1000; ++round) {
      wo_.steps = 0;
      wo_.mode = 1;
      module_.go(&wo_);
      // Run stops only when the input is empty and nothing is held, so held silences and flushes
      // finish first.
      if (wo_.input_empty && !data().holding) break;
      if (wo_.status != 0) break;
    }
  }

  TestClient client;

 private:
  std::string path_;
  SycModule module_{};
  SycTask in_, wo_, out_;
  bool init_ok_ = false;
};

TEST(WaveoutRate, OptionInHertzOrKilohertz) {
  const struct {
    const char* text;
    int rate;
  } cases[] = {{"16", 16000}, {"8", 8000}, {"1", 1000 * 1 + 0}, {"22050", 22050}, {"50", 0},
               {"1000", 0},   {"1001", 1001}, {"49999", 49999}, {"50000", 0}, {"x", 0}};
  for (const auto& c : cases) {
    // 1 kHz is 1000 Hz, which lies outside 1001..49999.
    const int expected = c.rate == 1000 ? 0 : c.rate;
    EXPECT_EQ(WaveoutRateOption(c.text), expected) << c.text;
  }
}

TEST(WaveoutInit, RefusedRateFailsTheInit) {
  // 50 is read as 50 Hz, which is out of range, so the init fails.
  Harness h("", {"/n", "50"});
  EXPECT_FALSE(h.init_ok());
}

TEST(WaveoutSilence, LongSilenceGoesInSteps) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  // At the default 16 kHz, 1200 ms goes as 500, 500 and 200 ms, which is 16000, 16000 and 6400
  // bytes at 32000 bytes per second.
  h.Item(SycImmediate(SYC_SIL, 1200));
  h.Item(SycImmediate(SYC_FLUSH, 0));
  h.Run();
  // 16 kHz: 500 ms = 16000 bytes; silences announce themselves.
  EXPECT_EQ(h.client.AudioSizes(), (std::vector<size_t>{16000, 16000, 6400}));
  EXPECT_EQ(h.client.Count(WAVEOUT_MSG_AUDIO_END), 1);
  for (const Record& r : h.client.Records(WAVEOUT_REC_AUDIO))
    for (uint8_t b : r.data) ASSERT_EQ(b, 0);
}

TEST(WaveoutSilence, ShortSilenceIsAtLeastFourBytes) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  AudioOut* a = h.data().out;
  // Zero ms still gives 4 bytes. One ms gives 32 bytes at 32000 bytes per second and 22 bytes at
  // 22050.
  EXPECT_EQ(AudioOutSilenceBytes(a, 0), 4u);
  EXPECT_EQ(AudioOutSilenceBytes(a, 1), 32u);
  a->bytes_per_second = 2 * 11025;
  EXPECT_EQ(AudioOutSilenceBytes(a, 1), 22u);
  a->bytes_per_second = 2 * 8500;
  EXPECT_EQ(AudioOutSilenceBytes(a, 1), 18u);  // 17 bytes rounded up to a whole sample
}

TEST(WaveoutEvents, BookmarkAndNotification) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  h.Item(SycImmediate(SYC_SIL, 100));
  const char wp[] = "WP:17";
  h.Put(SYC_NOTIF, wp, 5);
  // The text notification parses to kind 2 with 17, at byte position 3200 after the 100 ms
  // silence. The immediate notification gives kind 0 with 42.
  h.Item(SycImmediate(SYC_NOTIF, 42));
  h.Item(SycImmediate(SYC_FLUSH, 0));
  h.Run();
  const auto ev = h.client.Records(WAVEOUT_REC_EVENT);
  ASSERT_EQ(ev.size(), 2u);
  int32_t f[3];
  std::memcpy(f, ev[0].data.data(), 12);
  EXPECT_EQ(f[0], 2);
  EXPECT_EQ(f[1], 17);
  EXPECT_EQ(f[2], 3200);  // after 100 ms of audio
  std::memcpy(f, ev[1].data.data(), 12);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 42);
}

TEST(WaveoutEvents, WithoutExtendedEventsAMessage) {
  // With BookmarkExt = 0, a notification reaches the client as a message whose w is 0 and l is the
  // value, while the phoneme record is still sent.
  Harness h("[Server Configuration]\nBookmarkExt = 0\n");
  ASSERT_TRUE(h.init_ok());
  h.Item(SycImmediate(SYC_NOTIF, 9));
  h.Sync("aa", 100, 1, 0);
  h.Run();
  ASSERT_EQ(h.client.Count(WAVEOUT_MSG_EVENT), 1);
  // got[0] is the first thing the client received, the notification message.
  EXPECT_EQ(h.client.got[0].w, 0);
  EXPECT_EQ(h.client.got[0].l, 9);
  EXPECT_EQ(h.client.Records(WAVEOUT_REC_PHO_SYNC).size(), 1u);
}

TEST(WaveoutPhonemes, AudioWaitsForItsPhonemeEvent) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  h.Signal(3200);
  // 800 samples announce 1600 of the 3200 bytes, so only 1600 go before the flush.
  h.Sync("aa", 800, 5, 0);  // announces 1600 bytes
  h.Run();
  EXPECT_EQ(h.client.AudioSizes(), (std::vector<size_t>{1600}));
  EXPECT_EQ(h.client.Count(WAVEOUT_MSG_AUDIO_END), 0);
  h.Item(SycImmediate(SYC_FLUSH, 0));
  h.Run();
  // The flush releases the unannounced 1600 bytes and ends the audio.
  EXPECT_EQ(h.client.AudioSizes(), (std::vector<size_t>{1600, 1600}));
  EXPECT_EQ(h.client.Count(WAVEOUT_MSG_AUDIO_END), 1);
  // The next text counts from 0 again.
  EXPECT_EQ(h.data().out->pushed, 0u);
}

TEST(WaveoutPhonemes, TwoCodesSplitTheSamples) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  // The 101 samples with two codes make two records, the first with 50 samples and the second with
  // no name at byte 100. "cd" follows at 202, which is 101 samples of 2 bytes.
  h.Sync("ab", 101, 3, 4);
  h.Sync("cd", 10, 6, 0);
  h.Run();
  const auto rec = h.client.Records(WAVEOUT_REC_PHONEME);
  ASSERT_EQ(rec.size(), 3u);
  struct Want {
    char c0, c1;
    int16_t samples, code;
    int32_t v0, v1, pos;
  } want[] = {{'a', 'b', 50, 3, 11, 12, 0}, {0, 0, 0, 4, 21, 22, 100}, {'c', 'd', 10, 6, 11, 12, 202}};
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t* p = rec[i].data.data();
    ASSERT_EQ(rec[i].data.size(), 28u);
    EXPECT_EQ(static_cast<char>(p[0]), want[i].c0) << i;
    EXPECT_EQ(static_cast<char>(p[1]), want[i].c1) << i;
    EXPECT_EQ(SycGet16(p, 2), want[i].samples) << i;
    EXPECT_EQ(SycGet16(p, 4), want[i].code) << i;
    EXPECT_EQ(SycGet32(p, 8), want[i].v0) << i;
    EXPECT_EQ(SycGet32(p, 12), want[i].v1) << i;
    EXPECT_EQ(SycGet32(p, 24), want[i].pos) << i;
  }
  // 222 bytes is (101 + 10) samples times 2.
  EXPECT_EQ(h.data().out->announced, 222u);
}

// Events are posted, audio is sent (the client's reply paces it). A phoneme
// without codes still gets a record and announces its samples; with a least
// transfer the audio goes in whole transfers, the rest at the end of the
// text.
TEST(WaveoutPhonemes, WithoutCodesAnnouncedAndSentInLargeTransfers) {
  // With MinTransfer = 4000, the 3200 bytes announced first are too few to send and to query.
  Harness h("[WAVEOUT]\nMinTransfer = 4000\n");
  ASSERT_TRUE(h.init_ok());
  h.Signal(3200);
  h.Sync("aa", 1600, 0, 0);
  h.Run();
  EXPECT_TRUE(h.client.AudioSizes().empty());
  EXPECT_EQ(h.client.Count(WAVEOUT_MSG_QUERY), 0);  // nothing asked before a transfer is ready
  h.Signal(3200);
  h.Sync("bb", 1600, 0, 0);
  // 6400 bytes are now announced, plus 100 unannounced; one 4000-byte transfer goes.
  h.Signal(100);
  h.Run();
  EXPECT_EQ(h.client.AudioSizes(), (std::vector<size_t>{4000}));  // whole transfers
  h.Item(SycImmediate(SYC_FLUSH, 0));
  h.Run();
  // The flush sends the remaining 6500 - 4000 = 2500 bytes, after the second query.
  EXPECT_EQ(h.client.AudioSizes(), (std::vector<size_t>{4000, 2500}));
  EXPECT_EQ(h.client.Count(WAVEOUT_MSG_QUERY), 2);
  const auto rec = h.client.Records(WAVEOUT_REC_PHONEME);
  ASSERT_EQ(rec.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(rec[i].posted);
    EXPECT_EQ(rec[i].data[0], i == 0 ? 'a' : 'b');
    EXPECT_EQ(SycGet16(rec[i].data.data(), 2), 1600);
    EXPECT_EQ(SycGet16(rec[i].data.data(), 4), 0);
    // The phoneme records sit at byte positions 0 and 3200, one 3200-byte signal apart.
    EXPECT_EQ(SycGet32(rec[i].data.data(), 24), static_cast<int32_t>(3200 * i));
  }
  for (const Record& r : h.client.Records(WAVEOUT_REC_AUDIO)) EXPECT_FALSE(r.posted);
}

TEST(WaveoutRing, GrowsForABlockLargerThanTheRoom) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  // The client takes nothing, so all pushed bytes stay in the ring.
  h.client.state = 0;  // takes nothing
  AudioOut* a = h.data().out;
  const size_t cap = a->ring.size();
  std::vector<uint8_t> block(cap - 10, 1);
  // This leaves 10 bytes of room, fewer than the next 100-byte push needs.
  ASSERT_TRUE(AudioOutPush(a, block.data(), block.size()));
  std::vector<uint8_t> more(100, 2);
  ASSERT_TRUE(AudioOutPush(a, more.data(), more.size()));
  // While audio waits for its phoneme events the ring at least doubles, so
  // that a long text costs linear copying.
  EXPECT_EQ(a->ring.size(), 2 * cap);
  // cap - 10 + 100 = cap + 90 bytes are queued, and the second block starts right after the first.
  EXPECT_EQ(a->count, cap + 90);
  EXPECT_EQ(a->ring[cap - 10], 2);
  const size_t grown = a->ring.size();
  ASSERT_TRUE(AudioOutPush(a, more.data(), more.size()));
  EXPECT_EQ(a->ring.size(), grown);  // room was left: no copy
}

TEST(WaveoutRing, AudioRoundTheEndOfTheRingGoesAsOneRecord) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  AudioOut* a = h.data().out;
  const size_t cap = a->ring.size();
  auto speak = [&](const std::vector<uint8_t>& bytes) {
    // Pausing while pushing and marking the end of text lets each text be sent whole by one
    // AudioOutSend.
    a->paused = true;
    ASSERT_TRUE(AudioOutPush(a, bytes.data(), bytes.size()));
    AudioOutEndOfText(a);
    a->paused = false;
    AudioOutSend(a);
  };
  // The first text leaves 1000 bytes before the ring's end, so the 3000-byte second text wraps
  // round it.
  speak(std::vector<uint8_t>(cap - 1000, 1));
  std::vector<uint8_t> wrapped(3000);
  for (size_t i = 0; i < wrapped.size(); ++i) wrapped[i] = static_cast<uint8_t>(i % 251);
  speak(wrapped);
  EXPECT_EQ(a->ring.size(), cap);
  const auto audio = h.client.Records(WAVEOUT_REC_AUDIO);
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[1].data, wrapped);
}

TEST(WaveoutRing, WithoutPhonemeControlAFullRingRefuses) {
  // With CtrlPhoSync = 0 the ring does not grow: two half-ring blocks fill it and a third push is
  // refused.
  Harness h("[WAVEOUT]\nCtrlPhoSync = 0\n");
  ASSERT_TRUE(h.init_ok());
  h.client.state = 0;
  AudioOut* a = h.data().out;
  const size_t cap = a->ring.size();
  std::vector<uint8_t> block(cap / 2, 1);
  ASSERT_TRUE(AudioOutPush(a, block.data(), block.size()));
  ASSERT_TRUE(AudioOutPush(a, block.data(), block.size()));
  EXPECT_FALSE(AudioOutPush(a, block.data(), 100));
  EXPECT_EQ(a->ring.size(), cap);
  EXPECT_EQ(AudioOutFill(a), 2);
}

TEST(WaveoutControl, PauseKeepsTheAudioAndInterruptDropsIt) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  SycModule m = WaveoutModuleEntry();
  // Code 2 pauses; the silence is queued and ended, but Poll sends nothing until code 3 resumes.
  EXPECT_EQ(m.interrupt(h.task(), 2, nullptr), 1);
  AudioOut* a = h.data().out;
  ASSERT_TRUE(AudioOutPushSilence(a, 100));
  AudioOutEndOfText(a);
  AudioOutPoll(a);
  EXPECT_TRUE(h.client.AudioSizes().empty());
  EXPECT_EQ(m.interrupt(h.task(), 3, nullptr), 1);
  AudioOutPoll(a);
  // After resuming, 100 ms at 16 kHz goes as 3200 bytes, followed by the end of audio.
  EXPECT_EQ(h.client.AudioSizes(), (std::vector<size_t>{3200}));
  EXPECT_EQ(h.client.Count(WAVEOUT_MSG_AUDIO_END), 1);

  ASSERT_TRUE(AudioOutPush(a, std::vector<uint8_t>(500, 1).data(), 500));
  // A clear discards the 500 queued bytes and resets the pushed count.
  EXPECT_EQ(m.interrupt(h.task(), SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(a->count, 0u);
  EXPECT_EQ(a->pushed, 0u);
  uint8_t param[272] = {};
  SycSet16(param, 0, MOD_VOLUM);
  SycSet16(param, 2, 80);
  EXPECT_EQ(m.interrupt(h.task(), SYC_INT_PARAM, param), 1);
  EXPECT_EQ(h.client.got.back().msg, WAVEOUT_MSG_EVENT);
  EXPECT_EQ(h.client.got.back().w, 4);
  // Volume 80 reaches the client as event 4 with 80 in both 16-bit halves of l.
  EXPECT_EQ(h.client.got.back().l, 80 + 80 * 65536);
  EXPECT_EQ(m.interrupt(h.task(), 1, nullptr), 0);  // no marks
}

// A gain from the text (\gain, a SYC_PARAM item) or from the client (the
// PARAM interrupt) reaches the client in range: below 0 it is 0, above the
// top the top, never wrapped into a 16-bit value (-50 was 65486: every
// sample clipped).
TEST(WaveoutControl, GainOutOfRangeIsClampedNotWrapped) {
  const struct {
    int gain, volume;
  } cases[] = {{-50, 0}, {-1, 0}, {0, 0}, {80, 80}, {kWaveoutMaxVolume, kWaveoutMaxVolume},
               {kWaveoutMaxVolume + 1, kWaveoutMaxVolume}, {1000, kWaveoutMaxVolume}, {32767, kWaveoutMaxVolume}};
  for (const auto& c : cases) {
    for (bool from_text : {true, false}) {
      // Each case and source gets a fresh Harness, so exactly one volume event is expected.
      Harness h("");
      ASSERT_TRUE(h.init_ok());
      if (from_text) {
        // The gain travels in the text as an immediate SYC_PARAM item whose subkind is MOD_VOLUM.
        h.Item(SycImmediate(SYC_PARAM, SycMakeValue(c.gain, MOD_VOLUM)));
        h.Run();
      } else {
        uint8_t param[272] = {};
        SycSet16(param, 0, MOD_VOLUM);
        SycSet16(param, 2, static_cast<int16_t>(c.gain));
        ASSERT_EQ(WaveoutModuleEntry().interrupt(h.task(), SYC_INT_PARAM, param), 1);
      }
      ASSERT_EQ(h.client.Count(WAVEOUT_MSG_EVENT), 1) << c.gain;
      const Record& r = h.client.got.back();
      EXPECT_EQ(r.w, 4);
      EXPECT_EQ(r.l, c.volume + c.volume * 65536) << c.gain << (from_text ? " in the text" : " set");
    }
  }
}

TEST(WaveoutClose, DrainsTheRingWhileTheClientTakesAudio) {
  Harness h("");
  ASSERT_TRUE(h.init_ok());
  AudioOut* a = h.data().out;
  // Pausing keeps the audio queued until close, so only the drain in Close can send it.
  a->paused = true;  // nothing goes before the close
  ASSERT_TRUE(AudioOutPushSilence(a, 100));
  AudioOutEndOfText(a);
  h.CloseTask();
  // Close announces closing, then drains the 3200 bytes and ends the audio.
  EXPECT_EQ(h.client.Count(WAVEOUT_MSG_CLOSING), 1);
  EXPECT_EQ(h.client.AudioSizes(), (std::vector<size_t>{3200}));
  EXPECT_EQ(h.client.Count(WAVEOUT_MSG_AUDIO_END), 1);
}

TEST(WaveoutPacing, AudioIsNeverMoreThanFourSecondsAhead) {
  int64_t until = 0;
  // From the past: counted from now.
  EXPECT_EQ(WaveoutPaceAdvance(&until, 1000, 3000), 0);
  EXPECT_EQ(until, 4000);
  EXPECT_EQ(WaveoutPaceAdvance(&until, 1000, 1000), 0);  // exactly 4 s ahead
  // The clock moves to 5500, 4500 ahead, so the sleep is 500.
  EXPECT_EQ(WaveoutPaceAdvance(&until, 1000, 500), 500);
  EXPECT_EQ(until, 5500);
  // The clock at 5500 lies before now = 9000, so it restarts there and moves to 9100.
  EXPECT_EQ(WaveoutPaceAdvance(&until, 9000, 100), 0);
  EXPECT_EQ(until, 9100);
}

TEST(WaveoutPacing, SharedClockBetweenTwoObjects) {
  WaveoutPacer a, b;
  // Both pacers in one process join the same named objects, so b's mapping sees the time a wrote.
  ASSERT_TRUE(WaveoutPacerOpen(&a));
  ASSERT_TRUE(WaveoutPacerOpen(&b));
  int64_t before;
  std::memcpy(&before, a.map.base, 8);
  ASSERT_TRUE(WaveoutPace(&a, 3200, 16000));  // 100 ms
  int64_t after;
  std::memcpy(&after, b.map.base, 8);
  // 3200 bytes at 16000 Hz is 100 ms, so the clock moves at least that far; it moves more if
  // before was already in the past.
  EXPECT_GE(after, before + 100);
  WaveoutPacerClose(&a);
  WaveoutPacerClose(&b);
}

}  // namespace
