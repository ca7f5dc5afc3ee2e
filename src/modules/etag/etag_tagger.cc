/*
 * Tags a sentence in six passes run by EtagTag, after EtagCollect has built the sentence one token
 * at a time. The sentence keeps text, tag lists and a one-character kind per token in step, with
 * each kind being settled, unknown or punctuation. Punctuation and one-character symbols get fixed
 * lists, and lexicon lookups settle known words. Remaining words get suffix or shape guesses,
 * which lexical rules may extend at the front. Contextual rules then reorder lists by their
 * neighbours' first tags, and EtagChoose keeps only each list's first tag. Rule text is read
 * through rules.Text with the block the rule belongs to.
 */
#include "modules/etag/etag_tagger.h"

#include <cstring>
#include <string_view>

#include "kernel/trace.h"

namespace {

constexpr const char* kSrcLexicals = "KESTRANE3\\TAGGER\\LEXICALS";
// Lexical tests that build a word from the argument and the token give up, with a trace, when
// either input or their sum would pass this length.
constexpr size_t kMaxRuleText = 127;  // longest text a lexical rule builds

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool EndsIgnoringCase(std::string_view word, std::string_view end) {
  return word.size() >= end.size() && SameIgnoringCase(word.substr(word.size() - end.size()), end);
}

// With no "/" the whole list is returned, so "NN" gives "NN" and "NN/VB" gives "NN".
std::string_view FirstTag(std::string_view list) { return list.substr(0, list.find('/')); }

// An empty word or a lexicon with no lookup function counts as not found without calling anything.
bool Lookup(const EtagLexicon& lex, const std::string& word, std::string* tags) {
  return lex.lookup && !word.empty() && lex.lookup(lex.ctx, word.c_str(), tags);
}

bool InLexicon(const EtagLexicon& lex, const std::string& word) {
  std::string tags;
  return Lookup(lex, word, &tags);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits then "st", "nd", "rd" or "th": 1st, 22nd, 103rd, 4th.
bool IsOrdinal(std::string_view w) {
  if (w.size() < 3) return false;
  std::string_view end = w.substr(w.size() - 2);
  if (end != "st" && end != "nd" && end != "rd" && end != "th") return false;
  for (char c : w.substr(0, w.size() - 2))
    if (!IsDigit(c)) return false;
  return true;
}

// An optional "-", digits with "," and ".", optionally a final "s":
// -3, 1,200, 2.5, 1990s.
bool IsNumber(std::string_view w) {
  // The "-" and the final "s" are removed before the digit check. A bare "-" or "s" is left empty
  // and fails because no digit was seen.
  if (!w.empty() && w.front() == '-') w.remove_prefix(1);
  if (!w.empty() && w.back() == 's') w.remove_suffix(1);
  bool digit = false;
  for (char c : w) {
    if (IsDigit(c)) digit = true;
    else if (c != ',' && c != '.') return false;
  }
  return digit;
}

bool IsVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// The fixed list of a one-character symbol word, or null.
const char* SymbolList(std::string_view t) {
  if (t.size() != 1) return nullptr;
  switch (t[0]) {
    case '#': return "SYM/#";
    case '$': return "SYM/$";
    case '%': case '/': case '<': case '>': case '@': case '\\': return "SYM/NN";
    case '&': return "SYM/CC";
    case '*': return "SYM/VBZ/CC";
    case '=': return "SYM/VBZ";
    default: return nullptr;
  }
}

bool MadeOf(std::string_view t, const char* chars) {
  return !t.empty() && t.find_first_not_of(chars) == std::string_view::npos;
}

bool EndsInS(std::string_view t) { return !t.empty() && (t.back() == 's' || t.back() == 'S'); }

// The fixed list of a punctuation token, or null when the tagger treats it
// as a word. quoted: inside a quotation opened by a grave accent.
const char* PunctList(std::string_view t, std::string_view prev, bool* quoted) {
  // quoted carries over from token to token across the whole sentence, so a grave accent affects a
  // later apostrophe.
  if (t.size() == 1) {
    switch (t[0]) {
      case '!': case '.': case '?': return ".";
      case '"': return "\"";
      case '(': case '[': case '{': return "(";
      case ')': case ']': case '}': return ")";
      case ',': return ",";
      case '-': case ':': case ';': return ":";
      case '`': *quoted = true; return "``";
      // After a word ending in "s" or "S", an apostrophe may be a possessive. Inside a quotation
      // the closing quote is ranked first, otherwise POS is. Either way the quotation counts as
      // closed afterwards.
      case '\'': {
        const char* list = !EndsInS(prev) ? "''" : *quoted ? "''/POS" : "POS/''";
        *quoted = false;
        return list;
      }
      default: break;
    }
  }
  if (t == ":-" || t == "..." || t == "--") return ":";
  if (t == "``") return "``";
  if (t == "''") return "''";
  // Any other run made only of ":;-" maps to ":" and any run of ".!?" maps to ".", so "?!" gets
  // ".".
  if (MadeOf(t, ":;-")) return ":";
  if (MadeOf(t, ".!?")) return ".";
  return nullptr;
}

// Calls f on each tag of a "/"-separated list, in order, until f returns true.
template <typename F>
bool AnyTag(std::string_view list, F f) {
  size_t at = 0;
  while (true) {
    size_t slash = list.find('/', at);
    if (f(list.substr(at, slash == list.npos ? list.npos : slash - at))) return true;
    if (slash == list.npos) return false;
    at = slash + 1;
  }
}

bool ListHas(std::string_view list, std::string_view tag) {
  return AnyTag(list, [&](std::string_view t) { return t == tag; });
}

// Moves tag to the front of the list (it is in it).
void MoveToFront(std::string* list, std::string_view tag) {
  std::string out(tag);
  AnyTag(*list, [&](std::string_view t) {
    if (t != tag) (out += '/') += t;
    return false;
  });
  *list = std::move(out);
}

// Tests one lexical rule against token i. BEGINS and DEL_PREFIX match case-sensitively, while IS,
// ENDS, PREV_IS, NEXT_IS and DEL_SUFFIX ignore case. Lexicon probes always use the lowered word,
// but the rule argument is used exactly as written.
bool LexicalTest(const EtagLexicalRec& r, const EtagTables& rules, const EtagSentence& s,
                 size_t i, const EtagLexicon& lex) {
  const std::string& w = s.text[i];
  const std::string_view arg = rules.Text(ETAG_BLOCK_LEXICAL, r.arg);
  switch (r.type) {
    case ETAG_LEX_HAS_CHAR:
      return w.find_first_of(arg) != std::string::npos;
    case ETAG_LEX_IS:
      return SameIgnoringCase(w, arg);
    case ETAG_LEX_BEGINS:
      return w.starts_with(arg);
    case ETAG_LEX_ENDS:
      return EndsIgnoringCase(w, arg);
    case ETAG_LEX_PREV_IS:
      // When a token has no neighbour on that side, a fixed sentinel word is compared instead, so
      // a rule can test for the start or end of the sentence.
      return SameIgnoringCase(i > 0 ? std::string_view(s.text[i - 1]) : "S-T-A-R-T", arg);
    case ETAG_LEX_NEXT_IS:
      return SameIgnoringCase(i + 1 < s.size() ? std::string_view(s.text[i + 1]) : "E-N-D", arg);
    case ETAG_LEX_ADD_PREFIX:
      if (arg.size() > kMaxRuleText) {
        SycTrace(SYC_TRACE_ATTENTION, "%s (%d): temporary prefix too long\n", kSrcLexicals, __LINE__);
        return false;
      }
      if (arg.size() + w.size() > kMaxRuleText) {
        SycTrace(SYC_TRACE_ATTENTION, "%s (%d): word plus temporary prefix too long\n",
                 kSrcLexicals, __LINE__);
        return false;
      }
      // For arg "un" and the word "Happy", the probe is "unhappy".
      return InLexicon(lex, std::string(arg) + Lowered(w));
    case ETAG_LEX_ADD_SUFFIX:
      if (w.size() > kMaxRuleText) {
        SycTrace(SYC_TRACE_ATTENTION, "%s (%d): word too long\n", kSrcLexicals, __LINE__);
        return false;
      }
      if (w.size() + arg.size() > kMaxRuleText) {
        SycTrace(SYC_TRACE_ATTENTION, "%s (%d): word plus temporary suffix too long\n",
                 kSrcLexicals, __LINE__);
        return false;
      }
      return InLexicon(lex, Lowered(w).append(arg));
    case ETAG_LEX_DEL_PREFIX:
    case ETAG_LEX_DEL_SUFFIX: {
      bool prefix = r.type == ETAG_LEX_DEL_PREFIX;
      // The word must contain the argument, or the rest would be cut with a wrong length.
      if (prefix ? !w.starts_with(arg) : !EndsIgnoringCase(w, arg)) return false;
      if (w.size() > kMaxRuleText) {
        SycTrace(SYC_TRACE_ATTENTION, "%s (%d): word too long\n", kSrcLexicals, __LINE__);
        return false;
      }
      // The rest is the word minus the argument's length at the front or the end. For DEL_SUFFIX
      // with "ly", "Quickly" gives "Quick", and the lexicon is asked for "quick".
      std::string_view rest = std::string_view(w).substr(prefix ? arg.size() : 0,
                                                         w.size() - arg.size());
      return InLexicon(lex, Lowered(rest));
    }
    default:
      return false;
  }
}

// The first tag and the word at a position of the window around token i.
struct Slot {
  bool before = false;
  bool after = false;
  std::string_view tag;
  std::string_view word;
};

// Position pos is relative to token i. If j falls outside the sentence, the flag for that side is
// set and both the tag and the word become a sentinel text for that side.
Slot At(const EtagSentence& s, size_t i, int pos) {
  Slot slot;
  long j = long(i) + pos;
  if (j < 0) {
    slot.before = true;
    slot.tag = slot.word = "STAART";
  } else if (size_t(j) >= s.size()) {
    slot.after = true;
    slot.tag = slot.word = "ENND";
  } else {
    slot.tag = FirstTag(s.tags[size_t(j)]);
    slot.word = s.text[size_t(j)];
  }
  return slot;
}

bool ConditionHolds(const EtagConditionRec& c, const EtagTables& rules, const EtagSentence& s,
                    size_t i) {
  Slot slot = At(s, i, c.pos);
  const std::string_view arg = rules.Text(ETAG_BLOCK_CONTEXTUAL, c.arg);
  switch (c.type) {
    case ETAG_COND_TAG: return ListHas(arg, slot.tag);
    case ETAG_COND_WORD: return SameIgnoringCase(slot.word, arg);
    case ETAG_COND_EXACT: return slot.word == arg;
    case ETAG_COND_BEFORE: return slot.before;
    case ETAG_COND_AFTER: return slot.after;
    default: return false;
  }
}

// A rule holds when every group has at least one condition that holds: groups are joined by AND
// and the alternatives inside a group by OR. With zero groups the rule holds for every token.
bool RuleHolds(const EtagContextRec& r, const EtagTables& rules, const EtagSentence& s, size_t i) {
  for (int g = 0; g < r.groups; ++g) {
    bool any = false;
    for (const EtagConditionRec& c : rules.Group(r, g))
      if (ConditionHolds(c, rules, s, i)) {
        any = true;
        break;
      }
    if (!any) return false;
  }
  return true;
}

}  // namespace

// Appends one token, keeping text, tags and kind the same length. The return is false, and nothing
// is added, when the token has neither a word nor punctuation.
bool EtagCollect(const EtagToken& token, const EtagLexicon& lexicon, const EtagOptions& options,
                 EtagSentence* s) {
  bool word = token.word != nullptr;
  if (!word && !token.punct) return false;
  const char* text = word ? token.word : token.punct;
  s->text.emplace_back(text);
  // A given tag list settles the token whatever the lexicon says. With check on, each given tag
  // missing from the lexicon's list is only traced.
  if (token.tag) {
    s->tags.emplace_back(token.tag);
    s->kind += ETAG_SETTLED;
    if (options.check) {
      std::string known;
      Lookup(lexicon, Lowered(text), &known);
      AnyTag(token.tag, [&](std::string_view tag) {
        if (!ListHas(known, tag))
          SycTrace(SYC_TRACE_ATTENTION, "\"%s\" tagged with \"%.*s\" (not in lexicon tag list \"%s\")\n",
                   text, int(tag.size()), tag.data(), known.c_str());
        return false;
      });
    }
  } else if (token.comment && std::strcmp(token.comment, "_GARBAGE_") == 0) {
    s->tags.emplace_back("SYM");
    s->kind += ETAG_SETTLED;
  } else {
    // An empty list is filled by a later pass. Words start as unknown and punctuation as
    // punctuation.
    s->tags.emplace_back();
    s->kind += word ? ETAG_UNKNOWN : ETAG_PUNCT;
  }
  return true;
}

// Runs first so that punctuation the tagger cannot place becomes an unknown word and still goes
// through lookup and guessing. Symbol characters are settled in this same pass.
void EtagFixPunctuation(EtagSentence* s) {
  bool quoted = false;
  for (size_t i = 0; i < s->size(); ++i) {
    const std::string& t = s->text[i];
    if (s->kind[i] == ETAG_PUNCT) {
      const char* list = PunctList(t, i > 0 ? std::string_view(s->text[i - 1]) : "", &quoted);
      if (list) {
        s->tags[i] = list;
        s->kind[i] = ETAG_SETTLED;
        continue;
      }
      SycTrace(SYC_TRACE_ATTENTION, "\"%s\" punctuation treated as a word by tagger\n", t.c_str());
      // There is no continue here, so the demoted token falls into the symbol check below.
      s->kind[i] = ETAG_UNKNOWN;
    }
    if (s->kind[i] == ETAG_UNKNOWN) {
      if (const char* list = SymbolList(t)) {
        s->tags[i] = list;
        s->kind[i] = ETAG_SETTLED;
      }
    }
  }
}

// Only still-unknown tokens are looked up, by their lowered text. A found but empty list leaves
// the token unknown, so it is guessed next.
void EtagLookUp(const EtagLexicon& lexicon, EtagSentence* s) {
  for (size_t i = 0; i < s->size(); ++i) {
    if (s->kind[i] != ETAG_UNKNOWN) continue;
    std::string tags;
    if (Lookup(lexicon, Lowered(s->text[i]), &tags) && !tags.empty()) {
      s->tags[i] = std::move(tags);
      s->kind[i] = ETAG_SETTLED;
    }
  }
}

// A capitalised word inside the sentence is a proper noun. Otherwise the first suffix row that
// fits decides, and shape tests come last.
std::string EtagGuessList(const EtagTables& rules, const std::string& w, bool inside) {
  bool capital = !w.empty() && w[0] >= 'A' && w[0] <= 'Z';
  if (inside && capital) return w.ends_with("'s") ? "NNP|POS/NNP|VBZ" : "NNP";
  size_t vowel = 0;
  while (vowel < w.size() && !IsVowel(w[vowel])) ++vowel;
  if (vowel < w.size()) {
    for (const EtagSuffixRec& row : rules.suffixes) {
      const std::string_view suffix = rules.Text(ETAG_BLOCK_SUFFIXES, row.suffix);
      // The suffix must leave a stem containing that vowel. "beauty" has its vowel at 1 and its
      // stem length is 6 - 2 = 4, so a "ty" row fits. "sty" has no vowel and skips the table.
      if (w.size() > suffix.size() && w.size() - suffix.size() > vowel && w.ends_with(suffix))
        return std::string(rules.Text(ETAG_BLOCK_SUFFIXES, row.tags));
    }
  }
  if (IsOrdinal(w)) return "JJ/NN/RB";
  if (IsNumber(w)) return "CD/NN";
  if (w.ends_with("ss") || w.ends_with("us")) return "NN";
  if (w.ends_with("'s")) return "NN|POS/NN|VBZ";
  if (w.ends_with("s")) return "NNS/VBZ";
  return "NN";
}

void EtagGuess(const EtagTables& rules, EtagSentence* s) {
  for (size_t i = 0; i < s->size(); ++i) {
    if (s->kind[i] != ETAG_UNKNOWN) continue;
    // A token starts a sentence when it is the first one or when the list before it is exactly
    // ".". That list may already be a guess made earlier in this same loop.
    bool inside = i > 0 && s->tags[i - 1] != ".";
    s->tags[i] = EtagGuessList(rules, s->text[i], inside);
  }
}

// Only guessed tokens are touched, since settled ones have a different kind. Rules run in table
// order, and each match puts the rule's tag in front of the list.
void EtagApplyLexical(const EtagTables& rules, const EtagLexicon& lexicon,
                      const EtagOptions& options, EtagSentence* s) {
  for (size_t i = 0; i < s->size(); ++i) {
    if (s->kind[i] != ETAG_UNKNOWN) continue;
    std::string& list = s->tags[i];
    for (const EtagLexicalRec& r : rules.lexical) {
      const std::string_view required = rules.Text(ETAG_BLOCK_LEXICAL, r.required);
      const std::string_view tag = rules.Text(ETAG_BLOCK_LEXICAL, r.tag);
      // The required list must equal the whole current list. After one rule adds a tag, a later
      // rule that required the old list no longer matches.
      if (!required.empty() && required != list) continue;
      // Skipped when the new tag is already first, so applying the same rule twice has no effect.
      if (FirstTag(list) == tag) continue;
      if (!LexicalTest(r, rules, *s, i, lexicon)) continue;
      if (options.verbose) {
        const std::string_view arg = rules.Text(ETAG_BLOCK_LEXICAL, r.arg);
        SycTrace(SYC_TRACE_PLAIN, "Lexical Rule: %s %.*s %.*s %d --> %.*s/%s\n", s->text[i].c_str(),
                 int(arg.size()), arg.data(), int(required.size()), required.data(), int(r.type),
                 int(tag.size()), tag.data(), list.c_str());
      }
      list = std::string(tag) + "/" + list;
    }
  }
}

// The outer loop is over rules, so each rule sees lists changed by earlier rules and by its own
// matches at earlier tokens. Those matches matter because conditions at negative positions read
// neighbours that are already updated.
void EtagApplyContextual(const EtagTables& rules, EtagSentence* s) {
  for (const EtagContextRec& r : rules.contextual) {
    const std::string_view source = rules.Text(ETAG_BLOCK_CONTEXTUAL, r.source);
    const std::string_view target = rules.Text(ETAG_BLOCK_CONTEXTUAL, r.target);
    for (size_t i = 0; i < s->size(); ++i) {
      // The token's kind must equal the rule's kind and its whole list must equal the source, so
      // "NN/VB" does not match a source of "NN".
      if (s->kind[i] != char(r.kind) || s->tags[i] != source) continue;
      if (!RuleHolds(r, rules, *s, i)) continue;
      // A target already in the list is moved to the front. A missing target is added only by
      // rules whose kind is ETAG_UNKNOWN; for other rules the list stays as it was.
      if (ListHas(s->tags[i], target)) MoveToFront(&s->tags[i], target);
      else if (r.kind == ETAG_UNKNOWN) s->tags[i] = std::string(target) + "/" + s->tags[i];
    }
  }
}

void EtagChoose(const EtagOptions& options, EtagSentence* s) {
  for (size_t i = 0; i < s->size(); ++i) {
    std::string& list = s->tags[i];
    size_t slash = list.find('/');
    if (options.verbose)
      SycTrace(SYC_TRACE_PLAIN, "\"%s\" multiple tag %c%s\n", s->text[i].c_str(),
               slash == std::string::npos ? ' ' : '/', list.c_str());
    // Keeps only the first tag: "NN/VB" becomes "NN".
    if (slash != std::string::npos) list.resize(slash);
  }
}

// The order matters. Punctuation must be fixed before lookup so demoted tokens are looked up, and
// guessing and lexical rules see only tokens that are still unknown. Contextual rules need every
// list filled in, and choosing must come last.
void EtagTag(const EtagTables& rules, const EtagLexicon& lexicon, const EtagOptions& options,
             EtagSentence* s) {
  EtagFixPunctuation(s);
  EtagLookUp(lexicon, s);
  EtagGuess(rules, s);
  EtagApplyLexical(rules, lexicon, options, s);
  EtagApplyContextual(rules, s);
  EtagChoose(options, s);
}
