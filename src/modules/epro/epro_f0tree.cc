// Reader and walk of the pitch target tree.
#include "modules/epro/epro_f0tree.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "kernel/static_data.h"
#include "kernel/trace.h"

namespace {

// Set only by a successful EproF0TreeLoad and cleared at the start of each load. It points into
// the loaded data block.
const EproF0Tree* g_tree = nullptr;
constexpr const char* kSource = "KESTRANE3\\PROSODY\\F0";

// Prefixes "line N: " only when line is nonzero. It returns false so callers can return its result
// directly.
bool Fail(std::string* error, int line, const std::string& what) {
  *error = (line ? "line " + std::to_string(line) + ": " : "") + what;
  return false;
}

}  // namespace

// "//" cuts the rest of any line, and blank lines are skipped. Line numbers count every line,
// comments included.
bool EproF0TreeParse(const std::string& text, std::vector<EproF0Node>* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  std::string line;
  long count = -1;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t c = line.find("//");
    if (c != std::string::npos) line.resize(c);
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (count < 0) {
      // The first non-blank line must announce 1 to EPRO_F0_TREE_NODES nodes.
      if (first != "f0tree" || !(words >> count) || count < 1 || count > EPRO_F0_TREE_NODES)
        return Fail(error, number, "\"f0tree COUNT\" expected (COUNT 1 to " + std::to_string(EPRO_F0_TREE_NODES) + ")");
      out->reserve(static_cast<size_t>(count));
      continue;
    }
    // Checked before the line is parsed, so any node line past the count fails as "more nodes".
    if (static_cast<long>(out->size()) == count) return Fail(error, number, "more nodes than announced");
    std::istringstream all(line);
    long v[9];
    int got = 0;
    while (got < 9 && all >> v[got]) ++got;
    std::string extra;
    // A non-number stops the read early ("41 0 0 x" gives got 3), and a tenth word makes the extra
    // read succeed; both fail the line.
    if (got != 9 || (all >> extra) || !all.eof())
      return Fail(error, number, "nine integers expected");
    // Values are read as long and range-checked before narrowing to int32_t.
    for (long x : v)
      if (x < INT32_MIN || x > INT32_MAX) return Fail(error, number, "number out of range");
    EproF0Node n;
    n.feature = static_cast<int32_t>(v[0]);
    n.threshold = static_cast<int32_t>(v[1]);
    n.below = static_cast<int32_t>(v[2]);
    n.above = static_cast<int32_t>(v[3]);
    for (int k = 0; k < 5; ++k) n.target[k] = static_cast<int32_t>(v[4 + k]);
    out->push_back(n);
  }
  if (count < 0) return Fail(error, 0, "no tree");
  // Reported with the number of the last line read.
  if (static_cast<long>(out->size()) != count) return Fail(error, number, "fewer nodes than announced");
  return true;
}

// Leaves are recognised by a negative feature; only their targets are checked, not their
// successors. Thresholds are not checked.
bool EproF0TreeCheck(const EproF0Node* nodes, int count, std::string* error) {
  if (count < 1) return Fail(error, 0, "empty tree");
  for (int i = 0; i < count; ++i) {
    const EproF0Node& n = nodes[i];
    // The message's text is made only for a node that fails.
    auto fail = [&](const std::string& what) { return Fail(error, 0, "node " + std::to_string(i) + ": " + what); };
    if (n.feature >= EPRO_F0_FEATURES) return fail("feature index " + std::to_string(n.feature) + " not below 103");
    if (n.feature < 0) {
      for (int32_t t : n.target)
        if (t < 1 || t > 1000) return fail("target outside 1 to 1000 Hz");
    } else if (n.below < 0 || n.below >= count || n.above < 0 || n.above >= count) {
      return fail("successor outside the tree");
    }
  }
  // No cycle: a depth-first walk from the root never meets a node on its path.
  std::vector<uint8_t> state(static_cast<size_t>(count), 0);  // 0 new, 1 on the path, 2 done
  // Iterative depth-first walk from the root, the last node. Each stack entry holds a node and
  // which child comes next: 0 is below, 1 is above, 2 means done. Meeting a node still on the path
  // is a cycle. A node already done may be reached again, so shared subtrees pass. Nodes the root
  // cannot reach are checked only by the loop above.
  std::vector<std::pair<int, int>> stack{{count - 1, 0}};
  state[static_cast<size_t>(count - 1)] = 1;
  while (!stack.empty()) {
    // i and next refer into the stack's last entry; they are used before push_back can move it.
    auto& [i, next] = stack.back();
    const EproF0Node& n = nodes[i];
    if (n.feature < 0 || next == 2) {
      state[static_cast<size_t>(i)] = 2;
      stack.pop_back();
      continue;
    }
    const int child = next++ == 0 ? n.below : n.above;
    uint8_t& s = state[static_cast<size_t>(child)];
    if (s == 1) return Fail(error, 0, "node " + std::to_string(child) + ": cycle");
    if (s == 0) {
      s = 1;
      stack.push_back({child, 0});
    }
  }
  return true;
}

