// Test support: the prosody module on a task of its own, fed with sentences
// written compactly, and readable dumps of the structure it builds.
//
// A sentence: blank-separated tokens. "(NP", "(" and ")" are brackets; other
// tokens are "text/TAG" or "text/TAG/transcription" with "_" for the blanks
// of the transcription. A text without letters or digits is punctuation; the
// last token other than a bracket, when it is punctuation, ends the sentence
// (Lngst_eos "yes").
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/stream.h"
#include "ling/lngst.h"
#include "ling/node.h"
#include "modules/epro/epro.h"
#include "modules/epro/epro_state.h"
#include "modules/epro/epro_words.h"
#include "modules/module_rig_test_util.h"

namespace epro_test {

// "(", "(NP" and ")" are brackets; "(/(" is a bracket token of punctuation.
inline bool IsBracket(const std::string& t) {
  return t == ")" || (!t.empty() && t[0] == '(' && t.find('/') == std::string::npos);
}

inline std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The index of the last token that is not a bracket.
inline size_t LastToken(const std::vector<std::string>& tokens) {
  size_t last = tokens.size();
  for (size_t k = 0; k < tokens.size(); ++k)
    if (!IsBracket(tokens[k])) last = k;
  return last;
}

// Fills a token cell from one fixture token.
inline void Token(const std::string& t, bool last, Cell* c) {
  if (IsBracket(t)) {
    CellSetText(ATOM_LNGST_BRACKET, t.c_str(), c);
    return;
  }
  const size_t a = t.find('/', 1);
  const std::string text = t.substr(0, a);
  std::string tag = a == std::string::npos ? "" : t.substr(a + 1);
  std::string xsc;
  const size_t b = tag.find('/', 1);
  if (b != std::string::npos) {
    xsc = tag.substr(b + 1);
    tag.resize(b);
    for (char& ch : xsc)
      if (ch == '_') ch = ' ';
  }
  bool letters = false;
  for (char ch : text) letters |= std::isalnum(static_cast<unsigned char>(ch)) != 0;
  CellSetText(letters ? ATOM_LNGST_WORD : ATOM_LNGST_PUNCT, text.c_str(), c);
  if (!tag.empty()) CellSetText(ATOM_LNGST_TAG, tag.c_str(), c);
  if (!xsc.empty()) CellSetText(ATOM_LNGST_XSC, xsc.c_str(), c);
  if (!letters && last) CellSetText(ATOM_LNGST_EOS, "yes", c);
}

// The module's task run in-process (ModuleRig). Voice 0 is American, voice 1
// British, the others inactive.
class Harness {
 public:
  explicit Harness(std::vector<std::string> options = {}) {
    rig_.Init(nullptr, std::move(options));
    EproState* s = st();
    if (!s) return;
    s->voice_active[0] = s->voice_active[1] = 1;
    s->voice_country[0] = EPRO_COUNTRY_USA;
    s->voice_country[1] = EPRO_COUNTRY_GBR;
    EproSetVoice(s, 0, true);
  }

  int init() const { return rig_.init_ok() ? 1 : 0; }
  EproState* st() { return SycState<EproState>(rig_.task()); }
  SycTask& task() { return *rig_.task(); }

  // Puts the sentence's tokens straight into the stock.
  void Stock(const std::string& sentence) {
    const std::vector<std::string> tokens = Split(sentence);
    const size_t last = LastToken(tokens);
    for (size_t k = 0; k < tokens.size(); ++k)
      Token(tokens[k], k == last, st()->stock[static_cast<size_t>(st()->stock_count++)]);
    st()->stage = 1;
  }
  // Runs stages 1 to last.
  void Stages(int last) {
    static int (*const kStages[])(EproState*) = {EproBuildStructure, EproPhraseSentence, EproMarkAccents,
                                                 EproConnectedSpeechAndDurations, EproPitchTargets,
                                                 EproAllophoneLabels};
    for (int k = 0; k < last; ++k) kStages[k](st());
  }

