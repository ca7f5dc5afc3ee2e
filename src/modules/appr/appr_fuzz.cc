// Arbitrary SYC_PHO items (any count, phoneme codes, durations, pitches and
// payload lengths), with silences and flushes between them, through the unit
// matcher's buffers on a small synthetic voice with rules and a crypto list.
#include <cstdlib>
#include <cstring>

#include "kernel/task.h"
#include "kernel/trace.h"
#include "modules/appr/appr_test_util.h"

namespace {

// Built by the lambda on the first call only; every later input reuses this fixture and the rule
// indexes cached on its voice.
appr_fixture::Fixture* Voice() {
  static appr_fixture::Fixture* f = [] {
    SycTraceToStream(nullptr);
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    auto* fx = new appr_fixture::Fixture;
    std::vector<appr_fixture::Pair> pairs;
    // Ordered pairs of phones 0..5 whose sum is not a multiple of 3, so (0,0), (1,2) and (3,3) are
    // left out; the third value is a*6+b+1, e.g. 11 for (1,4).
    for (int a = 0; a < 6; ++a)
      for (int b = 0; b < 6; ++b)
        if ((a + b) % 3) pairs.push_back({a, b, static_cast<uint32_t>(a * 6 + b + 1), 0, a % 2});
    fx->Build(pairs, {{{1, 2, 3}, 40, {}, 1}, {{2, 3, 4, 5}, 41, {}, 0}}, false,
              "EXTERNE_PHONEMES xx yy\nPHONEMES\nxx := a0 ( [ +10% , _ ] /2 [ _ , _ ] *3 [ -300 , _ ] ) + b0 ;\n"
              "c0 + d0 $1 := $1 + e0 + f0 ;\nyy := pa ;\nUNITES\na0 + b0 := c0 + d0 ;\n");
    return fx;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  appr_fixture::Fixture* f = Voice();
  if (!f->ok) return 0;
  SycTask task;
  appr::State st;
  st.task = &task;
  st.active = true;
  st.voice = f->voice;
  const char* codes[] = {"pa", "a0", "b0", "c0", "d0", "e0", "f0", "xx", "yy", "zz", "g0"};
  size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i++];
    // The low four bits choose the item: 0 a silence carrying op, 1 a flush, any other value a
    // SYC_PHO payload.
    if (op % 16 == 0) {
      appr::Handle(st, SycImmediate(SYC_SIL, op));
    } else if (op % 16 == 1) {
      appr::Handle(st, SycImmediate(SYC_FLUSH, 0));
    } else {
      // A payload of 0..48 bytes: its code from the table, the rest raw.
      const size_t len = i < size ? data[i++] % 49 : 8;
      // At least one byte, so an empty payload still owns a block; bytes past the end of the input
      // stay zero.
      uint8_t* block = static_cast<uint8_t*>(std::calloc(1, len ? len : 1));
      const size_t take = std::min(len, size - i);
      if (take) std::memcpy(block, data + i, take);
      i += take;
      // With room for them, bytes 2 and 3 take a code from the table, picked by op.
      if (len >= 4) std::memcpy(block + 2, codes[op % (sizeof codes / sizeof codes[0])], 2);
      if (len >= 2 && op & 0x80) block[0] = static_cast<uint8_t>(block[0] % 11), block[1] = 0;
      appr::Handle(st, SycPayload(SYC_PHO, block, -static_cast<int>(len ? len : 1)));
    }
    // Items of negative length own their block and are freed after every step.
    for (appr::Out& o : st.out)
      if (o.item.length < 0) std::free(o.item.data);
    st.out.clear();
    // A held item is handed back once, after out has been emptied.
    if (st.held) {
      SycItem held = st.held_item;
      st.held = false;
      appr::Handle(st, held);
    }
  }
  appr::Flush(st, true);
  appr::ClearBuffers(st);
  for (appr::Out& o : st.out)
    if (o.item.length < 0) std::free(o.item.data);
  if (st.held && st.held_item.length < 0) std::free(st.held_item.data);
  return 0;
}
