// Test support shared by the transcriber's tests and benchmark: the build's
// data (the lexicon made into the build's data directory, the rules and the
// stress table of data/) held in memory as the module's data, and the
// module's task between a producer and a consumer task.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/stream.h"
#include "kernel/syk.h"
#include "ling/lngst.h"
#include "modules/exsc/exsc.h"
#include "modules/exsc/exsc_state.h"

inline std::string ExscReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#if defined(TALIVO_SOURCE_DIR) && defined(TALIVO_BINARY_DIR)
// The build's data, made the module's data (exsc_data()); ok() false with
// the reason in why() when a file is missing or refused.
class ExscBuildData {
 public:
  ExscBuildData() {
    const std::string lex = TALIVO_BINARY_DIR "/data/";
    if (!lexicon_memory(ExscReadFile(lex + "lexicon.all"), ExscReadFile(lex + "totals.all"),
                        ExscReadFile(lex + "adr_fin_groupe.all"), ExscReadFile(lex + "offset_fin_grp.all"), &lex_,
                        &why_))
      return;
    ExscData& d = exsc_data();
    d = ExscData{};
    d.lexicon.entries = reinterpret_cast<const LexiconEntryFile*>(lex_.entries.data());
    d.lexicon.model = &lex_.model;
    d.lexicon.groups = &lex_.groups;
    d.lexicon.offsets = reinterpret_cast<const LexiconOffsets*>(lex_.offsets.data());
    if (!xsc::CompileRules(ExscReadFile(TALIVO_SOURCE_DIR "/data/trans_rules"), &rules_) ||
        !xsc::RulesOf(rules_.data(), rules_.size(), &d.rules) ||
        !xsc::CompileStress(ExscReadFile(TALIVO_SOURCE_DIR "/data/stress_table"), &stress_) ||
        !xsc::StressOf(stress_.data(), stress_.size(), &d.stress)) {
      why_ = "the rules or the stress table of data/ are refused";
      d = ExscData{};
      return;
    }
    ok_ = true;
  }
  ~ExscBuildData() { exsc_data() = ExscData{}; }
  ExscBuildData(const ExscBuildData&) = delete;
  ExscBuildData& operator=(const ExscBuildData&) = delete;
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  LexiconMemory lex_;
  std::vector<uint8_t> rules_, stress_;
  std::string why_;
  bool ok_ = false;
};
#endif

class ExscHarness {
 public:
  // options: the module's arguments ("/v"); country: the voice's accent.
  explicit ExscHarness(std::vector<std::string> options = {}, int country = 850) : options_(std::move(options)) {
    SykLinkBuffer(&in_, &task_);
    SykLinkBuffer(&task_, &out_);
    std::vector<char*> argv;
    for (std::string& o : options_) argv.push_back(o.data());
    module_ = ExscModuleEntry();
    ok_ = module_.init(&task_, nullptr, static_cast<int>(argv.size()), argv.data(), nullptr) != 0;
    if (!ok_) return;
    Stock& s = SycState<ExscState>(&task_)->stock;
    s.voice_active[0] = 1;
    s.voice_country[0] = country;
    stock_set_voice(&s, 0);
  }
  ~ExscHarness() {
    if (ok_) module_.close(&task_);
    for (SycTask* t : {&in_, &task_, &out_}) {
      SykCloseOut(t);
      SykCloseIn(t);
    }
  }
  ExscHarness(const ExscHarness&) = delete;
  ExscHarness& operator=(const ExscHarness&) = delete;

  bool ok() const { return ok_; }

  // A token; any value may be null.
  void Token(const char* word, const char* tag = nullptr, const char* comment = nullptr, const char* xsc = nullptr) {
    CellPtr c(cell_new());
    const std::pair<Atom, const char*> values[] = {
        {ATOM_LNGST_WORD, word}, {ATOM_LNGST_TAG, tag}, {ATOM_LNGST_XSC, xsc}, {ATOM_LNGST_COMMENT, comment}};
    for (const auto& [key, value] : values)
      if (value) cell_pset(key, value, c.get());
    lngst_write(&in_, c.get());
  }
  // The end of a sentence, which has the held tokens processed.
  void Sentence() {
    SycItem it = SycImmediate(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR));
    SycPut(&in_, &it);
  }

  // Runs the module until it has taken its input; the transcription of
  // each token written ("-" for none), other items left out.
  std::vector<std::string> Run() {
    std::vector<std::string> got;
    for (int round = 0; round < 100000; ++round) {
      task_.steps = 0;
      task_.mode = 1;
      module_.go(&task_);
      const size_t before = got.size();
      for (SycItem it = SycNext(&out_); it.code != SYC_NULL; it = SycNext(&out_)) {
        if (it.code != SYC_LNGST) continue;
        CellPtr c(cell_new());
        lngst_read(&out_, &it, c.get());
        const char* x = cell_sget(ATOM_LNGST_XSC, c.get());
        got.push_back(x ? x : "-");
      }
      if (got.size() == before && (task_.input_empty || task_.status != 0)) break;
    }
    return got;
  }

 private:
  std::vector<std::string> options_;
  SycModule module_{};
  SycTask in_, task_, out_;
  bool ok_ = false;
};
