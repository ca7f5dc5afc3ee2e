// Test support: an etkz task run in-process (ModuleRig).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kernel/item.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "modules/etkz/etkz.h"
#include "modules/etkz/etkz_state.h"
#include "modules/module_rig_test_util.h"

namespace etkz {

// An etkz task between a task that puts the test's items and one that
// collects what etkz writes. Every voice is English, American unless said.
class Harness {
 public:
  explicit Harness(std::vector<std::string> options = {}, int country = 850) {
    std::vector<std::string> args = {"etkz"};
    args.insert(args.end(), options.begin(), options.end());
    int vox[MAX_SYC_VOX] = {1};
    if (!rig_.Init(vox, std::move(args))) return;
    State& st = state();
    for (VoiceSettings& v : st.voices) v = {true, country, kAlphabetVoice};
    st.voices[1].active = false;
    TakeVoice(st, 0);
  }
  bool init_ok() const { return rig_.init_ok(); }
  State& state() { return *SycState<State>(rig_.task()); }

  // Words of a text, cut at blanks, with a separator between them.
  void Words(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find(' ', i);
      if (j == std::string::npos) j = text.size();
      if (j > i) Word(text.substr(i, j - i));
      i = j + 1;
    }
  }
  // One word item as it stands, then a separator.
  void Word(const std::string& w) {
    rig_.PutData(SYC_PTM_WORD, w);
    rig_.PutData(SYC_PTM_SEPR, " ");
  }
  void Item(SycItem it) { rig_.Put(it); }
  void Flush() { Item(SycImmediate(SYC_FLUSH, 0)); }
  void Interrupt(int code, int32_t voice) { rig_.module().interrupt(rig_.task(), code, &voice); }

  // Counts what etkz writes instead of rendering it.
  void Quiet() { quiet_ = true; }
  uint16_t last_code() const { return last_code_; }
  long items() const { return items_; }

  // Runs etkz on what it was given; renders what it wrote: tokens as
  // word/CLASS, punct/CLASS, punct!eos or a bare bracket, sentence marks as
  // #n, other items as <code>.
  std::string Run() {
    std::string got;
    rig_.Run([&](SycItem it) { Take(it, &got); });
    return got;
  }

 private:
  void Take(SycItem it, std::string* got) {
    last_code_ = it.code;
    ++items_;
    if (quiet_) {
      if (it.length != 0) SycDrop(rig_.out(), &it);
      return;
    }
    std::string payload;
    rig_.ReadPayload(&it, &payload);
    std::string one;
    if (it.code == SYC_LNGST) {
      const char* word = SycLngstPart(it, LNG_WORD);
      const char* punct = SycLngstPart(it, LNG_PUNCT);
      const char* bracket = SycLngstPart(it, LNG_BRACKET);
      const char* eos = SycLngstPart(it, LNG_EOS);
      const char* cls = SycLngstPart(it, LNG_COMMENT);
      one = word ? word : punct ? punct : bracket ? bracket : "?";
      if (eos)
        one += std::string("!") + eos;
      else if (cls)
        one += std::string("/") + cls;
    } else if (it.code == SYC_SGM && SycSubkind(it) == SYC_SGM_PHR) {
      one = "#" + std::to_string(SycNumber(it));
    } else {
      one = "<" + std::to_string(it.code) + ">";
    }
    *got += (got->empty() ? "" : " ") + one;
  }

  bool quiet_ = false;
  uint16_t last_code_ = SYC_NULL;
  long items_ = 0;
  ModuleRig rig_{EtkzModuleEntry()};
};

}  // namespace etkz
