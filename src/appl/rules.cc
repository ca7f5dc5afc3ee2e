// The rule compiler: reads a rule file and builds its RuleSet block.
#include "appl/rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "appl/rules_lex.h"
#include "kernel/trace.h"

namespace {

// A set whose block ends up larger than this fails in CompileRules, which checks the size only
// after the whole file has been compiled.
constexpr size_t kMaxBlock = size_t{256} << 20;  // bytes of one compiled set
// Once an expression reaches this many elements, Collect marks it bad, so it is refused with error
// 30 instead of being built.
constexpr size_t kMaxElements = 4096;           // elements of one expression

// Indexed by the number passed to Fail, for example Fail(26) prints "Identificateur de
// groupe/variable deja utilise". Slot 0 is null because 0 means no error, and RuleErrorText maps
// any number outside 1..33 to "non identifiee".
const char* const kErrors[] = {
    nullptr,
    "Syntaxe correcte : CTRLREG fichier.reg fichier.dsc ",
    "Pb memoire non liberee",
    "Ouverture fichier regles (.rgl) impossible",
    "Caractere non reconnu",
    "Identificateur de groupe attendu",
    "Accolade ouvrante attendue",
    "Accolade fermante attendue",
    "Delimiteur de contexte '<' attendu",
    "Delimit. contexte '>' attendu ou ',' manquant ds contexte",
    "Identificateur d'objet attendu",
    "Operateur ':=' attendu dans le corps de la regle",
    "Nouvel objet attendu apres signe :=",
    "Parenthese ouvrante (infos prosodiques) attendue",
    "Valeur constante attendue dans les infos prosod.",
    "Parenthese fermante (infos prosodiques) attendue",
    "Virgule attendue",
    "Erreur dans l'expression du facteur de modif. prosod.",
    "SAUF est le seul autorise ici",
    "Separateur '|' ou ',' attendu dans le corps de l'objet",
    "Virgule attendue dans le corps du nouvel objet",
    "Operateur '+' ou '-' ou valeur constante attendue ds la refObjet",
    "Identificateur de groupe attendu apres SAUF",
    "Crochet ouvrant '[' attendu ds les infos pros.",
    "Crochet fermant ']' attendu ds les infos pros.",
    "Ouverture fichier descripteur (.DSC) impossible",
    "Identificateur de groupe/variable deja utilise",
    "Identificateur non defini",
    "Le groupe defini est vide",
    "Phonemes non trouves dans le fichier descripteur",
    "Le contexte est mal defini ou vide",
    "Objet apres genere est trop gros cf. FACTEUR_DILATATION",
    "Identificateur de variable deja utilise pour cette regle.",
    "Modification prosodique impossible avec variable globale.",
};

// Set through RuleSetErrorStream; every compiler message goes through ErrorStream.
FILE* g_error_stream = nullptr;  // null: the standard error
// Cleared at the start of each CompileRules call. After a failure it holds the positive syntax
// error number, or 0 when the failure came from Stop or from the size limit.
int g_last_error = 0;

FILE* ErrorStream() { return g_error_stream ? g_error_stream : stderr; }

// The block being built: offsets from its start, pointers fetched anew after
// every allocation (the buffer moves as it grows).
struct Pool {
  // The caller's vector, which Pool does not own. Its first bytes must already hold the RuleSet,
  // because Alloc writes the size there.
  std::vector<uint8_t>* b;
  // Rounds the current end up to a multiple of 4 and appends zeroed padding plus n zero bytes: at
  // size 13 with n = 8, the offset is 16 and the size becomes 24. Any pointer taken from At, Set
  // or Phones before a call may dangle afterwards.
  RuleOff Alloc(size_t n) {
    size_t off = (b->size() + 3) & ~size_t{3};
    b->insert(b->end(), off + n - b->size(), 0);
    // The header's 32-bit size follows every growth, clamped at UINT32_MAX.
    Set()->size = static_cast<uint32_t>(std::min(b->size(), size_t{UINT32_MAX}));
    return static_cast<RuleOff>(off);
  }
  template <class T>
  T* At(RuleOff off) {
    return reinterpret_cast<T*>(b->data() + off);
  }
  RuleSet* Set() { return reinterpret_cast<RuleSet*>(b->data()); }
  // Stores the string with its terminating zero and returns its offset, which serves as the offset
  // of the name in the records.
  RuleOff Text(const std::string& s) {
    RuleOff off = Alloc(s.size() + 1);
    std::memcpy(b->data() + off, s.c_str(), s.size() + 1);
    return off;
  }
  DicoPhones* Phones() { return At<DicoPhones>(Set()->phones); }
};

// One element of an expression: a name (with the variable it binds) or an
// operator.
struct Elem {
  // Any punctuation other than "+", "(" and ")" becomes OTHER, and Build refuses OTHER wherever it
  // appears.
  enum Type { LEAF, PLUS, OR, LPAR, RPAR, OTHER } type;
  std::string name, var;
};

// Pads a one-character name to the two-character width of phone symbols: "a" becomes "a ", while
// "ab" and longer names are unchanged.
std::string Pad2(const std::string& s) { return s.size() == 1 ? s + " " : s; }

// A recursive-descent parser over the lexer's tokens that appends records to the pool as it goes.
// err keeps the first error, and vars lists the variables bound by the rule being parsed.
struct Compiler {
  RuleLexer lx;
  Pool pool;
  int err = 0;
  std::vector<std::string> vars;  // variables of the rule being compiled

