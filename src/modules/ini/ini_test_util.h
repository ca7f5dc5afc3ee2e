// Test support: an ini task run in-process (ModuleRig) on a list of steps.
#pragma once

#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/stream.h"
#include "kernel/voice_names.h"
#include "modules/ini/ini.h"
#include "modules/ini/ini_state.h"
#include "modules/module_rig_test_util.h"

namespace ini_test {

using Lines = std::vector<std::string>;

// One step: an item put on ini's input (a text or exception payload in
// `text`), or an interrupt (code 6 or 7, with a voice for 7).
struct Step {
  SycItem item{};
  std::string text;
  int interrupt = 0;
  int voice = -1;
};
inline Step Txt(std::string s) { return {SycImmediate(SYC_TXT, 0), std::move(s)}; }
inline Step Imm(uint16_t code, uint32_t value) { return {SycImmediate(code, value), ""}; }
inline Step Except(std::string ortho) {
  SycExcept e{};
  ortho.copy(e.ortho, sizeof e.ortho - 1);
  return {SycImmediate(SYC_EXCEPT, 0), std::string(reinterpret_cast<const char*>(&e), sizeof e)};
}
inline Step Interrupt(int code, int voice = -1) { return {SycImmediate(SYC_NULL, 0), "", code, voice}; }

// An item ini wrote.
struct Got {
  SycItem item;  // code, value and length
  std::string payload;
};

// Runs ini with voices 0 and 1 of the given languages, voice 0 the initial
// one, on the steps; ini takes each step's item before the next step.
inline std::vector<Got> RunItems(int language0, int language1, const std::vector<Step>& steps) {
  SycVoiceNamesSet({"first", "second"});
  ini::Settings& s = ini::ModuleSettings();
  s = ini::Settings{};
  s.language[0] = language0;
  s.language[1] = language1;
  ModuleRig rig(IniModuleEntry());
  int vox[MAX_SYC_VOX] = {1, 2};
  std::vector<Got> got;
  if (!rig.Init(vox, {"ini"})) return got;
  for (const Step& st : steps) {
    if (st.interrupt) {
      int32_t voice = st.voice;
      rig.module().interrupt(rig.task(), st.interrupt, &voice);
    } else if (st.item.code == SYC_TXT || st.item.code == SYC_EXCEPT) {
      rig.PutData(st.item.code, st.text);
    } else {
      rig.Put(st.item);
    }
    rig.Run([&](SycItem it) {
      Got g{it, {}};
      rig.ReadPayload(&it, &g.payload);
      got.push_back(std::move(g));
    });
  }
  return got;
}

// The same, as the text form of the items (an exception item by its name).
inline Lines RunIni(int language0, int language1, const std::vector<Step>& steps) {
  Lines lines;
  for (Got& g : RunItems(language0, language1, steps)) {
    SycItem it = g.item;
    it.data = g.payload.data();
    lines.push_back(it.code == SYC_EXCEPT ? "SYC_EXCEPT" : SycItemText(it, true, true));
  }
  return lines;
}

}  // namespace ini_test
