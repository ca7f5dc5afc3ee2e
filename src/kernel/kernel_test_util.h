// Test support: a small kernel built by hand. Each set holds a few test
// tasks whose interrupt entry records every call it gets; the tasks are
// chained by rotating buffers, from a source task (not in any set) that
// feeds the first task to a sink task that reads what the last one puts.
// Hooks record the notifications and serve client commands from a list.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/item.h"
#include "kernel/kernel.h"
#include "kernel/master.h"
#include "kernel/master_msg.h"
#include "kernel/module.h"
#include "kernel/stream.h"

// One call of a test task's interrupt entry.
struct TestInterruptCall {
  int code = -1;
  std::vector<uint8_t> data;  // what the entry received (see TestInterrupt)
  SycMsg msg;                 // code SYC_INT_ANSWER: the message
  int32_t Int32() const {
    int32_t v = 0;
    if (data.size() >= 4) std::memcpy(&v, data.data(), 4);
    return v;
  }
  int16_t Int16(int at) const {
    int16_t v = 0;
    std::memcpy(&v, data.data() + at, 2);
    return v;
  }
};

struct TestTaskLog {
  std::vector<TestInterruptCall> calls;
  uint32_t handled = ~0u;  // bit n set: code n is handled (the entry returns 1)
  // Called before the entry returns; may change the data (a PARAM block).
  std::function<void(int code, void* data)> act;
  // Codes in the order received.
  std::vector<int> Codes() const {
    std::vector<int> c;
    for (const auto& x : calls) c.push_back(x.code);
    return c;
  }
  int Count(int code) const {
    int n = 0;
    for (const auto& x : calls) n += x.code == code;
    return n;
  }
  const TestInterruptCall* Last(int code) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->code == code) return &*it;
    return nullptr;
  }
};

// Every interrupt call of every test task, in order.
inline std::vector<std::pair<const SycTask*, int>> g_test_order;

// The interrupt entry of the test module. The data it records: the whole
// message for SYC_INT_ANSWER, a 32-bit voice index for SYC_INT_CLEAR and
// SYC_INT_RESET, the 272-byte block for every other code.
inline int TestInterrupt(SycTask* task, int code, void* data) {
  auto* log = static_cast<TestTaskLog*>(task->own_data);
  TestInterruptCall call;
  call.code = code;
  if (code == SYC_INT_ANSWER) {
    std::memcpy(&call.msg, data, sizeof(SycMsg));
  } else {
    const size_t n = (code == SYC_INT_CLEAR || code == SYC_INT_RESET) ? 4 : SYC_MSG_DATA_MAX;
    call.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
  }
  log->calls.push_back(std::move(call));
  g_test_order.emplace_back(task, code);
  if (log->act) log->act(code, data);
  return code >= 0 && code < 32 && ((log->handled >> code) & 1u) ? 1 : 0;
}

inline const SycModule kTestModule = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                      TestInterrupt, "test 1.0 test module", {}};

// Client commands served by the take_command hook, and notifications
// received by the notify hook.
inline std::deque<std::pair<int, int32_t>> g_test_commands;
inline std::vector<SycMsg> g_test_notifications;
inline int TestTakeCommand(int32_t* value) {
  if (g_test_commands.empty()) {
    *value = 0;
    return 0;
  }
  auto [c, v] = g_test_commands.front();
  g_test_commands.pop_front();
  *value = v;
  return c;
}
inline void TestNotify(const SycMsg& m) { g_test_notifications.push_back(m); }

class TestKernel {
 public:
  // Task counts of the input, synchronous and output sets.
  TestKernel(int in, int syn, int out) {
    const int counts[SYC_SETS] = {in, syn, out};
    k.pause = 0;
    for (int s = 0; s < SYC_SETS; ++s) {
      SycSetRecord& set = k.sets[s];
      set.task_count = counts[s];
      set.active = counts[s] > 0 ? 1 : 0;
      for (int p = 0; p < counts[s]; ++p) {
        auto t = std::make_unique<SycTask>();
        auto log = std::make_unique<TestTaskLog>();
        t->module = &kTestModule;
        t->module_name = "test";
        t->name = kTestModule.name;
        t->set = s;
        t->position = p;
        t->pause_flag = &k.pause;
        t->own_data = log.get();
        set.tasks[p] = t.get();
        chain_.push_back(t.get());
        tasks_.push_back(std::move(t));
        logs_.push_back(std::move(log));
      }
    }
    for (int s = SYC_SETS - 1; s >= 0; --s) {
      if (k.sets[s].active) {
        k.sets[s].active = 2;  // the last active set
        break;
      }
    }
    source.name = sink.name = "end";
    source.module_name = sink.module_name = "end";
    source.set = sink.set = -1;  // outside the sets: no flow control reaches them
    SycTask* from = &source;
    for (SycTask* t : chain_) {
      SykLinkBuffer(from, t);
      from = t;
    }
    SykLinkBuffer(from, &sink);
    g_test_commands.clear();
    g_test_notifications.clear();
    g_test_order.clear();
    k.hooks.take_command = TestTakeCommand;
    k.hooks.notify = TestNotify;
  }
  ~TestKernel() {
    SycMasterDisconnect(&k);
    for (SycTask* t : chain_) {
      SykCloseIn(t);
      SykCloseOut(t);
      t->own_data = nullptr;
    }
    SykCloseOut(&source);
    SykCloseIn(&sink);
  }
  TestKernel(const TestKernel&) = delete;
  TestKernel& operator=(const TestKernel&) = delete;

  SycTask* Task(int set, int position) { return k.sets[set].tasks[position]; }
  TestTaskLog& Log(int set, int position) {
    return *static_cast<TestTaskLog*>(Task(set, position)->own_data);
  }
  // Every task in chain order.
  const std::vector<SycTask*>& Chain() const { return chain_; }
  void SetRole(int role, int set, int position) {
    k.roles[role].set = set;
    k.roles[role].position = position;
  }
  // Puts an immediate item into the input of the task at chain index i.
  void Feed(size_t i, uint16_t code, uint32_t value = 0) {
    SycTask* producer = i == 0 ? &source : chain_[i - 1];
    SycItem it = SycImmediate(code, value);
    SycPut(producer, &it);
  }
  // The codes of the items the last task put, read from the sink.
  std::vector<int> SinkCodes() {
    std::vector<int> codes;
    for (;;) {
      SycItem it = SycNext(&sink);
      if (it.code == SYC_NULL) break;
      codes.push_back(it.code);
      SycDrop(&sink, &it);
    }
    return codes;
  }
  // Serves the master until nothing is pending (a tick of SykGo).
  void Tick() { SykServeMaster(&k); }

  SycKernel k;
  SycTask source, sink;

 private:
  std::vector<std::unique_ptr<SycTask>> tasks_;
  std::vector<std::unique_ptr<TestTaskLog>> logs_;
  std::vector<SycTask*> chain_;
};