  // A syntax error: printed, and compilation stops.
  bool Fail(int n) {
    // Only the first error is printed and kept; later calls just return false. OneRule clears err
    // once on purpose, to replace error 30 with error 10.
    if (err) return false;
    err = n;
    std::fprintf(ErrorStream(), "\nERR%d %s ! \n", n, RuleErrorText(n));
    SycTrace(SYC_TRACE_ATTENTION, "ERR%d %s ! (ligne %d du fichier de regles)\n", n,
             RuleErrorText(n), lx.line);
    return false;
  }
  // A failure reported otherwise (line reader, phone count).
  bool Stop() {
    // -1 marks a failure already reported in another form, so CompileRules leaves g_last_error at
    // 0.
    if (!err) err = -1;
    return false;
  }
  bool Ok() const { return err == 0 && !lx.io_error; }

  int Phone(const std::string& name) { return FindRulePhone(name.c_str(), pool.Phones()); }
  int Group(const std::string& name) { return FindGroup(name.c_str(), pool.Set()); }
  // Used both to refuse redefining a group or phone name and to refuse a variable that shares a
  // name with one.
  bool Known(const std::string& name) { return Group(name) >= 0 || Phone(name) >= 0; }
  bool Bound(const std::string& var) {
    return std::find(vars.begin(), vars.end(), var) != vars.end();
  }

  // The member list, the name and the group record are allocated in that order, and rg is fetched
  // after the last allocation so it stays valid. Each group is pushed at the head of the list, so
  // TOUT, added first, ends up last.
  void AddGroup(const std::string& name, const std::set<int>& members) {
    RuleOff list = pool.Alloc(2 * members.size());
    int i = 0;
    // A std::set gives the members sorted and without duplicates, each stored as an int16_t.
    for (int m : members) pool.At<int16_t>(list)[i++] = static_cast<int16_t>(m);
    RuleOff text = pool.Text(name);
    RuleOff g = pool.Alloc(sizeof(RuleGroup));
    RuleGroup* rg = pool.At<RuleGroup>(g);
    rg->name = text;
    rg->count = static_cast<int32_t>(members.size());
    rg->members = list;
    rg->next = pool.Set()->groups;
    pool.Set()->groups = g;
    pool.Set()->group_count++;
  }

