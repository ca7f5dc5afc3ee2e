// Throughput of the rotating buffer between two tasks: a producer puts a
// batch of items, the consumer reads them back (and fetches payloads).
#include <benchmark/benchmark.h>

#include <cstring>

#include "kernel/stream.h"

namespace {

constexpr int kBatch = 1000;  // below high water, so the producer is never held

struct Pair {
  SycTask producer, consumer;
  Pair() { SykLinkBuffer(&producer, &consumer); }
  ~Pair() {
    SykCloseIn(&consumer);
    SykCloseOut(&producer);
  }
};

void BM_ImmediateItems(benchmark::State& state) {
  Pair p;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      SycItem it = SycImmediate(SYC_SIL, static_cast<uint32_t>(i));
      SycPut(&p.producer, &it);
    }
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(SycNext(&p.consumer));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ImmediateItems);

// Payload items: the put copies the producer's bytes, the consumer keeps the
// block and drops it (the usual life of a payload passed through a module).
void BM_PayloadItems(benchmark::State& state) {
  Pair p;
  const int size = static_cast<int>(state.range(0));
  char text[256];
  std::memset(text, 'a', sizeof text);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) SycPutData(&p.producer, SYC_TXT, text, size);
    for (int i = 0; i < kBatch; ++i) {
      SycItem it = SycNext(&p.consumer);
      SycKeep(&p.consumer, &it);
      benchmark::DoNotOptimize(it.data);
      SycDrop(&p.consumer, &it);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * size);
}
BENCHMARK(BM_PayloadItems)->Arg(16)->Arg(256);

}  // namespace
