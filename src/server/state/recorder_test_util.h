// Test support: client hooks that record every message the engine sends,
// and a helper that holds the engine's mutex from another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "server/state/engine_state.h"

struct RecordedMsg {
  bool window;  // window message (else thread message)
  uint32_t msg;
  int64_t wparam, lparam;
  bool operator==(const RecordedMsg&) const = default;
};

class Recorder {
 public:
  MirdalClientHooks Hooks() {
    MirdalClientHooks h;
    h.ctx = this;
    h.post_window = [](void* ctx, uint32_t, uint32_t msg, int64_t w, int64_t l) {
      static_cast<Recorder*>(ctx)->Add({true, msg, w, l});
    };
    h.post_thread = [](void* ctx, uint32_t msg, int64_t w, int64_t l) {
      static_cast<Recorder*>(ctx)->Add({false, msg, w, l});
    };
    h.register_message = [](void*, const char*) -> uint32_t { return 0xC123; };
    return h;
  }
  std::vector<RecordedMsg> Take() {
    std::lock_guard lock(mu_);
    std::vector<RecordedMsg> out;
    out.swap(msgs_);
    return out;
  }
  // Waits (at most 20 s, so that a broken engine fails the test instead of
  // hanging it) for a message; true when it came.
  bool WaitFor(const RecordedMsg& m) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& x : msgs_)
        if (x == m) return true;
      return false;
    });
  }

 private:
  void Add(const RecordedMsg& m) {
    {
      std::lock_guard lock(mu_);
      msgs_.push_back(m);
    }
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RecordedMsg> msgs_;
};

// Holds the engine's mutex on another thread for the life of the object.
class MutexHolder {
 public:
  explicit MutexHolder(MirdalEngine* e) : e_(e) {
    std::promise<void> held;
    auto ready = held.get_future();
    thread_ = std::thread([this, &held] {
      PlatMutexLock(&e_->mutex, kPlatInfinite);
      held.set_value();
      release_.get_future().wait();
      PlatMutexUnlock(&e_->mutex);
    });
    ready.wait();
  }
  ~MutexHolder() {
    release_.set_value();
    thread_.join();
  }

 private:
  MirdalEngine* e_;
  std::promise<void> release_;
  std::thread thread_;
};
