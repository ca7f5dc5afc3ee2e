// Test support: an etkz task run in-process between a task that puts the
// test's items and one that collects what etkz writes, all linked through
// rotating buffers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kernel/item.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "modules/etkz/etkz.h"
#include "modules/etkz/etkz_state.h"

namespace etkz {

// An etkz task between a task that puts the test's items and one that
// collects what etkz writes. Every voice is English, American unless said.
class Harness {
 public:
  explicit Harness(std::vector<std::string> options = {}, int country = 850) {
    module_ = EtkzModuleEntry();
    SykLinkBuffer(&in_, &tk_);
    SykLinkBuffer(&tk_, &out_);
    std::vector<std::string> args = {"etkz"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    int vox[MAX_SYC_VOX] = {1};
    init_ok_ = module_.init(&tk_, vox, static_cast<int>(argv.size()), argv.data(), nullptr) != 0;
    if (!init_ok_) return;
    State& st = state();
    for (VoiceSettings& v : st.voices) v = {true, country, kAlphabetVoice};
    st.voices[1].active = false;
    TakeVoice(st, 0);
  }
  ~Harness() {
    if (init_ok_) module_.close(&tk_);
    for (SycTask* t : {&in_, &tk_, &out_}) {
      SykCloseOut(t);
      SykCloseIn(t);
      SycClose(t);
    }
  }
  bool init_ok() const { return init_ok_; }
  State& state() { return *SycState<State>(&tk_); }

  // Words of a text, cut at blanks, with a separator between them.
  void Words(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find(' ', i);
      if (j == std::string::npos) j = text.size();
      if (j > i) {
        SycPutData(&in_, SYC_PTM_WORD, text.data() + i, static_cast<int>(j - i));
        SycPutData(&in_, SYC_PTM_SEPR, " ", 1);
      }
      i = j + 1;
    }
  }
  // One word item as it stands, then a separator.
  void Word(const std::string& w) {
    SycPutData(&in_, SYC_PTM_WORD, w.data(), static_cast<int>(w.size()));
    SycPutData(&in_, SYC_PTM_SEPR, " ", 1);
  }
  void Item(SycItem it) { SycPut(&in_, &it); }
  void Flush() { Item(SycImmediate(SYC_FLUSH, 0)); }
  void Interrupt(int code, int32_t voice) { module_.interrupt(&tk_, code, &voice); }

  // Counts what etkz writes instead of rendering it.
  void Quiet() { quiet_ = true; }
  uint16_t last_code() const { return last_code_; }
  long items() const { return items_; }

  // Runs etkz on what it was given; renders what it wrote: tokens as
  // word/CLASS, punct/CLASS, punct!eos or a bare bracket, sentence marks as
  // #n, other items as <code>.
  std::string Run() {
    for (int round = 0; round < 1000; ++round) {
      tk_.steps = 0;
      tk_.mode = 1;
      module_.go(&tk_);
      if (Drain() == 0 && (tk_.input_empty || tk_.status != 0)) break;
    }
    std::string s;
    s.swap(got_);
    return s;
  }

 private:
  int Drain() {
    int n = 0;
    for (SycItem it = SycNext(&out_); it.code != SYC_NULL; it = SycNext(&out_), ++n) {
      last_code_ = it.code;
      ++items_;
      if (quiet_) {
        if (it.length != 0) SycDrop(&out_, &it);
        continue;
      }
      std::string payload;
      if (it.length != 0) {
        payload.resize(static_cast<size_t>(SycPayloadSize(it)));
        SycRead(&out_, payload.data(), static_cast<int>(payload.size()));
        it.data = payload.data();
        it.length = static_cast<int16_t>(payload.size());
      }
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
      got_ += (got_.empty() ? "" : " ") + one;
    }
    return n;
  }

  bool quiet_ = false;
  uint16_t last_code_ = SYC_NULL;
  long items_ = 0;
  SycModule module_{};
  SycTask in_, tk_, out_;
  bool init_ok_ = false;
  std::string got_;
};

}  // namespace etkz
