/*
 * Reads decision trees written as text ("tree NAME", then "if FEATURE in v..." or "if FEATURE > t"
 * with a branch and an "else" branch, or "leaf v..."), checks every value against its feature and
 * tree kind, and compiles the nodes into a flat data block. EproTreesLoad finds each kind's file,
 * compiles it through EproTreeCompileText, validates the block with EproTreeView and keeps the
 * view in g_trees, which EproTreeOf then serves. Nodes are appended parent first, so every
 * successor has a larger index than its parent. EproTreeView demands exactly that, which lets
 * EproTreeWalk loop without bounds checks until it reaches a leaf. Features are named either from
 * windows (a stem plus an offset, such as "tag-1") or as single names.
 */
#include "modules/epro/epro_tree.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "kernel/static_data.h"
#include "kernel/trace.h"

namespace {

// Indexed by tree kind. The same name is required on the tree's "tree NAME" line and forms the
// fallback file "prosody_NAME.tree".
constexpr const char* kNames[EPRO_TREES] = {"boundary", "tone", "pause", "accent", "accent_type", "strength", "final"};

// A window is a run of consecutive feature numbers from first, one per offset from from to to, so
// tag's -7..7 gives 15 features with "tag0" at FEAT_TAG + 7.
struct Window {
  const char* stem;
  int first;
  int from, to;  // offsets
  bool is_class;
};
// The stress window runs from -6, so it has 14 features and "stress+7" is FEAT_STRESS + 13.
constexpr Window kWindows[] = {
    {"tag", FEAT_TAG, -7, 7, true},   {"bi", FEAT_BI, -7, 7, false},       {"nbi", FEAT_NBI, -7, 7, false},
    {"si", FEAT_SI, -7, 7, false},    {"nsi", FEAT_NSI, -7, 7, false},     {"head", FEAT_HEAD, -7, 7, true},
    {"stress", FEAT_STRESS, -6, 7, false},
};

struct Single {
  const char* name = nullptr;
  bool is_class;
};
// In feature order starting at FEAT_FORM, so an entry's position gives its feature number.
constexpr Single kSingles[] = {
    {"form", true},           {"break_type", true},  {"syllables", false},      {"words_since_boundary", false},
    {"syls_since_boundary", false}, {"words_since_punct", false}, {"last_punct", true}, {"next_punct", true},
    {"words_to_punct", false}, {"prev_tone", true},   {"prev_accent", true},     {"syls_since_accent", false},
    {"syl_index", false},      {"syl_parity", false}, {"syl_relpos", false},     {"tone", true},
    {"accent", true},         {"stack_pos", false},
};
// The singles must reach exactly EPRO_FEATURES, or name lookups would stop short of the last
// features or run past them.
static_assert(FEAT_FORM + std::size(kSingles) == EPRO_FEATURES);

// What a tree may answer: a list of integers, or ranges of reals.
struct Leaves {
  int count;          // values per leaf (1, or 2 for the final tree)
  const int* values;  // allowed integers, or none for reals
  int n_values;
  // The real range for each value of a leaf, used only when values is null.
  double lo[2], hi[2];
};
constexpr int kBinary[] = {1, 2};
constexpr int kTones[] = {1, 2, 4, 6};
constexpr int kPauses[] = {0, 119, 289, 430};
constexpr int kAccentTypes[] = {1, 2, 3};
// Indexed by kind in kNames order: boundary and accent answer 1 or 2, tone one of four codes,
// pause one of four durations, accent_type 1 to 3, strength one real, and final two reals, each
// within its own range.
constexpr Leaves kLeaves[EPRO_TREES] = {
    {1, kBinary, 2, {}, {}},
    {1, kTones, 4, {}, {}},
    {1, kPauses, 4, {}, {}},
    {1, kBinary, 2, {}, {}},
    {1, kAccentTypes, 3, {}, {}},
    {1, nullptr, 0, {-1.13, 0}, {1.216, 0}},
    {2, nullptr, 0, {-1.164, -0.6362}, {1.593, 1.259}},
};

// Whether a leaf's k-th value is one a tree of the kind may answer.
bool LeafAllowed(int kind, int k, double v) {
  const Leaves& allowed = kLeaves[kind];
  if (!allowed.values) return v >= allowed.lo[k] && v <= allowed.hi[k];
  for (int i = 0; i < allowed.n_values; ++i)
    if (v == allowed.values[i]) return true;
  return false;
}

// Maps a class value to a bit of a 64-bit set: 0 to 61 map to themselves, -1 to 62, the outside
// value to 63. Any other value returns -1, which the parser refuses and the walk treats as not in
// the set.
int SetBit(long v) {
  if (v >= 0 && v <= 61) return static_cast<int>(v);
  if (v == -1) return 62;
  if (v == EPRO_OUTSIDE) return 63;
  return -1;
}

// lines holds the words of each non-blank line and numbers the matching source line number for
// messages. at is the next line to read, and out collects the nodes.
struct Parser {
  const char* name = nullptr;
  int kind = -1;
  std::vector<std::vector<std::string>> lines;  // words of each line
  std::vector<int> numbers;                     // its line number
  size_t at = 0;
  std::vector<EproTreeNode>* out;