  // Stream side: tokens and items on the module's input.
  void Send(const std::string& sentence) {
    const std::vector<std::string> tokens = Split(sentence);
    const size_t last = LastToken(tokens);
    for (size_t k = 0; k < tokens.size(); ++k) {
      CellPtr c(CellNew());
      Token(tokens[k], k == last, c.get());
      LngstWrite(rig_.in(), c.get());
    }
  }
  void Item(uint16_t code, uint32_t value = 0) { rig_.Put(SycImmediate(code, value)); }
  // Runs the module until it has taken its input; what it wrote, one line
  // an item (tokens as their word or punctuation).
  std::vector<std::string> Run() {
    std::vector<std::string> got;
    rig_.Run(
        [&](SycItem it) {
          if (it.code == SYC_LNGST) {
            CellPtr c(CellNew());
            LngstRead(rig_.out(), &it, c.get());
            const char* w = CellGetText(ATOM_LNGST_WORD, c.get());
            got.push_back(w ? w : "?");
            return;
          }
          std::string payload;
          rig_.ReadPayload(&it, &payload);
          got.push_back(SycItemText(it, true, true));
        },
        10000);
    return got;
  }
  int statuses() const { return rig_.statuses(); }

  // Dumps. Words: "text:class:stack_pos", punctuation "<text>".
  std::string Words() {
    std::string out;
    DlistNode* root = st()->words->root;
    for (Xlink* x = root->ring->next; x != root->ring; x = x->next) {
      Cell* c = x->to->data;
      if (!out.empty()) out += ' ';
      if (x->to->owner == st()->punctuation) {
        out += std::string("<") + CellGetText(ATOM_TEXT, c) + ">";
        continue;
      }
      out += std::string(CellGetText(ATOM_TEXT, c)) + ":" + std::to_string(CellGetInt(ATOM_TAG, c)) + ":" +
             std::to_string(CellGetInt(ATOM_STACK_POS, c));
    }
    return out;
  }
  // One text per word of the sentence, joined by sep.
  template <class Show>
  std::string EachWord(const char* sep, Show show) {
    std::vector<EproWord> words;
    EproWords(st(), &words);
    std::string out;
    for (const EproWord& w : words) out += (out.empty() ? "" : sep) + show(w);
    return out;
  }
  static std::string Text(const EproWord& w) { return CellGetText(ATOM_TEXT, w.n->data); }
  static std::string Int(Atom key, DlistNode* n) { return std::to_string(CellGetInt(key, n->data)); }

  // Syllables of every word: "lex_stress[label position ...]" and "+" when
  // a morpheme boundary follows, words separated by " | ".
  std::string Syllables() {
    return EachWord(" | ", [this](const EproWord& w) {
      std::string out;
      for (DlistNode* s : w.syllables) {
        std::vector<DlistNode*> ph;
        EproLinkedAll(s, st()->phonemes, &ph);
        out += Int(ATOM_LEX_STRESS, s) + "[";
        for (size_t k = 0; k < ph.size(); ++k)
          out += (k ? " " : "") + std::string(CellGetText(ATOM_LABEL, ph[k]->data)) + Int(ATOM_POSITION, ph[k]);
        out += CellGetInt(ATOM_MORPHEME, s->data) ? "]+" : "]";
      }
      return out;
    });
  }
  // Per word: "text(break_index,break_type)"; "text/head".
  std::string Breaks() {
    return EachWord(" ", [](const EproWord& w) {
      return Text(w) + "(" + Int(ATOM_BREAK_INDEX, w.n) + "," + Int(ATOM_BREAK_TYPE, w.n) + ")";
    });
  }
  std::string Heads() {
    return EachWord(" ", [](const EproWord& w) { return Text(w) + "/" + Int(ATOM_HEAD, w.n); });
  }
  // Accents and tones per word: "text" with "*accent" per accented
  // syllable and "%tone" when it ends a phrase.
  std::string Intonation() {
    return EachWord(" ", [](const EproWord& w) {
      std::string out = Text(w);
      for (DlistNode* s : w.syllables) {
        if (CellGetInt(ATOM_ACCENT, s->data)) out += "*" + Int(ATOM_ACCENT, s);
        if (CellGetInt(ATOM_BOUNDARY, s->data)) out += "%" + Int(ATOM_BOUNDARY, s);
      }
      return out;
    });
  }
  // The phonemes root in order: labels, pauses with their duration
  // ("#50"), other items as "item".
  std::string Phonemes() {
    std::string out;
    DlistNode* root = st()->phonemes->root;
    for (Xlink* x = root->ring->next; x != root->ring; x = x->next) {
      if (!out.empty()) out += ' ';
      Cell* c = x->to->data;
      if (x->to->owner == st()->items) {
        out += "item";
        continue;
      }
      const std::string l = CellGetText(ATOM_LABEL, c);
      out += l;
      if (l == "#" || l == "^") out += std::to_string(static_cast<int>(CellGetDouble(ATOM_DURATION, c)));
    }
    return out;
  }
 private:
  ModuleRig rig_{EproModuleEntry()};
};

}  // namespace epro_test
