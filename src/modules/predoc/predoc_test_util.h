// Test support: a predoc task run in-process (ModuleRig).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/module_rig_test_util.h"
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
    std::vector<std::string> args = {"predoc"};
    args.insert(args.end(), options.begin(), options.end());
    int vox[MAX_SYC_VOX] = {1};
    rig_.Init(vox, std::move(args));
  }
  bool init_ok() const { return rig_.init_ok(); }
  predoc::State& state() { return *SycState<predoc::State>(rig_.task()); }
  SycTask* task() { return rig_.task(); }

  void Text(const std::string& text) {
    for (size_t i = 0; i < text.size(); i += 2000) rig_.PutData(SYC_TXT, text.substr(i, 2000));
  }
  void Item(SycItem it) { rig_.Put(it); }
  void Flush() { Item(SycImmediate(SYC_FLUSH, 0)); }

  // Runs predoc until it has taken all its input; returns what it wrote.
  std::vector<Got> Run() {
    std::vector<Got> got;
    rig_.Run(
        [&](SycItem it) {
          Got g{it.code, it.length, it.value, {}};
          rig_.ReadPayload(&it, &g.payload);
          g.length = it.length;
          got.push_back(std::move(g));
        },
        100000);
    return got;
  }

  // The collected items as text lines.
  static std::vector<std::string> Lines(const std::vector<Got>& got) {
    std::vector<std::string> out;
    for (const Got& g : got) out.push_back(g.Text());
    return out;
  }

 private:
  ModuleRig rig_{PredocModuleEntry()};
};

}  // namespace predoc_test