  // Always returns false so that callers can return its result directly.
  bool Fail(int line, const char* what, const std::string& word) {
    SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): %s \"%s\"\n", name, line, what, word.c_str());
    return false;
  }

  static bool Number(const std::string& w, double* v) {
    if (w.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(w.c_str(), &end);
    // The whole word must be consumed, and infinities or NaN are refused.
    return *end == '\0' && std::isfinite(*v);
  }
  static bool Integer(const std::string& w, long* v) {
    if (w.empty()) return false;
    char* end = nullptr;
    *v = std::strtol(w.c_str(), &end, 10);
    // The whole word must be consumed, so "1x" is refused.
    return *end == '\0';
  }

  // Parses the node at the current line into index slot; false on a fault.
  bool Node(int slot, int depth) {
    if (at >= lines.size()) return Fail(numbers.empty() ? 0 : numbers.back(), "node missing after", "end of file");
    const std::vector<std::string>& w = lines[at];
    const int line = numbers[at];
    ++at;
    if (depth > EPRO_TREE_DEPTH) return Fail(line, "tree too deep at", w[0]);
    if (static_cast<int>(out->size()) > EPRO_TREE_NODES) return Fail(line, "too many nodes at", w[0]);
    // This reference is used only before the next emplace_back, because appending may reallocate
    // out.
    EproTreeNode& n = (*out)[static_cast<size_t>(slot)];
    n = EproTreeNode{};
    if (w[0] == "leaf") return Leaf(slot, w, line);
    if (w[0] != "if" || w.size() < 4) return Fail(line, "malformed node", w[0]);
    const int f = EproFeatureFind(w[1].c_str());
    if (f < 0) return Fail(line, "unknown feature", w[1]);
    n.feature = f;
    if (w[2] == "in") {
      if (!EproFeatureIsClass(f)) return Fail(line, "set test on a numeric feature", w[1]);
      uint64_t set = 0;
      for (size_t k = 3; k < w.size(); ++k) {
        long v = 0;
        // Values that SetBit cannot place, and non-integers, become -1 and are refused.
        const int bit = Integer(w[k], &v) ? SetBit(v) : -1;
        if (bit < 0) return Fail(line, "malformed class value", w[k]);
        set |= uint64_t{1} << bit;
      }
      n.set = set;
    } else if (w[2] == ">") {
      if (EproFeatureIsClass(f)) return Fail(line, "threshold on a class feature", w[1]);
      double t = 0;
      // The threshold must be an integer plus one half within 1e-9, for example 0.5 or 3.5. "1" is
      // refused.
      if (w.size() != 4 || !Number(w[3], &t) || std::fabs(t - std::floor(t) - 0.5) > 1e-9)
        return Fail(line, "malformed threshold", w[3]);
      n.threshold = t;
    } else {
      return Fail(line, "malformed test", w[2]);
    }
    // The yes child is appended after its parent, so its index is always larger, as EproTreeView
    // requires.
    const int yes = static_cast<int>(out->size());
    out->emplace_back();
    (*out)[static_cast<size_t>(slot)].yes = yes;
    if (!Node(yes, depth + 1)) return false;
    // "else" must stand alone on its line, right after the whole yes subtree.
    if (at >= lines.size() || lines[at].size() != 1 || lines[at][0] != "else")
      return Fail(at < lines.size() ? numbers[at] : line, "\"else\" expected for the test of line", std::to_string(line));
    ++at;
    const int no = static_cast<int>(out->size());
    out->emplace_back();
    (*out)[static_cast<size_t>(slot)].no = no;
    return Node(no, depth + 1);
  }

  bool Leaf(int slot, const std::vector<std::string>& w, int line) {
    const Leaves& allowed = kLeaves[kind];
    // A leaf line is "leaf" followed by exactly as many values as the kind needs: 1, or 2 for
    // final.
    if (static_cast<int>(w.size()) != 1 + allowed.count) return Fail(line, "malformed leaf", w[0]);
    EproTreeNode& n = (*out)[static_cast<size_t>(slot)];
    // A feature of -1 is what marks the node as a leaf for both the walk and the check.
    n.feature = -1;
    for (int k = 0; k < allowed.count; ++k) {
      const std::string& word = w[static_cast<size_t>(k + 1)];
      double v = 0;
      if (!Number(word, &v)) return Fail(line, "malformed leaf value", word);
      if (!LeafAllowed(kind, k, v)) return Fail(line, "leaf out of range", word);
      n.leaf[k] = v;
    }
    return true;
  }
};