  // The phones a member name stands for; false when it is neither a group
  // nor a phone.
  bool Members(const std::string& name, std::set<int>* out) {
    // A group wins over a phone of the same name. Its index is taken as a position counted from
    // the head of the list, which the walk below follows link by link.
    int g = Group(name);
    if (g >= 0) {
      const RuleSet* set = pool.Set();
      const RuleGroup* rg = RuleRef<RuleGroup>(set, set->groups);
      for (int i = 0; i < g && rg; ++i) rg = RuleRef<RuleGroup>(set, rg->next);
      const int16_t* m = RuleGroupMembers(set, rg);
      for (int i = 0; m && i < rg->count; ++i) out->insert(m[i]);
      return true;
    }
    int p = Phone(name);
    if (p < 0) return false;
    out->insert(p);
    return true;
  }

  // Appends external phoneme symbols into the slots after the dictionary's phones, at index count
  // + external_count, so a later EXTERNE_PHONEMES section continues where the earlier one stopped.
  // The total must stay at most MAX_NBPHON - 1.
  bool Externals() {
    DicoPhones* ph = pool.Phones();
    int total = ph->count + pool.Set()->external_count;
    if (total > MAX_NBPHON - 1) {
      SycTrace(SYC_TRACE_ATTENTION, "Trop de phonemes : %d (max MAX_NBPHON=%d)\n", total, MAX_NBPHON);
      std::fprintf(ErrorStream(), "Trop de phonemes : %d (max MAX_NBPHON=%d)\n", total, MAX_NBPHON);
      return Stop();
    }
    // Commas are skipped. The first token that is not a name ends the section and is left for
    // File.
    for (;; lx.Next()) {
      if (lx.Punct(",")) continue;
      if (lx.kind != RTK_NAME) return Ok();
      if (total + 1 > MAX_NBPHON - 1) {
        SycTrace(SYC_TRACE_ATTENTION, "Trop de phonemes : %d (max MAX_NBPHON=%d)\n", total + 1,
                 MAX_NBPHON);
        std::fprintf(ErrorStream(), "Trop de phonemes : %d (max MAX_NBPHON=%d)\n", total + 1,
                     MAX_NBPHON);
        return Stop();
      }
      ph = pool.Phones();
      ph->symbol[total][0] = lx.text[0];
      // A symbol takes the first two characters of the name, with a one-character name padded by a
      // space.
      ph->symbol[total][1] = lx.text.size() > 1 ? lx.text[1] : ' ';
      ph->type[total] = 0;
      ++total;
      pool.Set()->external_count++;
    }
  }

  // Parses definitions of the form NAME { members SAUF excluded ... } up to the end of the file or
  // a PHONEMES or UNITES keyword, which is left for File. A repeated GROUPES keyword is skipped;
  // any other keyword here gives error 5.
  bool Groups() {
    for (;;) {
      if (lx.Keyword("GROUPES")) {
        lx.Next();
        continue;
      }
      if (lx.kind == RTK_EOF || lx.Keyword("PHONEMES") || lx.Keyword("UNITES")) return Ok();
      if (lx.kind != RTK_NAME) return Fail(5);
      std::string name = lx.text;
      // A name already used by a group or a phone, TOUT included, is refused.
      if (Known(name)) return Fail(26);
      lx.Next();
      if (!lx.Punct("{")) return Fail(6);
      lx.Next();
      std::set<int> in, out;
      for (;;) {
        if (lx.Punct("}")) break;
        if (lx.Punct(",")) {
          lx.Next();
          continue;
        }
        // Inside braces the only keyword allowed is SAUF, and it must be followed by a group or
        // phone name.
        if (lx.kind == RTK_KEYWORD) {
          if (lx.text != "SAUF") return Fail(18);
          lx.Next();
          if (lx.kind != RTK_NAME) return Fail(22);
          if (!Members(lx.text, &out)) return Fail(27);
        } else if (lx.kind == RTK_NAME) {
          if (!Members(lx.text, &in)) return Fail(27);
        } else {
          return Fail(7);
        }
        lx.Next();
      }
      lx.Next();
      // The excluded members are removed only after the whole list is read, so order does not
      // matter: { a, b, c SAUF b } gives {a, c}. If nothing is left, error 28 follows.
      for (int x : out) in.erase(x);
      if (in.empty()) return Fail(28);
      AddGroup(name, in);
    }
  }

