// Arbitrary rule files through the reader, and arbitrary words through the
// engine: the input up to the first NUL is a rule file; what follows is a
// word, transcribed with that file's rules when they load, and always with a
// small fixed rule set. Long words must stay cheap: the first piece the
// engine is given (up to its 126 letters) must not weigh more candidates
// than once per arc and pass.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/trace.h"
#include "modules/exsc/xsc.h"

namespace {

const xsc::Rules& Fixed() {
  static std::vector<uint8_t> block;
  static const xsc::Rules rules = [] {
    xsc::RuleSet s;
    s.version = "fuzz";
    s.corr = {{" ", ""}, {"a", "a"}, {"a", "ei"}, {"b", "b"}, {"e", ""}, {"e", "ii"}, {"ee", "ii"}};
    s.groups[0].push_back({1, {}, {}, 10});
    s.groups[1].push_back({3, {}, {4, 5, 1}, 30});
    s.groups[1].push_back({2, {}, {}, 10});
    s.groups[1].push_back({2, {2}, {}, 0});
    s.groups[2].push_back({4, {3}, {5}, 20});
    s.groups[2].push_back({4, {}, {}, 10});
    s.groups[5].push_back({7, {4}, {}, 40});
    s.groups[5].push_back({5, {3, 4}, {1}, 30});
    s.groups[5].push_back({6, {}, {}, 0});
    xsc::Rules r;
    if (!xsc::CompileRules(xsc::WriteRules(s), &block) || !xsc::RulesOf(block.data(), block.size(), &r)) std::abort();
    return r;
  }();
  return rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\0');
  const std::string_view text = in.substr(0, cut);
  const std::string_view word = cut == std::string_view::npos ? in.substr(0, 300) : in.substr(cut + 1);
  std::vector<uint8_t> block;
  xsc::Rules rules;
  std::string piece = " ";
  for (char c : word.substr(0, xsc::kMaxPiece)) piece += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  piece += ' ';
  auto bounded = [&](const xsc::Rules& r) {
    xsc::Lts(r, piece);
    const xsc::LtsWork k = xsc::LastLtsWork();
    if (k.weighed > k.passes * (k.arcs + 1) * k.widest) std::abort();
  };
  if (xsc::CompileRules(text, &block) && xsc::RulesOf(block.data(), block.size(), &rules)) {
    // What the compiler makes, the checks of every group accept.
    for (int g = 0; g < xsc::kGroups; ++g)
      if (!xsc::GroupReady(rules, g)) std::abort();
    xsc::RulesTranscription(rules, nullptr, word.substr(0, 300), "", "NN", 0);
    bounded(rules);
  }
  // The input taken as a compiled block, as a crafted image would hold it:
  // whatever passes the frame check is read only through checked groups.
  std::vector<uint32_t> raw((size + 3) / 4);
  if (size) std::memcpy(raw.data(), data, size);
  if (xsc::RulesOf(reinterpret_cast<const uint8_t*>(raw.data()), size, &rules)) {
    xsc::Lts(rules, piece);
    xsc::Lts(rules, " the quick brown fox jumps over a lazy dog ");  // every letter group
  }
  xsc::RulesTranscription(Fixed(), nullptr, word.substr(0, 300), "", "", 850);
  bounded(Fixed());
  xsc::Syllabify(word.substr(0, 300));
  return 0;
}