// One view per tree kind into its loaded data block. It is null until loaded, and stays null after
// a failed load.
const EproTree* g_trees[EPRO_TREES];

bool Refuse(std::string* why, const std::string& what) {
  *why = what;
  return false;
}

}  // namespace

// Out-of-range kinds give "?" instead of reading past kNames.
const char* EproTreeName(int kind) { return kind >= 0 && kind < EPRO_TREES ? kNames[kind] : "?"; }

// The feature number minus the window's first gives the offset index. FEAT_TAG + 6 gives k = 6,
// offset -1, "tag-1", and only positive offsets get "+". Numbers beyond the windows come from
// kSingles.
std::string EproFeatureName(int feature) {
  for (const Window& w : kWindows) {
    const int k = feature - w.first;
    if (k >= 0 && k <= w.to - w.from) {
      const int offset = w.from + k;
      return std::string(w.stem) + (offset > 0 ? "+" : "") + std::to_string(offset);
    }
  }
  if (feature >= FEAT_FORM && feature < EPRO_FEATURES) return kSingles[feature - FEAT_FORM].name;
  return "?";
}

// A feature belongs to a window when it lies between first and first + (to - from). Anything else
// is looked up in kSingles, and out-of-range numbers are never class features.
bool EproFeatureIsClass(int feature) {
  for (const Window& w : kWindows)
    if (feature >= w.first && feature <= w.first + w.to - w.from) return w.is_class;
  return feature >= FEAT_FORM && feature < EPRO_FEATURES && kSingles[feature - FEAT_FORM].is_class;
}

// A linear search over every generated name, with -1 when nothing matches.
int EproFeatureFind(const char* name) {
  for (int f = 0; f < EPRO_FEATURES; ++f)
    if (EproFeatureName(f) == name) return f;
  return -1;
}

// Cuts each line at "#", splits it into words and drops empty lines, keeping the source line
// numbers. The first line must be "tree NAME" for this kind, the root is parsed into slot 0, and
// every remaining line must then be consumed. On failure out may hold a partial tree.
bool EproTreeParse(const char* name, const std::string& text, int kind, std::vector<EproTreeNode>* out) {
  Parser p;
  p.name = name;
  p.out = out;
  out->clear();
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    p.lines.push_back(std::move(w));
    p.numbers.push_back(number);
  }
  if (p.lines.empty()) return p.Fail(0, "no tree in", name);
  const std::vector<std::string>& head = p.lines[0];
  if (head.size() != 2 || head[0] != "tree") return p.Fail(p.numbers[0], "\"tree NAME\" expected, not", head[0]);
  if (head[1] != EproTreeName(kind)) return p.Fail(p.numbers[0], "unknown tree", head[1]);
  p.kind = kind;
  p.at = 1;
  out->emplace_back();
  if (!p.Node(0, 0)) return false;
  if (p.at != p.lines.size()) return p.Fail(p.numbers[p.at], "text after the tree", p.lines[p.at][0]);
  return true;
}

// Starts at node 0 and follows yes or no until a leaf, returning a pointer to its values.
// Termination relies on EproTreeView's rule that successors come after their node.
const double* EproTreeWalk(const EproTree* tree, const int32_t* features) {
  int i = 0;
  for (;;) {
    const EproTreeNode& n = tree->nodes[i];
    if (n.feature < 0) return n.leaf;
    const int32_t v = features[n.feature];
    bool holds;
    if (EproFeatureIsClass(n.feature)) {
      const int bit = SetBit(v);
      // A value that has no bit, or whose bit is not in the set, takes the no branch.
      holds = bit >= 0 && (n.set >> bit & 1);
    } else {
      // Numeric features compare the integer value against the half-integer threshold.
      holds = v > n.threshold;
    }
    i = holds ? n.yes : n.no;
  }
}

