// Test support: a predoc task run in-process between a producer task that
// puts the test's items and a consumer task that collects what predoc
// writes, all linked through rotating buffers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/predoc/predoc.h"
#include "modules/predoc/predoc_state.h"

namespace predoc_test {

struct Got {
  uint16_t code;
  int16_t length;
  uint32_t value;
  std::string payload;
  // The item's text form, as the plain output prints it.
  std::string Text() const {
    SycItem it = SycImmediate(code, value);
    it.length = length;
    it.data = const_cast<char*>(payload.data());
    return SycItemText(it, true, true);
  }
};

class Harness {
 public:
  // language: of every voice; argv: the init options after the trace name.
  explicit Harness(int language = SYC_LANG_ENGLISH, std::vector<std::string> options = {}) {
    SycVoiceNamesSet({"kal", "other"});
    predoc::Settings& s = predoc::ModuleSettings();
    s = predoc::Settings{};
    for (int v = 0; v < MAX_SYC_VOX; ++v) {
      s.language[v] = language;
      s.alphabet[v] = predoc::kNoAlphabet;
    }
    module_ = PredocModuleEntry();
    SykLinkBuffer(&in_, &pd_);
    SykLinkBuffer(&pd_, &out_);
    std::vector<std::string> args = {"predoc"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    int vox[MAX_SYC_VOX] = {1};
    init_ok_ = module_.init(&pd_, vox, static_cast<int>(argv.size()), argv.data(), nullptr) != 0;
  }
  ~Harness() {
    if (init_ok_) module_.close(&pd_);
    for (SycTask* t : {&in_, &pd_, &out_}) {
      SykCloseOut(t);
      SykCloseIn(t);
      SycClose(t);
    }
  }
  bool init_ok() const { return init_ok_; }
  predoc::State& state() { return *SycState<predoc::State>(&pd_); }
  SycTask* task() { return &pd_; }

  void Text(const std::string& text) {
    for (size_t i = 0; i < text.size(); i += 2000) {
      const std::string piece = text.substr(i, 2000);
      SycPutData(&in_, SYC_TXT, piece.data(), static_cast<int>(piece.size()));
    }
  }
  void Item(SycItem it) { SycPut(&in_, &it); }
  void Flush() { Item(SycImmediate(SYC_FLUSH, 0)); }

  // Runs predoc until it has taken all its input; returns what it wrote.
  std::vector<Got> Run() {
    for (int round = 0; round < 100000; ++round) {
      pd_.steps = 0;
      pd_.mode = 1;
      module_.go(&pd_);
      if (Drain() == 0 && (pd_.input_empty || pd_.status != 0)) break;
    }
    std::vector<Got> got;
    got.swap(got_);
    return got;
  }

  // The collected items as text lines.
  static std::vector<std::string> Lines(const std::vector<Got>& got) {
    std::vector<std::string> out;
    for (const Got& g : got) out.push_back(g.Text());
    return out;
  }

 private:
  int Drain() {
    int n = 0;
    for (;;) {
      SycItem it = SycNext(&out_);
      if (it.code == SYC_NULL) break;
      Got g{it.code, it.length, it.value, {}};
      if (it.length != 0) {
        g.payload.resize(static_cast<size_t>(SycPayloadSize(it)));
        SycRead(&out_, g.payload.data(), static_cast<int>(g.payload.size()));
        g.length = static_cast<int16_t>(g.payload.size());
      }
      got_.push_back(g);
      ++n;
    }
    return n;
  }

  SycModule module_{};
  SycTask in_, pd_, out_;
  bool init_ok_ = false;
  std::vector<Got> got_;
};

}  // namespace predoc_test