  // Reports a token that has no place in an expression.
  void Unrecognised() {
    // Only prints the message. The caller sets bad, so the expression later fails as a whole with
    // error 30.
    std::fprintf(ErrorStream(), "%s (%d): unrecognised token '%s'\n", "PSOLAV1\\APP\\ANALYSER",
                 lx.line, lx.text.c_str());
  }

  // Collects expression elements up to a stop token. `join` (contexts of
  // UNITES rules) joins consecutive names into one unit name. `bad` is set
  // when a token cannot take part in an expression.
  template <class Stop>
  bool Collect(Stop stop, bool join, std::vector<Elem>* out, bool* bad) {
    // In join mode, consecutive names merge into one leaf. Any other token, variables included,
    // breaks the run.
    bool joining = false;
    for (; !stop(); lx.Next()) {
      // Reaching the end of the file counts as success here; the caller then fails because its
      // closing token is missing.
      if (lx.kind == RTK_EOF) return true;
      // Elements past the limit are still collected, but the expression is marked bad.
      if (out->size() >= kMaxElements) *bad = true;
      bool was_joining = joining;
      joining = false;
      if (lx.kind == RTK_PUNCT) {
        Elem::Type t = lx.text == "+"   ? Elem::PLUS
                       : lx.text == "(" ? Elem::LPAR
                       : lx.text == ")" ? Elem::RPAR
                                        : Elem::OTHER;
        out->push_back({t, lx.text, ""});
      } else if (lx.Is(RTK_NAME, "||")) {
        out->push_back({Elem::OR, lx.text, ""});
      } else if (lx.kind == RTK_NAME && RuleIsVariable(lx.text)) {
        std::string v = lx.text.substr(1);
        if (out->empty() || out->back().type != Elem::LEAF || !out->back().var.empty()) {
          Unrecognised();
          *bad = true;
          continue;
        }
        if (Known(v)) return Fail(26);
        out->back().var = v;
        if (!Bound(v)) vars.push_back(v);
      } else if (lx.kind == RTK_NAME && join) {
        if (was_joining) {
          out->back().name += Pad2(lx.text);
        } else {
          out->push_back({Elem::LEAF, Pad2(lx.text), ""});
        }
        joining = true;
      } else if (lx.kind == RTK_NAME && Known(lx.text)) {
        out->push_back({Elem::LEAF, lx.text, ""});
      } else {
        Unrecognised();
        *bad = true;
      }
    }
    return true;
  }

  // The index of the ")" matching the "(" at i, or -1.
  static int Match(const std::vector<Elem>& e, int i, int hi) {
    int depth = 0;
    for (int k = i; k < hi; ++k) {
      if (e[k].type == Elem::LPAR) ++depth;
      if (e[k].type == Elem::RPAR && --depth == 0) return k;
    }
    return -1;
  }

  // The variable text is allocated before the node so that node is fetched after the last
  // allocation. A var offset of 0 means no variable.
  RuleOff Node(int kind, int index, RuleOff left, RuleOff right, const std::string& var) {
    RuleOff v = var.empty() ? 0 : pool.Text(var);
    RuleOff n = pool.Alloc(sizeof(RuleNode));
    RuleNode* node = pool.At<RuleNode>(n);
    *node = {left, right, kind, index, v};
    return n;
  }

  // A group is tried first, then a phone. When lenient (contexts of UNITES rules), an unknown name
  // still becomes a phone node with index -1. Operators give 0.
  RuleOff Leaf(const Elem& e, bool lenient) {
    if (e.type != Elem::LEAF) return 0;
    int g = Group(e.name);
    if (g >= 0) return Node(RULE_GROUP, g, 0, 0, e.var);
    int p = Phone(e.name);
    if (p >= 0 || lenient) return Node(RULE_PHONE, p, 0, 0, e.var);
    return 0;
  }

