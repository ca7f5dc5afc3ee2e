// Any rule text compiles or is refused; a compiled set is walked through
// its checked accessors without leaving the block.
#include <cstring>

#include "appl/fuzz_support.h"
#include "appl/rules.h"

namespace {

// Builds a fixed 30-phone dictionary. A one-letter symbol gets a blank as its second character,
// which is the form FindRulePhone compares against: "a" is stored as 'a',' '.
DicoPhones Phones() {
  static const char* const kSymbols[] = {"_", "a", "e", "i", "o", "u", "p", "t", "k", "b",
                                         "d", "g", "m", "n", "l", "r", "s", "z", "f", "v",
                                         "ch", "sh", "j", "w", "y", "h", "x", "th", "dh", "ng"};
  DicoPhones p{};
  p.count = 30;
  for (int i = 0; i < 30; ++i) {
    p.symbol[i][0] = kSymbols[i][0];
    p.symbol[i][1] = kSymbols[i][1] ? kSymbols[i][1] : ' ';
  }
  return p;
}

// Walks at most limit rules of one list. At every position of a fixed six-phone sequence it
// matches the object forward and the left context backward, then applies every prosody factor to
// 200 with a bound value of 100. Results are dropped: only the accessors' offset checks are
// exercised, and the limit bounds the walk even if the next offsets loop.
void Walk(const RuleSet* set, RuleOff rule, int limit) {
  const int16_t seq[] = {0, 1, 6, 2, 7, 0};
  for (const Rule* r = RuleRef<Rule>(set, rule); r && limit-- > 0; r = RuleRef<Rule>(set, r->next)) {
    for (int pos = 0; pos < 6; ++pos) {
      RuleMatchNode(set, r->object, seq, 6, pos, false);
      RuleMatchNode(set, r->left, seq, 6, pos, true);
    }
    for (const GenElement* g = RuleRef<GenElement>(set, r->gen); g;
         g = RuleRef<GenElement>(set, g->next))
      for (const ProsoRecord* p = RuleRef<ProsoRecord>(set, g->proso); p;
           p = RuleRef<ProsoRecord>(set, p->next))
        for (const ProsoFactor& f : p->f) RuleApplyFactor(f, 200, 100);
  }
}

}  // namespace

// Each input is written out as a rule file. Errors go to /dev/null so refusals stay quiet. After a
// successful compile, the set must give its own byte size and TOUT must be the last group (the
// first defined). Otherwise the trap makes the fuzzer keep the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  RuleSetErrorStream(sink);
  std::string path = SycFuzzFile(data, size, "fuzz.rgl");
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  static const DicoPhones phones = Phones();
  std::vector<uint8_t> block;
  int r = CompileRules(&phones, f, &block);
  std::fclose(f);
  if (r != 0) return 0;
  const auto* set = reinterpret_cast<const RuleSet*>(block.data());
  if (set->size != block.size() || FindGroup("TOUT", set) != set->group_count - 1) __builtin_trap();
  Walk(set, set->phoneme_rules, 10000);
  Walk(set, set->unit_rules, 10000);
  return 0;
}
