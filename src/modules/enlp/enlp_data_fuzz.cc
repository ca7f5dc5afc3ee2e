// Fuzz target: a parser data block as read from an engine image (the first
// byte chooses the rules or the label model): the check refuses it or gives
// tables that labelling and rebracketing use without reading outside them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "kernel/trace.h"
#include "modules/enlp/enlp_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = [] {
    FILE* f = std::fopen("/dev/null", "w");
    SycTraceToStream(f);
    return f;
  }();
  (void)sink;
  if (size < 1) return 0;
  std::vector<uint32_t> aligned((size + 3) / 4);  // static data is 4-aligned
  auto* block = reinterpret_cast<uint8_t*>(aligned.data());
  std::memcpy(block, data + 1, size - 1);
  std::string why;
  std::deque<std::string> store;
  ParseItems items = EnlpItemsOf("( ( DT NN ) ( VBD ( IN ( DT NNS ) ) ) . )", &store);
  if (data[0] & 1) {
    LabelTable labels;
    if (!EnlpLabelsOf(block, size - 1, &labels, &why)) return 0;
    std::vector<LabelDist> dists;
    EnlpLabel(items, labels, &dists);
  } else {
    std::span<const RebracketRule> rules;
    if (!EnlpRulesOf(block, size - 1, &rules, &why)) return 0;
    EnlpRebracket(items, rules, false);
  }
  return 0;
}