  // The tree of elements [lo, hi): operators right-associative, of equal
  // precedence. 0 when the elements do not make an expression.
  RuleOff Build(const std::vector<Elem>& e, int lo, int hi, bool lenient) {
    if (lo >= hi) return 0;
    if (e[lo].type == Elem::LPAR && Match(e, lo, hi) == hi - 1) return Build(e, lo + 1, hi - 1, lenient);
    if (hi - lo == 1) return Leaf(e[lo], lenient);
    RuleOff left;
    int end;
    if (e[lo].type == Elem::LPAR) {
      int m = Match(e, lo, hi);
      if (m < 0) return 0;
      left = Build(e, lo, m + 1, lenient);
      end = m + 1;
    } else {
      left = Leaf(e[lo], lenient);
      end = lo + 1;
    }
    // An operand that is absent, or not followed by anything, fails the whole range.
    if (!left || end >= hi) return 0;
    int kind;
    if (e[end].type == Elem::PLUS) {
      kind = RULE_SEQ;
    } else if (e[end].type == Elem::OR) {
      kind = RULE_ALT;
    } else {
      return 0;
    }
    RuleOff right = Build(e, end + 1, hi, lenient);
    // Operator nodes carry index -1 and no variable.
    return right ? Node(kind, -1, left, right, "") : 0;
  }

  // A context, after its "<": elements up to ">".
  bool Context(bool unites, RuleOff* out) {
    std::vector<Elem> e;
    bool bad = false;
    // Stopping at ":=" as well means a missing ">" is reported as error 9 instead of swallowing
    // the rule's body.
    if (!Collect([&] { return lx.Punct(">") || lx.Keyword(":="); }, unites, &e, &bad)) return false;
    if (!lx.Punct(">")) return Fail(9);
    lx.Next();
    *out = bad ? 0 : Build(e, 0, static_cast<int>(e.size()), unites);
    return *out ? true : Fail(30);
  }

  // Accepted forms: "_" (no change), a bound variable, a number (op '='), "+", "-" or "*" followed
  // by a number, and "/N", which arrives as a name token. Only the numeric forms may take a "%":
  // "+ 12 %" gives op '+', value 12, percent 1.
  bool Factor(ProsoFactor* f) {
    *f = ProsoFactor{'_', 0, {0, 0}, 0.0f, 0};
    bool number = true;
    if (lx.Is(RTK_NAME, "_")) {
      number = false;
    } else if (lx.kind == RTK_NAME && RuleIsVariable(lx.text)) {
      std::string v = lx.text.substr(1);
      if (!Bound(v)) return Fail(27);
      f->op = '=';
      f->var = pool.Text(v);
      number = false;
    } else if (lx.kind == RTK_NUMBER) {
      f->op = '=';
      f->value = std::strtof(lx.text.c_str(), nullptr);
    } else if (lx.Punct("+") || lx.Punct("-") || lx.Punct("*")) {
      f->op = lx.text[0];
      lx.Next();
      if (lx.kind != RTK_NUMBER) return Fail(14);
      f->value = std::strtof(lx.text.c_str(), nullptr);
    } else if (lx.kind == RTK_NAME && lx.text[0] == '/') {
      std::string v = lx.text.substr(1);
      // The text after "/" must be digits and dots only.
      if (v.empty() || v.find_first_not_of("0123456789.") != std::string::npos) return Fail(14);
      f->op = '/';
      f->value = std::strtof(v.c_str(), nullptr);
    } else {
      return Fail(17);
    }
    lx.Next();
    if (number && lx.Punct("%")) {
      f->percent = 1;
      lx.Next();
    }
    return true;
  }

  // One point record "[F1, F2]" whose F0 is given.
  bool Point(const ProsoFactor& f0, RuleOff* first, RuleOff* last) {
    ProsoRecord r{};
    r.f[0] = f0;
    if (!lx.Punct("[")) return Fail(23);
    lx.Next();
    if (!Factor(&r.f[1])) return false;
    if (!lx.Punct(",")) return Fail(16);
    lx.Next();
    if (!Factor(&r.f[2])) return false;
    if (!lx.Punct("]")) return Fail(24);
    lx.Next();
    RuleOff o = pool.Alloc(sizeof(ProsoRecord));
    *pool.At<ProsoRecord>(o) = r;
    if (*last) pool.At<ProsoRecord>(*last)->next = o;
    else *first = o;
    *last = o;
    return true;
  }

