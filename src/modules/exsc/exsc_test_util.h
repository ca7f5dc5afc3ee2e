// Test support shared by the transcriber's tests and benchmark: the build's
// data (the lexicon made into the build's data directory, the rules and the
// stress table of data/) held in memory as the module's data, and the
// module's task run in-process (ModuleRig).
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/stream.h"
#include "ling/lngst.h"
#include "modules/exsc/exsc.h"
#include "modules/exsc/exsc_state.h"
#include "modules/exsc/xsc_shipped_test_util.h"
#include "modules/module_rig_test_util.h"

inline std::string ExscReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#if defined(TALIVO_SOURCE_DIR) && defined(TALIVO_BINARY_DIR)
// The build's data, made the module's data (ExscModuleData()); ok() false with
// the reason in why() when a file is missing or refused.
class ExscBuildData {
 public:
  ExscBuildData() {
    const std::string lex = TALIVO_BINARY_DIR "/data/";
    if (!LexiconMemoryBuild(ExscReadFile(lex + "lexicon.all"), ExscReadFile(lex + "totals.all"),
                            ExscReadFile(lex + "adr_fin_groupe.all"), ExscReadFile(lex + "offset_fin_grp.all"), &lex_,
                            &why_))
      return;
    ExscData& d = ExscModuleData();
    d = ExscData{};
    d.lexicon.entries = reinterpret_cast<const LexiconEntryFile*>(lex_.entries.data());
    d.lexicon.model = &lex_.model;
    d.lexicon.groups = &lex_.groups;
    d.lexicon.offsets = reinterpret_cast<const LexiconOffsets*>(lex_.offsets.data());
    if (!shipped_.ok) {
      why_ = "the rules or the stress table of data/ are refused";
      d = ExscData{};
      return;
    }
    d.rules = shipped_.rules;
    d.stress = shipped_.stress;
    ok_ = true;
  }
  ~ExscBuildData() { ExscModuleData() = ExscData{}; }
  ExscBuildData(const ExscBuildData&) = delete;
  ExscBuildData& operator=(const ExscBuildData&) = delete;
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  LexiconMemory lex_;
  XscShipped shipped_;
  std::string why_;
  bool ok_ = false;
};
#endif

class ExscHarness {
 public:
  // options: the module's arguments ("/v"); country: the voice's accent.
  explicit ExscHarness(std::vector<std::string> options = {}, int country = 850) : rig_(ExscModuleEntry()) {
    std::vector<std::string> args = {"exsc"};
    args.insert(args.end(), options.begin(), options.end());
    if (!rig_.Init(nullptr, std::move(args))) return;
    Stock& s = SycState<ExscState>(rig_.task())->stock;
    s.voice_active[0] = 1;
    s.voice_country[0] = country;
    StockSetVoice(&s, 0);
  }

  bool ok() const { return rig_.init_ok(); }

  // A token; any value may be null.
  void Token(const char* word, const char* tag = nullptr, const char* comment = nullptr, const char* xsc = nullptr) {
    CellPtr c(CellNew());
    const std::pair<Atom, const char*> values[] = {
        {ATOM_LNGST_WORD, word}, {ATOM_LNGST_TAG, tag}, {ATOM_LNGST_XSC, xsc}, {ATOM_LNGST_COMMENT, comment}};
    for (const auto& [key, value] : values)
      if (value) CellSetText(key, value, c.get());
    LngstWrite(rig_.in(), c.get());
  }
  // The end of a sentence, which has the held tokens processed.
  void Sentence() { rig_.Put(SycImmediate(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR))); }

  // Runs the module until it has taken its input; the transcription of
  // each token written ("-" for none), other items left out.
  std::vector<std::string> Run() {
    std::vector<std::string> got;
    rig_.Run(
        [&](SycItem it) {
          if (it.code != SYC_LNGST) return;  // the next read skips its payload
          CellPtr c(CellNew());
          LngstRead(rig_.out(), &it, c.get());
          const char* x = CellGetText(ATOM_LNGST_XSC, c.get());
          got.push_back(x ? x : "-");
        },
        100000);
    return got;
  }

 private:
  ModuleRig rig_;
};
