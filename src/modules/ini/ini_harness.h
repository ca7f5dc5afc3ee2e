// Test support: an ini task run in-process between a producer task that puts
// the steps' items and a consumer task that collects what ini writes, linked
// through rotating buffers.
#pragma once

#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/stream.h"
#include "kernel/voice_names.h"
#include "modules/ini/ini.h"
#include "modules/ini/ini_state.h"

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
  const SycModule m = IniModuleEntry();
  SycTask in, task, out;
  SykLinkBuffer(&in, &task);
  SykLinkBuffer(&task, &out);
  int vox[MAX_SYC_VOX] = {1, 2};
  char name[] = "ini";
  char* argv[] = {name};
  std::vector<Got> got;
  const bool ok = m.init(&task, vox, 1, argv, nullptr) != 0;
  auto run = [&] {
    for (int round = 0; round < 1000; ++round) {
      task.steps = 0;
      task.mode = 1;
      m.go(&task);
      if (task.input_empty || task.status != 0) break;
    }
    for (SycItem it = SycNext(&out); it.code != SYC_NULL; it = SycNext(&out)) {
      Got g{it, std::string(static_cast<size_t>(SycPayloadSize(it)), '\0')};
      if (it.length != 0) SycRead(&out, g.payload.data(), static_cast<int>(g.payload.size()));
      got.push_back(std::move(g));
    }
  };
  for (const Step& st : steps) {
    if (!ok) break;
    if (st.interrupt) {
      int32_t voice = st.voice;
      m.interrupt(&task, st.interrupt, &voice);
    } else if (st.item.code == SYC_TXT || st.item.code == SYC_EXCEPT) {
      SycPutData(&in, st.item.code, st.text.data(), static_cast<int>(st.text.size()));
    } else {
      SycItem it = st.item;
      SycPut(&in, &it);
    }
    run();
  }
  if (ok) m.close(&task);
  for (SycTask* t : {&in, &task, &out}) {
    SykCloseOut(t);
    SykCloseIn(t);
    SycClose(t);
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