  // Prosody information, after its "(".
  bool Prosody(RuleOff* out) {
    RuleOff first = 0, last = 0;
    if (lx.kind == RTK_NAME && RuleIsVariable(lx.text)) {
      std::string v = lx.text.substr(1);
      if (!Bound(v)) return Fail(27);
      RuleOff text = pool.Text(v);
      first = pool.Alloc(sizeof(ProsoRecord));
      ProsoRecord* r = pool.At<ProsoRecord>(first);
      // r stays valid because nothing is allocated between here and the return.
      for (ProsoFactor& f : r->f) f.op = '_';
      r->var = text;
      lx.Next();
      if (lx.Punct(")")) lx.Next();
      else if (!lx.Punct(";")) return Fail(17);
      *out = first;
      return true;
    }
    if (!Point(ProsoFactor{'_', 0, {0, 0}, 0.0f, 0}, &first, &last)) return false;
    while (!lx.Punct(";")) {
      if (lx.Punct(")")) {
        lx.Next();
        break;
      }
      ProsoFactor f0;
      if (!Factor(&f0) || !Point(f0, &first, &last)) return false;
    }
    *out = first;
    return true;
  }

  // The element is allocated after its texts and starts with next = 0; the callers chain it.
  RuleOff Gen(const std::string& name, const std::string& var, RuleOff proso) {
    RuleOff n = pool.Text(name);
    RuleOff v = var.empty() ? 0 : pool.Text(var);
    RuleOff g = pool.Alloc(sizeof(GenElement));
    *pool.At<GenElement>(g) = GenElement{n, proso, v, 0};
    return g;
  }

  // Parses names joined by "+", each optionally with "( prosody )". The list ends at the first
  // token that is not "+", and an optional ";" is consumed.
  bool GenPhonemes(RuleOff* out) {
    RuleOff last = 0;
    for (;;) {
      if (lx.kind != RTK_NAME) return Fail(12);
      std::string name = lx.text;
      std::string var = RuleIsVariable(name) ? name.substr(1) : "";
      // A plain name must be "_" or a known phone. A variable must already be bound in this rule's
      // contexts or object.
      if (var.empty() ? name != "_" && Phone(name) < 0 : !Bound(var)) return Fail(27);
      lx.Next();
      RuleOff proso = 0;
      if (lx.Punct("(")) {
        if (!var.empty()) return Fail(33);
        lx.Next();
        if (!Prosody(&proso)) return false;
      }
      RuleOff g = Gen(name, var, proso);
      if (last) pool.At<GenElement>(last)->next = g;
      else *out = g;
      last = g;
      if (!lx.Punct("+")) break;
      lx.Next();
    }
    if (lx.Punct(";")) lx.Next();
    return true;
  }

  // Consecutive names form one unit ("p a" gives "p a "), and units are joined by "+". A single
  // name is kept unpadded and checked like a generated phone; names of several parts are not
  // checked. The list ends at ";", which is consumed, or at the end of the file.
  bool GenUnits(RuleOff* out) {
    RuleOff last = 0;
    for (;;) {
      std::string unit, single;
      int n = 0;
      for (; lx.kind == RTK_NAME; lx.Next(), ++n) {
        single = lx.text;
        unit += Pad2(lx.text);
      }
      if (n == 0) return Fail(12);
      std::string var;
      if (n == 1) {
        unit = single;
        if (RuleIsVariable(single)) var = single.substr(1);
        if (var.empty() ? unit != "_" && Phone(unit) < 0 : !Bound(var)) return Fail(27);
      }
      RuleOff g = Gen(unit, var, 0);
      if (last) pool.At<GenElement>(last)->next = g;
      else *out = g;
      last = g;
      if (lx.Punct("+")) {
        lx.Next();
        continue;
      }
      if (lx.Punct(";")) {
        lx.Next();
        return true;
      }
      if (lx.kind == RTK_EOF) return true;
      return Fail(12);
    }
  }

