#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/stream.h"
#include "kernel/voice_names.h"
#include "modules/ini/ini.h"
#include "modules/ini/ini_state.h"

namespace {

using Lines = std::vector<std::string>;

// One step of a case: an item put on ini's input, or an interrupt (code 6
// or 7, with a voice for 7).
struct Step {
  SycItem item{};
  std::string text;
  int interrupt = 0;
  int voice = -1;
};
Step Txt(std::string s) { return {SycImmediate(SYC_TXT, 0), std::move(s)}; }
Step Imm(uint16_t code, uint32_t value) { return {SycImmediate(code, value), ""}; }
Step Except(std::string ortho) {
  SycExcept e{};
  ortho.copy(e.ortho, sizeof e.ortho - 1);
  return {SycImmediate(SYC_EXCEPT, 0), std::string(reinterpret_cast<const char*>(&e), sizeof e)};
}
Step Interrupt(int code, int voice = -1) { return {SycImmediate(SYC_NULL, 0), "", code, voice}; }

// ini between a producer and a consumer task, voices 0 and 1 of the given
// languages, voice 0 the initial one; returns the lines ini wrote.
Lines RunIni(int language0, int language1, const std::vector<Step>& steps) {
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
  Lines lines;
  if (m.init(&task, vox, 1, argv, nullptr) == 0) return {"init failed"};
  auto run = [&] {
    for (int round = 0; round < 1000; ++round) {
      task.steps = 0;
      task.mode = 1;
      m.go(&task);
      if (task.input_empty || task.status != 0) break;
    }
    for (SycItem it = SycNext(&out); it.code != SYC_NULL; it = SycNext(&out)) {
      std::string payload(static_cast<size_t>(SycPayloadSize(it)), '\0');
      if (it.length != 0) {
        SycRead(&out, payload.data(), static_cast<int>(payload.size()));
        it.length = static_cast<int16_t>(payload.size());
        it.data = payload.data();
      }
      lines.push_back(it.code == SYC_EXCEPT ? "SYC_EXCEPT" : SycItemText(it, true, true));
    }
  };
  for (const Step& st : steps) {
    if (st.interrupt) {
      run();
      int32_t voice = st.voice;
      m.interrupt(&task, st.interrupt, &voice);
      continue;
    }
    if (st.item.code == SYC_TXT || st.item.code == SYC_EXCEPT) {
      SycPutData(&in, st.item.code, st.text.data(), static_cast<int>(st.text.size()));
    } else {
      SycItem it = st.item;
      SycPut(&in, &it);
    }
  }
  run();
  m.close(&task);
  for (SycTask* t : {&in, &task, &out}) {
    SykCloseOut(t);
    SykCloseIn(t);
    SycClose(t);
  }
  return lines;
}

std::string Word(const std::string& w) { return "SYC_PTM_WORD     {" + w + "}"; }
const std::string kSep = "SYC_PTM_SEPR     { }";
const std::string kFlush = "SYC_FLUSH        0";

TEST(Ini, WordsSeparatorsAndTheItemsBetweenThem) {
  constexpr int en = SYC_LANG_ENGLISH, dn = SYC_LANG_DANISH;
  const struct {
    const char* what;
    int language0, language1;
    std::vector<Step> steps;
    Lines want;
  } cases[] = {
      {"a pending word goes before an exception item, a separator after it", en, en,
       {Txt("one two"), Except("two"), Txt("three\n")},
       {Word("one"), kSep, Word("two"), kSep, "SYC_EXCEPT", kSep, Word("three"), kSep}},
      {"hyphens at line ends inside one text item join the word; the last waits for the flush", en, en,
       {Txt("in-\nside out-\r\nward last-\n"), Imm(SYC_FLUSH, 0)},
       {Word("inside"), kSep, Word("outward"), kSep, Word("last"), kSep, kFlush}},
      {"a hyphenated word before another item keeps its hyphen", en, en,
       {Txt("pre-\n"), Imm(SYC_SIL, 100), Txt("fix\n")},
       {Word("pre-"), kSep, "SYC_SIL          100 ms", Word("fix"), kSep}},
      {"a clear drops the pending word", en, en,
       {Txt("kept lost"), Interrupt(SYC_INT_CLEAR), Imm(SYC_FLUSH, 0)},
       {Word("kept"), kSep, kFlush}},
      {"a reset to a voice of another language lets its text pass", en, dn,
       {Interrupt(SYC_INT_RESET, 1), Txt("as  is\n")},
       {"SYC_TXT          {as  is}"}},
      {"the limit is the initial voice's: 25 when ini does not handle its language", dn, en,
       {Imm(SYC_VOX, 1), Txt("abcdefghijklmnopqrstuvwxyz0123\n")},
       {"SYC_VOX          second", Word("abcdefghijklmnopqrstuvwxy"), kSep, Word("z0123"), kSep}},
      {"a paragraph mark flushes the pending word, a sentence mark does not", en, en,
       {Txt("end"), Imm(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR)), Txt("ing"), Imm(SYC_SGM, SycMakeValue(1, SYC_SGM_PRG))},
       {Word("end"), kSep, "SYC_SGM          PHR # 1", Word("ing"), kSep, "SYC_SGM          PRG # 1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunIni(c.language0, c.language1, c.steps), c.want) << c.what;
}

}  // namespace
