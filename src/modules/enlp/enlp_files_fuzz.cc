// Arbitrary parser data files (the first byte chooses the rebracketing rules
// or the label model) through the module's loaders, from a file on disk
// into static data. A file either loads into a block that the module's
// check accepts and that labelling and rebracketing use, or is refused with
// its reason. For a label model, the context of its first line is found
// with that line's distribution.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "appl/fuzz_support.h"
#include "kernel/trace.h"
#include "modules/enlp/enlp_data.h"
#include "modules/enlp/enlp_labels.h"
#include "modules/enlp/enlp_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  if (size < 1) return 0;
  const bool labels = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = SycFuzzFile(data + 1, size - 1, labels ? "enlp_labels.txt" : "enlp_rules.txt");
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, path.c_str(), {});
  if (!rec) std::abort();
  std::string why;
  if (!SycLoadStad(labels ? EnlpLoadLabels : EnlpLoadRules, nullptr, rec, &why)) {
    if (why.empty()) std::abort();  // refused without a reason
    return 0;
  }
  uint32_t block_size = 0;
  const uint8_t* block = EnlpBlockOf(rec, &block_size);
  if (!block) std::abort();
  std::deque<std::string> store;
  ParseItems items = EnlpItemsOf("( ( DT NN ) ( VBD ( IN ( DT NNS ) ) ) ( , , ) ( CC ( RB JJ ) ) . )", &store);
  if (!labels) {
    std::span<const RebracketRule> rules;
    if (!EnlpRulesOf(block, block_size, &rules, &why) || rules.empty()) std::abort();
    EnlpRebracket(items, rules, false);
    return 0;
  }
  LabelTable model;
  if (!EnlpLabelsOf(block, block_size, &model, &why)) std::abort();
  // The first line that is not blank or a comment.
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::vector<std::string_view> words = EnlpSplitWords(text.substr(at, end - at));
    at = end + 1;
    if (words.empty() || words[0].substr(0, 2) == "//") continue;
    int count = 0;
    const LabelRow* rows = EnlpFindContext(model, words[0], words[1], &count);
    if (!rows || count != static_cast<int>(words.size() / 2 - 1)) std::abort();
    for (int i = 0; i < count; ++i)
      if (rows[i].label != EnlpLabelIndex(words[2 + 2 * i])) std::abort();
    break;
  }
  std::vector<LabelDist> dists;
  EnlpLabel(items, model, &dists);
  return 0;
}