// Writes a header with the kind and node count, then the nodes one after another.
void EproTreeCompile(int kind, const std::vector<EproTreeNode>& nodes, std::vector<uint8_t>* block) {
  EproTree head{};
  head.kind = kind;
  head.count = static_cast<int32_t>(nodes.size());
  SycDataStart(block, EPRO_TREE_MAGIC, head);
  // Cuts the block back to where the node array begins, so the first node lands exactly at
  // offsetof(EproTree, nodes).
  block->resize(offsetof(EproTree, nodes));
  for (const EproTreeNode& n : nodes) SycDataAppend(block, n);
  SycDataFinish(block);
}

bool EproTreeCompileText(std::string_view text, const char* name, const void* arg, std::vector<uint8_t>* block,
                         std::string*) {
  // arg points at the tree kind, as EproTreesLoad passes it. Parse errors are reported through the
  // trace.
  const int kind = *static_cast<const int*>(arg);
  std::vector<EproTreeNode> nodes;
  if (!EproTreeParse(name, std::string(text), kind, &nodes)) return false;
  EproTreeCompile(kind, nodes, block);
  return true;
}

// Checks the block before it is used: header and magic, matching kind, a node count of 1 to
// EPRO_TREE_NODES + 2 that exactly fills the size, and then each node. A node needs a known
// feature or a leaf in range, successors after it and inside the tree, and a finite threshold for
// numeric tests. On refusal it returns null and sets why.
const EproTree* EproTreeView(const uint8_t* block, size_t size, int kind, std::string* why) {
  if (!SycDataHeadOf(block, size, EPRO_TREE_MAGIC, offsetof(EproTree, nodes), why)) return nullptr;
  const auto* t = reinterpret_cast<const EproTree*>(block);
  if (t->kind != kind) return Refuse(why, std::string("a ") + EproTreeName(t->kind) + " tree where a " +
                                              EproTreeName(kind) + " tree is expected"), nullptr;
  if (t->count < 1 || t->count > EPRO_TREE_NODES + 2 ||
      size != offsetof(EproTree, nodes) + static_cast<size_t>(t->count) * sizeof(EproTreeNode))
    return Refuse(why, std::to_string(t->count) + " nodes in a block of " + std::to_string(size) + " bytes"), nullptr;
  for (int i = 0; i < t->count; ++i) {
    const EproTreeNode& n = t->nodes[i];
    const std::string node = "node " + std::to_string(i) + ": ";
    if (n.feature < -1 || n.feature >= EPRO_FEATURES)
      return Refuse(why, node + "feature " + std::to_string(n.feature) + " unknown"), nullptr;
    if (n.feature < 0) {
      for (int k = 0; k < kLeaves[kind].count; ++k)
        if (!LeafAllowed(kind, k, n.leaf[k])) return Refuse(why, node + "leaf out of range"), nullptr;
    } else if (n.yes <= i || n.no <= i || n.yes >= t->count || n.no >= t->count) {
      return Refuse(why, node + "successor not after it inside the tree"), nullptr;
    } else if (!EproFeatureIsClass(n.feature) && !std::isfinite(n.threshold)) {
      return Refuse(why, node + "threshold not finite"), nullptr;
    }
  }
  return t;
}

// Loads the kinds in order and stops at the first failure, leaving that kind and all later ones
// null. The file is found through the data configuration path or the fallback "prosody_NAME.tree".
bool EproTreesLoad(const char* const dirs[3]) {
  for (int kind = 0; kind < EPRO_TREES; ++kind) {
    // Cleared first, so a failed reload leaves null rather than an earlier tree.
    g_trees[kind] = nullptr;
    const std::string fallback = "prosody_" + std::string(kNames[kind]) + ".tree";
    const char* name = nullptr;
    SycStadFile* rec = SycDataFileFind({"Syc", "English", "Prosody", "Trees", kNames[kind]}, fallback.c_str(),
                                       SycDataDirs{{dirs[0], dirs[1], dirs[2]}}, &name);
    std::string why;
    uint32_t size = 0;
    if (rec && SycDataFileLoad(rec, EproTreeCompileText, &kind, &why)) {
      const uint8_t* block = SycDataBlockOf(rec, &size);
      g_trees[kind] = EproTreeView(block, size, kind, &why);
    }
    if (!g_trees[kind]) {
      SycTrace(SYC_TRACE_INTERVENTION, "%s: cannot load the %s tree from \"%s\"%s%s\n", "KESTRANE3\\PROSODY\\PHRASER",
               kNames[kind], rec ? rec->name : name, why.empty() ? "" : ": ", why.c_str());
      return false;
    }
  }
  return true;
}

// Null for unknown kinds and for kinds that failed or were never loaded.
const EproTree* EproTreeOf(int kind) { return kind >= 0 && kind < EPRO_TREES ? g_trees[kind] : nullptr; }
