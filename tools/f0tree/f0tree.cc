// Pitch target tree from the linear pitch models.
#include "f0tree/f0tree.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace f0tree {
namespace {

// Indexed the same way as Model::terms: 0 start, 1 mid, 2 end.
const char* const kModels[3] = {"f2b_f0_lr_start", "f2b_f0_lr_mid", "f2b_f0_lr_end"};

// Splits "( p.tobi_accent 32.08 (H* !H*) )" into its words without brackets.
std::vector<std::string> Words(const std::string& line) {
  std::string s = line;
  for (char& c : s)
    if (c == '(' || c == ')') c = ' ';
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// Parses one term line, dropping any "R:Syllable." prefix; the position is the part before the
// last dot. "p.tobi_accent 32.08 (H* !H*)" gives position "p", kind "accent", weight 32.08 and
// labels {H*, !H*}. It returns false for unknown kinds or positions and for a weight that isn't a
// whole number, and ReadModels then skips the line.
bool Term_(const std::string& line, Term* t) {
  std::vector<std::string> w = Words(line);
  if (w.size() < 2) return false;
  std::string f = w[0];
  if (f.rfind("R:Syllable.", 0) == 0) f = f.substr(11);
  const size_t dot = f.rfind('.');
  t->position = dot == std::string::npos ? "" : f.substr(0, dot);
  std::string kind = dot == std::string::npos ? f : f.substr(dot + 1);
  if (kind == "tobi_accent") kind = "accent";
  else if (kind == "tobi_endtone") kind = "endtone";
  else if (kind == "old_syl_break") kind = "break";
  else if (kind != "stress" && kind != "Intercept") return false;  // terms the tree does not know
  if (t->position != "" && t->position != "pp" && t->position != "p" && t->position != "n" && t->position != "nn")
    return false;
  t->kind = kind;
  char* end = nullptr;
  t->weight = std::strtod(w[1].c_str(), &end);
  if (!end || *end) return false;
  t->labels.assign(w.begin() + 2, w.end());
  return true;
}

// Maps a position to its Context index; anything else, i.e. the empty position, is the current
// syllable, 2.
int Index(const std::string& position) {
  if (position == "pp") return 0;
  if (position == "p") return 1;
  if (position == "n") return 3;
  if (position == "nn") return 4;
  return 2;
}

// The model's name of an accent of ours: downstepped accents are "!H*".
std::string ModelAccent(const std::string& a) { return a == "H+L*" || a == "H+!H*" ? "!H*" : a; }

// A label group of the tree: its features in question order and, per
// label, the value each feature has (-1: either).
struct Group {
  // Index into Context::accent or Context::tone that this group fixes.
  int slot;  // context index
  // True when the group's labels are tones, false for accents.
  bool tone;
  std::vector<int> features;
  // Per label, its value at each feature; -1 sends the label down both branches.
  std::vector<std::pair<std::string, std::vector<int>>> labels;
};

// Groups are asked in this order: current accent, current tone, next tone, next accent, previous
// accent. Each leaf of one group's subtree becomes the root of the next group's subtree.
std::vector<Group> Groups() {
  // Feature layout: record i-3+k has its accent values at 13+9k..15+9k and
  // its tone values at 16+9k..21+9k; the current record is k = 3.
  const int p = 13 + 9 * 2, cur = 13 + 9 * 3, n = 13 + 9 * 4;
  std::vector<Group> g;
  g.push_back({2, false, {cur + 1, cur, cur + 2},
               {{"", {0, 0, 1}}, {"H*", {1, 0, 0}}, {"L*", {0, 0, 0}}, {"L+H*", {1, 1, 0}},
                {"L*+H", {0, 1, 0}}, {"H+L*", {0, 1, 1}}}});
  g.push_back({2, true, {cur + 6, cur + 5, cur + 7, cur + 8},
               {{"", {0, 0, 0, 0}}, {"H-", {0, 1, 0, 0}}, {"L-", {0, 1, 1, 0}}, {"H-L%", {1, 0, 0, 1}},
                {"L-L%", {1, 0, 1, 1}}, {"H-H%", {1, 0, 0, 0}}, {"L-H%", {1, 0, 1, 0}}}});
  g.push_back({3, true, {n + 6, n + 7, n + 8},
               {{"", {0, -1, -1}}, {"H-L%", {1, 0, 1}}, {"L-L%", {1, 1, 1}}, {"H-H%", {1, 0, 0}},
                {"L-H%", {1, 1, 0}}}});
  g.push_back({3, false, {n + 1, n + 2}, {{"H*", {1, 0}}, {"L*", {0, 0}}, {"", {0, 1}}}});
  g.push_back({1, false, {p + 1, p + 2}, {{"H*", {1, 0}}, {"L*", {0, 0}}, {"", {0, 1}}}});
  return g;
}

// Nodes are appended in post-order, children before parents, so the root is the last node.
struct Builder {
  const Model& model;
  double shift;
  double scale;
  double centre;
  std::vector<Group> groups = Groups();
  std::vector<EproF0Node> nodes;

  int Leaf(const Context& c) {
    double v[3];
    Targets(model, c, centre, shift, scale, v);
    // E.g. v = {150, 170, 160} gives targets {150, 160, 170, 165, 160}.
    const double t[5] = {v[0], (v[0] + v[1]) / 2, v[1], (v[1] + v[2]) / 2, v[2]};
    EproF0Node leaf{-1, 0, -1, -1, {}};
    // Rounded, then clamped to 93..266 Hz; a leaf has feature -1 and no children.
    for (int k = 0; k < 5; ++k) leaf.target[k] = static_cast<int32_t>(std::clamp(std::lround(t[k]), 93L, 266L));
    nodes.push_back(leaf);
    return static_cast<int>(nodes.size()) - 1;
  }

  // The subtree telling apart the candidate labels of group g from its
  // feature f on; returns its node.
  int Node(size_t g, size_t f, std::vector<size_t> cand, Context c) {
    if (g == groups.size()) return Leaf(c);
    const Group& gr = groups[g];
    // With one candidate left, or no feature left to ask, the first candidate is fixed into the
    // context and the next group starts with all its labels.
    if (cand.size() <= 1 || f == gr.features.size()) {
      const std::string& label = gr.labels[cand.empty() ? 0 : cand[0]].first;
      (gr.tone ? c.tone : c.accent)[gr.slot] = label;
      // After the last group, all is empty, and the next call returns a leaf at once.
      std::vector<size_t> all(groups.size() > g + 1 ? groups[g + 1].labels.size() : 0);
      for (size_t k = 0; k < all.size(); ++k) all[k] = k;
      return Node(g + 1, 0, all, c);
    }
    std::vector<size_t> below, above;
    for (size_t k : cand) {
      const int v = gr.labels[k].second[f];
      // below gets labels whose value here isn't 1, above those whose value isn't 0, so -1 labels
      // land on both sides.
      if (v != 1) below.push_back(k);
      if (v != 0) above.push_back(k);
    }
    // A feature that doesn't split the candidates asks no question.
    if (below.empty() || above.empty()) return Node(g, f + 1, cand, c);
    const int b = Node(g, f + 1, below, c);
    const int a = Node(g, f + 1, above, c);
    nodes.push_back({gr.features[f], 0, b, a, {}});
    return static_cast<int>(nodes.size()) - 1;
  }
};

}  // namespace

// Finds each "(set! NAME" in order and reads term lines until one starts with "))". Lines of only
// spaces, tabs, quotes or brackets are skipped, and terms Term_ rejects are dropped; the first
// kept term must be the Intercept.
bool ReadModels(const std::string& text, Model* model, std::string* error) {
  for (int m = 0; m < 3; ++m) {
    const size_t at = text.find(std::string("(set! ") + kModels[m]);
    if (at == std::string::npos) {
      *error = std::string("no model ") + kModels[m];
      return false;
    }
    std::istringstream in(text.substr(at));
    std::string line;
    // Skips the "(set!" line itself.
    std::getline(in, line);
    model->terms[m].clear();
    while (std::getline(in, line) && line.rfind("))", 0) != 0) {
      if (line.find_first_not_of(" \t'(") == std::string::npos) continue;
      Term t;
      if (Term_(line, &t)) model->terms[m].push_back(t);
    }
    if (model->terms[m].empty() || model->terms[m][0].kind != "Intercept") {
      *error = std::string("model ") + kModels[m] + " has no Intercept first";
      return false;
    }
  }
  return true;
}

void Evaluate(const Model& model, const Context& c, double out[3]) {
  for (int m = 0; m < 3; ++m) {
    double v = 0;
    for (const Term& t : model.terms[m]) {
      const int i = Index(t.position);
      if (t.kind == "Intercept") {
        v += t.weight;
      } else if (t.kind == "stress") {
        // Stress counts 1 on any accented syllable.
        v += c.accent[i].empty() ? 0 : t.weight;
      } else if (t.kind == "break") {
        // Break index after the syllable: 4 at a phrase-final tone, 3 at an
        // intermediate one, else 1.
        const std::string& tone = c.tone[i];
        // E.g. "L-L%" gives 4, "H-" gives 3 and no tone gives 1, each times the weight.
        v += t.weight * (tone.empty() ? 1 : tone.find('%') != std::string::npos ? 4 : 3);
      } else {
        // Accents pass through ModelAccent, so H+L* and H+!H* match terms listing "!H*".
        const std::string label = t.kind == "accent" ? ModelAccent(c.accent[i]) : c.tone[i];
        if (!label.empty() && std::find(t.labels.begin(), t.labels.end(), label) != t.labels.end()) v += t.weight;
      }
    }
    out[m] = v;
  }
}

// E.g. centre 165, scale 0.5, shift -10, untoned mid 195 and toned mid 190 give 165 + 15 - 5 - 10
// = 165.
void Targets(const Model& model, const Context& c, double centre, double shift, double scale, double out[3]) {
  // The tones' share (what the tones around the syllable add) keeps its
  // size; the rest is scaled around the centre.
  Context plain = c;
  for (std::string& t : plain.tone) t.clear();
  double u[3];
  Evaluate(model, c, out);
  Evaluate(model, plain, u);
  for (int k = 0; k < 3; ++k) out[k] = centre + scale * (u[k] - centre) + (out[k] - u[k]) + shift;
}

// The mid value of an empty Context.
double Centre(const Model& model) {
  double v[3];
  Evaluate(model, Context{}, v);
  return v[1];
}

std::vector<EproF0Node> Build(const Model& model, double shift, double scale) {
  // The aggregate initialiser replaces the member default, so Groups() runs once here.
  Builder b{model, shift, scale, Centre(model), Groups(), {}};
  std::vector<size_t> all(b.groups[0].labels.size());
  for (size_t k = 0; k < all.size(); ++k) all[k] = k;
  b.Node(0, 0, all, Context{});
  return b.nodes;
}

std::string Write(const std::vector<EproF0Node>& nodes, double shift, double scale) {
  std::ostringstream out;
  out << "// Pitch target tree of the English prosody, made by tools/f0tree from the\n"
         "// linear pitch models of f2bf0lr.scm (Festival, Debian package festival;\n"
         "// see COPYING.festival), evaluated at the accents and tones each leaf\n"
         "// fixes, their distance from the plain syllable's middle pitch (less what\n"
         "// the tones add) scaled by "
      << scale << ", shifted by " << shift
      << " Hz. Female range; the module halves it for a male voice.\n"
         "// feature threshold below above t1 t2 t3 t4 t5 (root last)\n"
      << "f0tree " << nodes.size() << "\n";
  // One line per node in build order, root last, under an "f0tree N" count line.
  for (const EproF0Node& n : nodes) {
    out << n.feature << ' ' << n.threshold << ' ' << n.below << ' ' << n.above;
    for (int32_t t : n.target) out << ' ' << t;
    out << '\n';
  }
  return out.str();
}

}  // namespace f0tree
