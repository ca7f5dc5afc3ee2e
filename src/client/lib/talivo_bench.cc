// The engine as a library, in this process:
// - FirstAudio: from talivo_speak("Hello.") to the first audio block in the
//   callback (the engine already open);
// - LongText: a long text spoken whole through the library, and the same
//   text through `talivo say -o FILE` (the build's program, a server
//   process and a WAV file), both as real-time factors (seconds of work
//   per second of audio; below 1 is faster than real time);
// - SetRate: how long talivo_set_rate takes, in process and through the
//   server, idle and while a long text speaks (mean and longest call), and
//   how long after it a talivo_stop that follows at once has ended the text
//   (its stopped TEXT_END in the callback).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "talivo/talivo.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the engine's callback and the benchmark thread; mu guards the fields the waits below
// depend on, and cv is notified when the first audio block or a stopped TEXT_END arrives.
struct Sink {
  std::mutex mu;
  std::condition_variable cv;
  Clock::time_point first;
  bool got_audio = false;
  size_t samples = 0;
  Clock::time_point stopped_at;
  int stopped_ends = 0;
};

// Stamps and counts each stopped TEXT_END, then, for audio events only, stamps the first block
// since got_audio was last cleared and adds every block's sample_count to samples; other events
// are ignored.
void Collect(const talivo_event* e, void* user) {
  auto* s = static_cast<Sink*>(user);
  if (e->kind == TALIVO_EVENT_TEXT_END && e->stopped) {
    std::lock_guard<std::mutex> lock(s->mu);
    s->stopped_at = Clock::now();
    ++s->stopped_ends;
    s->cv.notify_all();
  }
  if (e->kind != TALIVO_EVENT_AUDIO) return;
  std::lock_guard<std::mutex> lock(s->mu);
  if (!s->got_audio) {
    s->first = Clock::now();
    s->got_audio = true;
    s->cv.notify_all();
  }
  s->samples += e->sample_count;
}

// Returns null when talivo_open fails, after printing the library's message, and each benchmark
// skips on null; sink is passed as user_data, so it must outlive the engine.
talivo_engine* Open(Sink* sink, talivo_mode mode = TALIVO_IN_PROCESS) {
  talivo_options o;
  talivo_options_init(&o);
  o.mode = mode;
  o.callback = Collect;
  o.user_data = sink;
  talivo_engine* e = nullptr;
  if (talivo_open(&o, &e) != TALIVO_OK) std::fprintf(stderr, "talivo_open: %s\n", talivo_error_message());
  return e;
}

// A long text of ordinary sentences (about five minutes of speech).
std::string LongText() {
  const char* paragraph =
      "The rain in the valley fell for seven days, and the rivers rose above their banks. "
      "People came out of their houses to look at the water, and then they went back inside. "
      "Nobody knew when it would end, and nobody could say what they would do after it. "
      "In the morning the sun came out, and the birds began to sing again in the trees. "
      "Dr. Smith paid $12.50 for 3 books on March 5, 1999, and walked home along the river.\n\n";
  std::string text;
  for (int i = 0; i < 20; ++i) text += paragraph;
  return text;
}

