// Test support: a front-end module run in-process. The voice file, the
// resource file and the module's data files are written to a scratch
// directory and loaded as the kernel loads them; the module's task runs in a
// ModuleRig.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appl/resource.h"
#include "appl/voice.h"
#include "kernel/item_text.h"
#include "kernel/static_data.h"
#include "kernel/stream.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/module_rig_test_util.h"

class FrontHarness {
 public:
  // files: name and text of each file of the scratch directory; the voice
  // file is "voix.dsc", the resource file "rsrc.dsc" (when given).
  FrontHarness(SycModule entry, const std::vector<std::pair<std::string, std::string>>& files,
               std::vector<std::string> load_args = {})
      : rig_(entry) {
    char tmpl[] = "/tmp/talivo_front_XXXXXX";
    dir_ = mkdtemp(tmpl);
    bool resources = false;
    for (const auto& [name, text] : files) {
      std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
      resources = resources || name == "rsrc.dsc";
    }
    SycStaticDataReset();
    SycResourcesForget();
    SycVoicesForget();
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    if (resources) SycLoadResources((dir_ + "/rsrc.dsc").c_str());
    SycLoadVoices((dir_ + "/voix.dsc").c_str());
    int marks[MAX_SYC_VOX] = {};
    for (int v = 0; v < SycVoiceCount() && v < MAX_SYC_VOX; ++v) marks[v] = v == 0 ? 1 : 2;
    std::vector<std::string> args = {"/m"};
    args.insert(args.end(), load_args.begin(), load_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    loaded_ = entry.load(marks, static_cast<int>(argv.size()), argv.data(), nullptr) != 0;
    if (loaded_) rig_.Init(marks, {"test"});
  }
  ~FrontHarness() {
    rig_.Close();
    if (loaded_ && rig_.module().release) rig_.module().release(0);
    SycResourcesForget();
    SycVoicesForget();
    SycStaticDataReset();
    std::filesystem::remove_all(dir_);
  }
  FrontHarness(const FrontHarness&) = delete;
  FrontHarness& operator=(const FrontHarness&) = delete;

  bool loaded() const { return loaded_; }
  bool init_ok() const { return rig_.init_ok(); }
  SycTask* task() { return rig_.task(); }
  int Interrupt(int code, int voice) { return rig_.module().interrupt(rig_.task(), code, &voice); }

  void Word(const std::string& text) { rig_.PutData(SYC_PTM_WORD, text); }
  void Separator() { rig_.PutData(SYC_PTM_SEPR, " "); }
  // A notification with its four-character tag.
  void Notif(const char* tag) {
    uint32_t v = 0;
    std::memcpy(&v, tag, 4);
    Item(SycImmediate(SYC_NOTIF, v));
  }
  void Item(SycItem it) { rig_.Put(it); }
  // Words and separators from a text: each blank a separator.
  void Words(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == ' ') {
        Separator();
        ++i;
        continue;
      }
      const size_t j = std::min(text.find(' ', i), text.size());
      Word(text.substr(i, j - i));
      i = j;
    }
  }

  // Runs the module, with a flush after the items given unless told
  // otherwise; the items it wrote as text lines, the flush left out.
  std::vector<std::string> Run(bool flush = true) {
    if (flush) Item(SycImmediate(SYC_FLUSH, 0));
    std::vector<std::string> lines;
    rig_.Run([&](SycItem it) {
      std::string payload;
      rig_.ReadPayload(&it, &payload);
      if (it.code != SYC_FLUSH) lines.push_back(SycItemText(it, true, true));
    });
    return lines;
  }

  // The lines of words and separators in short: a word as its text, a
  // separator as "_", other items by their text form.
  static std::string Short(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
      if (!out.empty()) out += ' ';
      if (l.rfind("SYC_PTM_WORD", 0) == 0) {
        out += l.substr(l.find('{') + 1, l.rfind('}') - l.find('{') - 1);
      } else if (l.rfind("SYC_PTM_SEPR", 0) == 0) {
        out += '_';
      } else if (l.rfind("SYC_NOTIF", 0) == 0) {
        out += "NOTIF";
      } else {
        out += l;
      }
    }
    return out;
  }

 private:
  ModuleRig rig_;
  std::string dir_;
  bool loaded_ = false;
};