  // Parses [< left context >] object [< right context >] := generation. Variables bound anywhere
  // before ":=" can be used in the generation and are stored with the rule.
  bool OneRule(bool unites) {
    vars.clear();
    Rule r{};
    // A name or "(" starts the object directly; any other punctuation must open a left context.
    if (lx.kind == RTK_PUNCT && !lx.Punct("(")) {
      if (!lx.Punct("<")) return Fail(8);
      lx.Next();
      if (!Context(unites, &r.left)) return false;
    }
    if (!(lx.kind == RTK_NAME || lx.Punct("("))) return Fail(10);
    std::vector<Elem> e;
    bool bad = false;
    // The object is never joined and is always strict, unlike UNITES contexts.
    if (!Collect([&] { return lx.Punct("<") || lx.Keyword(":="); }, false, &e, &bad)) return false;
    r.object = bad ? 0 : Build(e, 0, static_cast<int>(e.size()), false);
    if (!r.object) {
      // Both messages are printed, ERR30 then ERR10, and 10 is the number kept.
      Fail(30);
      err = 0;  // the object error follows and is the one kept
      return Fail(10);
    }
    if (lx.Punct("<")) {
      lx.Next();
      if (!Context(unites, &r.right)) return false;
    }
    if (!lx.Keyword(":=")) return Fail(11);
    lx.Next();
    if (!(unites ? GenUnits(&r.gen) : GenPhonemes(&r.gen))) return false;
    // Each variable record is pushed at the head, so the list runs in reverse order of first
    // binding.
    for (const std::string& v : vars) {
      RuleOff name = pool.Text(v);
      RuleOff o = pool.Alloc(sizeof(RuleVar));
      *pool.At<RuleVar>(o) = RuleVar{name, 0, r.vars};
      r.vars = o;
    }
    RuleOff o = pool.Alloc(sizeof(Rule));
    *pool.At<Rule>(o) = r;
    RuleSet* set = pool.Set();
    // These references into the header are taken after the last allocation, and nothing is
    // allocated before 692, so they stay valid.
    RuleOff& head = unites ? set->unit_rules : set->phoneme_rules;
    RuleOff& cur = unites ? set->current_unit_rule : set->current_phoneme_rule;
    // Rules are chained in file order through the current-rule field of their section.
    if (cur) pool.At<Rule>(cur)->next = o;
    else head = o;
    cur = o;
    return true;
  }

  // A repeated keyword for this same section is skipped. Any other section keyword returns to
  // File, which checks the order; any other keyword gives error 10.
  bool Rules(bool unites) {
    for (;;) {
      if (!Ok()) return false;
      if (lx.kind == RTK_EOF) return true;
      if (lx.Keyword(unites ? "UNITES" : "PHONEMES")) {
        lx.Next();
        continue;
      }
      if (lx.Keyword("PHONEMES") || lx.Keyword("UNITES") || lx.Keyword("GROUPES") ||
          lx.Keyword("EXTERNE_PHONEMES"))
        return true;  // the section order is checked by the caller
      if (lx.kind == RTK_KEYWORD) return Fail(10);
      if (!OneRule(unites)) return false;
    }
  }

  bool File() {
    // Sections are numbered EXTERNE_PHONEMES 1, GROUPES 2, PHONEMES 3, UNITES 4. They may repeat
    // or be skipped but never go back: PHONEMES then GROUPES gives error 4, as does any top-level
    // token that is not a section keyword.
    int section = 0;
    lx.Next();
    for (;;) {
      // Reached with a lexer read error; Stop keeps any error number already set.
      if (!Ok()) return Stop();
      if (lx.kind == RTK_EOF) return true;
      static const char* const kSections[] = {"EXTERNE_PHONEMES", "GROUPES", "PHONEMES", "UNITES"};
      int s = 0;
      for (int i = 0; i < 4; ++i)
        if (lx.Keyword(kSections[i])) s = i + 1;
      if (s == 0 || s < section) return Fail(4);
      section = s;
      lx.Next();
      bool ok = s == 1 ? Externals() : s == 2 ? Groups() : Rules(s == 4);
      if (!ok) return false;
    }
  }
};

}  // namespace

