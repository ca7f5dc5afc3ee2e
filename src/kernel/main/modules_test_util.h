// Test support: small modules with which the kernel's loop, flow control,
// purge and error paths are exercised before the engine's own modules exist.
//
//   copier  passes every item on unchanged;
//   flood   puts each text item ten times (it overruns its consumer's
//           buffer and drives flow control);
//   fail    passes items on and ends its stream with error 48 at the first
//           SYC_TXT whose text begins with "fail";
//   badinit has an init entry that fails.
#pragma once

#include <atomic>
#include <cstring>

#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"

namespace test_modules {

// Counted on the engine thread, read by tests on another: atomic.
struct Counters {
  std::atomic<long> items{0};       // items passed on by every test task
  std::atomic<long> high_water{0};  // flow-control requests seen by producers
  std::atomic<int> inits{0}, closes{0}, loads{0}, releases{0};
  std::atomic<int> interrupts[16] = {};
  void Reset() {
    items = 0;
    high_water = 0;
    inits = closes = loads = releases = 0;
    for (auto& i : interrupts) i = 0;
  }
};
inline Counters counters;

// The processing loop of every test module; each_item decides what to do
// with one item: 0 pass it on, 1 it was handled, 2 end the stream with 48.
inline int Loop(SycTask* t, int (*each_item)(SycTask*, SycItem*)) {
  return SykLoop(t, [&] {
    SycItem it;
    if (!SykNextKept(t, &it)) return;
    if (it.code == SYC_FIN) {
      SykEnd(t, static_cast<int>(it.value));
      return;
    }
    const int what = each_item ? each_item(t, &it) : 0;
    if (what == 2) {
      SycDrop(t, &it);
      SykEnd(t, 48);
      return;
    }
    if (what == 0) {
      const long before = t->flow_requests;
      SycPut(t, &it);
      counters.items++;
      if (t->flow_requests != before) counters.high_water++;
    }
    if (it.code == SYC_FLUSH || it.code == SYC_NIP) SykFlushed(t);
  });
}

inline int CopierGo(SycTask* t) { return Loop(t, nullptr); }

inline int FloodItem(SycTask* t, SycItem* it) {
  if (it->code != SYC_TXT) return 0;
  for (int i = 0; i < 9; ++i) {
    SycItem copy = SycPayload(SYC_TXT, it->data, SycPayloadSize(*it));
    SycPut(t, &copy);
  }
  return 0;
}
inline int FloodGo(SycTask* t) { return Loop(t, FloodItem); }

inline int FailItem(SycTask*, SycItem* it) {
  if (it->code == SYC_TXT && SycPayloadSize(*it) >= 4 && std::memcmp(it->data, "fail", 4) == 0) return 2;
  return 0;
}
inline int FailGo(SycTask* t) { return Loop(t, FailItem); }

inline int Load(const int*, int, char**, void*) { return ++counters.loads; }
inline int Init(SycTask*, const int*, int, char**, void*) { return ++counters.inits; }
inline int BadInit(SycTask*, const int*, int, char**, void*) { return 0; }
inline void Close(SycTask*) { ++counters.closes; }
inline void Release(int) { ++counters.releases; }
inline int Interrupt(SycTask*, int code, void*) {
  if (code >= 0 && code < 16) ++counters.interrupts[code];
  return 1;
}

constexpr int kCount = 5;
// A fresh table: copier, flood, fail, badinit, null.
inline void Table(SycModule out[kCount]) {
  auto entry = [](const char* name, int (*go)(SycTask*), bool bad = false) {
    SycModule m{};
    m.load = Load;
    m.init = bad ? BadInit : Init;
    m.go = go;
    m.close = Close;
    m.release = Release;
    m.interrupt = Interrupt;
    m.name = name;
    return m;
  };
  out[0] = entry("copier 1.0 test copier", CopierGo);
  out[1] = entry("flood", FloodGo);
  out[2] = entry("fail", FailGo);
  out[3] = entry("badinit", CopierGo, true);
  out[4] = SycModule{};
  out[4].name = "null";
}

}  // namespace test_modules
