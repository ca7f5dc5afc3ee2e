// Test support shared by the parser's tests, fuzz target and benchmark: the
// module's task run in-process (ModuleRig), with the data of the build (the
// rules of data/, the label model made into the build's data directory) or
// data given as texts.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/stream.h"
#include "ling/lngst.h"
#include "modules/enlp/enlp.h"
#include "modules/enlp/enlp_state.h"
#include "modules/module_rig_test_util.h"

inline std::string EnlpReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#if defined(TALIVO_SOURCE_DIR) && defined(TALIVO_BINARY_DIR)
// Loads the build's parser data; false with the reason.
inline bool EnlpLoadBuildData(std::string* why) {
  return EnlpSetData(EnlpReadFile(TALIVO_SOURCE_DIR "/data/enlp_rules.txt"),
                     EnlpReadFile(TALIVO_BINARY_DIR "/data/enlp_labels.txt"), why);
}
#endif

class EnlpHarness {
 public:
  // options: the module's arguments ("/v").
  explicit EnlpHarness(std::vector<std::string> options = {}) : rig_(EnlpModuleEntry()) {
    std::vector<std::string> args = {"enlp"};
    args.insert(args.end(), options.begin(), options.end());
    if (!rig_.Init(nullptr, std::move(args))) return;
    Stock& s = state()->stock;
    s.voice_active[0] = 1;
    s.voice_country[0] = 850;
    StockSetVoice(&s, 0);
  }

  bool ok() const { return rig_.init_ok(); }
  EnlpState* state() { return SycState<EnlpState>(rig_.task()); }
  SycTask* task() { return rig_.task(); }

  // A token: any of its values may be null.
  void Token(const char* word, const char* tag, const char* bracket = nullptr, const char* punct = nullptr,
             const char* comment = nullptr) {
    CellPtr c(CellNew());
    const std::pair<Atom, const char*> values[] = {{ATOM_LNGST_WORD, word},
                                                   {ATOM_LNGST_PUNCT, punct},
                                                   {ATOM_LNGST_TAG, tag},
                                                   {ATOM_LNGST_BRACKET, bracket},
                                                   {ATOM_LNGST_COMMENT, comment}};
    for (const auto& [key, value] : values)
      if (value) CellSetText(key, value, c.get());
    LngstWrite(rig_.in(), c.get());
  }
  // Tokens from a text: "word/TAG" a tagged word, "(" or ")" a grouping
  // bracket of the tokenizer, "./." a sentence end (its punctuation).
  void Tokens(const std::string& text) {
    size_t i = 0;
    while ((i = text.find_first_not_of(' ', i)) != std::string::npos) {
      const size_t end = std::min(text.find(' ', i), text.size());
      const std::string w = text.substr(i, end - i);
      i = end;
      const size_t slash = w.rfind('/');
      if (w == "(" || w == ")") {
        Token(nullptr, nullptr, w.c_str());
      } else if (slash == std::string::npos) {
        Token(w.c_str(), nullptr);
      } else if (w.substr(slash + 1) == "." || w.substr(slash + 1) == ",") {
        Token(nullptr, w.substr(slash + 1).c_str(), nullptr, w.substr(0, slash).c_str());
      } else {
        Token(w.substr(0, slash).c_str(), w.substr(slash + 1).c_str());
      }
    }
  }
  void Item(uint16_t code, uint32_t value = 0) { rig_.Put(SycImmediate(code, value)); }
  void Sentence() { Item(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR)); }

  // Runs the module until it has taken its input; what it wrote, one entry
  // an item: a bracket token as its bracket, a word as word/tag, a
  // punctuation token as punct/tag, another item in its text form.
  std::vector<std::string> Run() {
    std::vector<std::string> got;
    rig_.Run([&](SycItem it) { got.push_back(Text(it)); }, 100000);
    return got;
  }
  // The same joined by blanks.
  std::string RunText() {
    std::string s;
    for (const std::string& w : Run()) s += (s.empty() ? "" : " ") + w;
    return s;
  }

 private:
  std::string Text(SycItem it) {
    if (it.code != SYC_LNGST) {
      std::string payload;
      rig_.ReadPayload(&it, &payload);
      return SycItemText(it, true, true);
    }
    CellPtr c(CellNew());
    if (LngstRead(rig_.out(), &it, c.get()) != 1) return "?";
    const char* word = CellGetText(ATOM_LNGST_WORD, c.get());
    const char* punct = CellGetText(ATOM_LNGST_PUNCT, c.get());
    const char* tag = CellGetText(ATOM_LNGST_TAG, c.get());
    const char* bracket = CellGetText(ATOM_LNGST_BRACKET, c.get());
    std::string s = word ? word : punct ? punct : "";
    if (tag) s += std::string("/") + tag;
    if (bracket) s += (s.empty() ? "" : "|") + std::string(bracket);
    return s;
  }

  ModuleRig rig_;
};