const char* RuleErrorText(int number) {
  // kErrors holds 34 entries, so the numbers 1 to 33 have a text.
  int n = static_cast<int>(sizeof kErrors / sizeof kErrors[0]);
  return number >= 1 && number < n ? kErrors[number] : "non identifiee";
}

void RuleSetErrorStream(FILE* stream) { g_error_stream = stream; }
int RuleLastError() { return g_last_error; }

// The block is laid out as the RuleSet at offset 0, a copy of the phone dictionary, the TOUT
// group, then what the file defines. Returns 0, or -1 leaving a partial block and setting
// g_last_error.
int CompileRules(const DicoPhones* phones, FILE* file, std::vector<uint8_t>* block) {
  g_last_error = 0;
  // The set's own record first, at offset 0 (its size is kept by Alloc).
  block->assign(sizeof(RuleSet), 0);
  Compiler c{{}, {block}, 0, {}};
  c.lx.file = file;
  RuleOff ph = c.pool.Alloc(sizeof(DicoPhones));
  c.pool.Set()->phones = ph;
  DicoPhones* p = c.pool.Phones();
  std::memcpy(p, phones, sizeof(DicoPhones));
  // Clamping keeps the loops below and TOUT within the symbol arrays.
  p->count = std::clamp(p->count, 0, DICO_MAX_PHONES);
  // Symbols past the dictionary's phones are the external phonemes' slots;
  // an empty symbol ends the extended list.
  for (int i = p->count; i < DICO_MAX_PHONES; ++i) {
    p->symbol[i][0] = p->symbol[i][1] = 0;
    p->type[i] = 0;
  }
  std::set<int> all;
  for (int i = 0; i < p->count; ++i) all.insert(i);
  // TOUT is defined before parsing, so rule files can use it but not redefine it. It holds the
  // dictionary's phones only, not the external ones added later.
  c.AddGroup("TOUT", all);
  bool ok = c.File() && c.Ok() && block->size() <= kMaxBlock;
  if (ok) return 0;
  // Failures from Stop or from the size limit leave 0 here.
  g_last_error = c.err > 0 ? c.err : 0;
  if (block->size() > kMaxBlock)
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, " erreur d'allocation dans le fichier %s ligne %d\n",
               "PSOLAV1\\APP\\ANALYSER", __LINE__);
  return -1;
}

// A loader callback taking a RuleLoadArg. On success it returns 1 with rec->data set to the set's
// offset in the execution area; otherwise it returns 0 after a report. A null argument or
// dictionary is treated like a file that cannot be opened.
int LoadRules(void* arg, SycStadFile* rec, void*) {
  const auto* a = static_cast<const RuleLoadArg*>(arg);
  FILE* f = a && a->phones ? std::fopen(rec->name, "r") : nullptr;
  if (!f) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "erreur dans le fichier %s ligne %d\n",
               "PSOLAV1\\APP\\DIC_APP", __LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "ouverture du fichier de regles %s impossible\n", rec->name);
    return 0;
  }
  std::vector<uint8_t> block;
  int r = CompileRules(a->phones, f, &block);
  std::fclose(f);
  if (r != 0) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, " le fichier de regles contient des erreurs (%s).\n",
               RULE_MATCHER_NAME);
    return 0;
  }
  auto* set = reinterpret_cast<RuleSet*>(block.data());
  // The language and a zero phonetic code are written into the compiled header before the copy.
  set->language = static_cast<int16_t>(a->language);
  set->phonetic_code = 0;
  SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, block.size());
  if (!off) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, " erreur dans le fichier %s ligne %d\n",
               "PSOLAV1\\APP\\DIC_APP", __LINE__);
    SycTrace(SYC_TRACE_ATTENTION,
             " allocation de memoire pour les regles de l'apparieur impossible\n");
    return 0;
  }
  // The block is copied whole. Its offsets are counted from the RuleSet at its start, so they stay
  // valid at the new place.
  std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, off), block.data(), block.size());
  rec->data = off;
  return 1;
}