// Goes above when the feature's value exceeds the threshold; with threshold 0, feature value 1
// goes above and 0 goes below. It ends only because the tree was checked free of cycles.
const int32_t* EproF0TreeWalk(const EproF0Tree* tree, const int8_t* features) {
  int i = tree->count - 1;
  while (tree->nodes[i].feature >= 0) {
    const EproF0Node& n = tree->nodes[i];
    i = features[n.feature] > n.threshold ? n.above : n.below;
  }
  return tree->nodes[i].target;
}

void EproF0TreeCompile(const std::vector<EproF0Node>& nodes, std::vector<uint8_t>* block) {
  EproF0Tree head{};
  head.count = static_cast<int32_t>(nodes.size());
  SycDataStart(block, EPRO_F0_MAGIC, head);
  // Cut back to the nodes' offset, 24 bytes, so the appended nodes start at nodes[0].
  block->resize(offsetof(EproF0Tree, nodes));
  for (const EproF0Node& n : nodes) SycDataAppend(block, n);
  SycDataFinish(block);
}

// Name and argument are unused. The text is parsed, checked and compiled, and stops at the first
// failure with why set.
bool EproF0TreeCompileText(std::string_view text, const char*, const void*, std::vector<uint8_t>* block,
                           std::string* why) {
  std::vector<EproF0Node> nodes;
  if (!EproF0TreeParse(std::string(text), &nodes, why) ||
      !EproF0TreeCheck(nodes.data(), static_cast<int>(nodes.size()), why))
    return false;
  EproF0TreeCompile(nodes, block);
  return true;
}

const EproF0Tree* EproF0TreeView(const uint8_t* block, size_t size, std::string* why) {
  if (!SycDataHeadOf(block, size, EPRO_F0_MAGIC, offsetof(EproF0Tree, nodes), why)) return nullptr;
  const auto* t = reinterpret_cast<const EproF0Tree*>(block);
  // max keeps a negative count from wrapping the size computation.
  const size_t nodes = offsetof(EproF0Tree, nodes) + static_cast<size_t>(std::max(t->count, 0)) * sizeof(EproF0Node);
  // The size must be the nodes' end rounded up to 8: three nodes give 24 + 108 = 132, which
  // becomes 136.
  if (t->count < 1 || t->count > EPRO_F0_TREE_NODES || (nodes + 7) / 8 * 8 != size) {
    *why = std::to_string(t->count) + " nodes in a block of " + std::to_string(size) + " bytes";
    return nullptr;
  }
  return EproF0TreeCheck(t->nodes, t->count, why) ? t : nullptr;
}

// On any failure, g_tree stays null and the trace names the file, using the record's name when one
// was found.
bool EproF0TreeLoad(const char* const dirs[3]) {
  g_tree = nullptr;
  const char* name = nullptr;
  SycStadFile* rec = SycDataFileFind({"Syc", "English", "Prosody", "Pitch"}, "prosody_f0.tree",
                                     SycDataDirs{{dirs[0], dirs[1], dirs[2]}}, &name);
  std::string why;
  uint32_t size = 0;
  if (rec && SycDataFileLoad(rec, EproF0TreeCompileText, nullptr, &why)) {
    const uint8_t* block = SycDataBlockOf(rec, &size);
    g_tree = EproF0TreeView(block, size, &why);
  }
  if (!g_tree) {
    SycTrace(SYC_TRACE_INTERVENTION, "%s: cannot load the pitch target tree from \"%s\"%s%s\n", kSource,
             rec ? rec->name : name, why.empty() ? "" : ": ", why.c_str());
    return false;
  }
  return true;
}

const EproF0Tree* EproF0TreeLoaded() { return g_tree; }