void FirstAudio(benchmark::State& state) {
  Sink sink;
  talivo_engine* e = Open(&sink);
  if (e == nullptr) {
    state.SkipWithError("no engine");
    return;
  }
  double total_ms = 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(sink.mu);
      // Cleared so the wait below needs this iteration's first block, and first holds its stamp
      // rather than the previous one.
      sink.got_audio = false;
    }
    const Clock::time_point start = Clock::now();
    talivo_speak(e, "Hello.", static_cast<size_t>(-1), TALIVO_TEXT_PLAIN, nullptr);
    std::unique_lock<std::mutex> lock(sink.mu);
    sink.cv.wait(lock, [&] { return sink.got_audio; });
    // Measured up to the stamp taken inside the callback, so the time this thread takes to wake up
    // is not counted.
    const double ms = std::chrono::duration<double, std::milli>(sink.first - start).count();
    lock.unlock();
    state.SetIterationTime(ms / 1000);
    total_ms += ms;
    // Lets "Hello." finish, so the next iteration starts with nothing queued.
    talivo_wait(e, -1);
  }
  // Mean per iteration; for example, 50 iterations totalling 1000 ms give 20.
  state.counters["first_audio_ms"] = total_ms / static_cast<double>(state.iterations());
  talivo_close(e);
}
// With manual time, the reported time is only the speak-to-first-block latency, not the
// talivo_wait that follows it.
BENCHMARK(FirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void LongTextLibrary(benchmark::State& state) {
  Sink sink;
  talivo_engine* e = Open(&sink);
  if (e == nullptr) {
    state.SkipWithError("no engine");
    return;
  }
  const std::string text = LongText();
  double seconds = 0, audio = 0;
  for (auto _ : state) {
    // Reset without the lock; the previous talivo_wait has already returned by this point.
    sink.samples = 0;
    const Clock::time_point start = Clock::now();
    talivo_speak(e, text.c_str(), text.size(), TALIVO_TEXT_PLAIN, nullptr);
    talivo_wait(e, -1);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    // Samples over the engine's rate give seconds of audio; for example, 4,800,000 samples at
    // 16000 per second give 300 s.
    audio += static_cast<double>(sink.samples) / talivo_sample_rate(e);
  }
  // Total work over total audio across all iterations; for example, 30 s of work for 300 s of
  // audio gives 0.1.
  state.counters["rtf"] = seconds / audio;
  state.counters["audio_s"] = audio / static_cast<double>(state.iterations());
  talivo_close(e);
}
BENCHMARK(LongTextLibrary)->Unit(benchmark::kSecond)->Iterations(3);

void LongTextTalivoSay(benchmark::State& state) {
  const std::string text = LongText();
  const std::string program = TALIVO_BINARY_DIR "/bin/talivo";
  const std::string wav = TALIVO_BINARY_DIR "/talivo_bench_long.wav";
  double seconds = 0, audio = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const char* argv[] = {program.c_str(), "say", "-o", wav.c_str(), text.c_str(), nullptr};
    pid_t pid = 0;
    // The whole long text goes in as one argument, and the child inherits this process's
    // environment.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("cannot run talivo say");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Timed up to waitpid's return, so this includes starting the program and writing the file.
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("talivo say failed");
      return;
    }
    FILE* f = std::fopen(wav.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("no WAV file");
      return;
    }
    std::fseek(f, 0, SEEK_END);
    // Worked example: a file of 9,600,044 bytes gives (9,600,044 - 44) / 2 / 16000 = 300 s.
    audio += static_cast<double>(std::ftell(f) - 44) / 2 / 16000;
    std::fclose(f);
  }
  // The one file is overwritten on each iteration and removed once at the end.
  std::remove(wav.c_str());
  state.counters["rtf"] = seconds / audio;
  state.counters["audio_s"] = audio / static_cast<double>(state.iterations());
}
BENCHMARK(LongTextTalivoSay)->Unit(benchmark::kSecond)->Iterations(3);

// Arguments: 0 in process, 1 through the server; 0 idle, 1 speaking.
void SetRate(benchmark::State& state) {
  // ArgsProduct below runs all four pairs: in process or server, each idle and speaking.
  const bool server = state.range(0) != 0, speaking = state.range(1) != 0;
  Sink sink;
  talivo_engine* e = Open(&sink, server ? TALIVO_SERVER : TALIVO_IN_PROCESS);
  if (e == nullptr) {
    state.SkipWithError("no engine");
    return;
  }
  const std::string text = LongText();
  double total_ms = 0, longest_ms = 0, stop_total_ms = 0;
  // Toggled before each call, so the first call sets 150 and every later call changes the rate.
  int rate = 100;
  for (auto _ : state) {
    if (speaking) {
      {
        std::lock_guard<std::mutex> lock(sink.mu);
        sink.got_audio = false;
      }
      talivo_speak(e, text.c_str(), text.size(), TALIVO_TEXT_PLAIN, nullptr);
      std::unique_lock<std::mutex> lock(sink.mu);
      // In speaking runs, set_rate is only called once audio is flowing; the lock is released at
      // the end of this block, before the call.
      sink.cv.wait(lock, [&] { return sink.got_audio; });
    }
    rate = rate == 100 ? 150 : 100;
    const Clock::time_point start = Clock::now();
    talivo_set_rate(e, rate);
    const Clock::time_point set = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(set - start).count();
    // Only the talivo_set_rate call counts as iteration time; speaking, stopping and waiting are
    // left out.
    state.SetIterationTime(ms / 1000);
    total_ms += ms;
    longest_ms = std::max(longest_ms, ms);
    if (speaking) {
      int ends;
      {
        std::lock_guard<std::mutex> lock(sink.mu);
        // The count is taken before stopping, so the wait below needs a new stopped TEXT_END and
        // not an earlier one.
        ends = sink.stopped_ends;
      }
      talivo_stop(e);
      std::unique_lock<std::mutex> lock(sink.mu);
      sink.cv.wait(lock, [&] { return sink.stopped_ends != ends; });
      // Measured from set_rate's return, so stop_end_ms includes the talivo_stop call itself.
      stop_total_ms += std::chrono::duration<double, std::milli>(sink.stopped_at - set).count();
    }
    talivo_wait(e, -1);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["set_ms"] = total_ms / n;
  state.counters["set_max_ms"] = longest_ms;
  // Reported only for speaking runs, since idle runs never stop anything.
  if (speaking) state.counters["stop_end_ms"] = stop_total_ms / n;
  talivo_close(e);
}
BENCHMARK(SetRate)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
