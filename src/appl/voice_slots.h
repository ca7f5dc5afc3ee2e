// The voices of a back-end module (unit matcher, regulator, synthesizer):
// the options they share, each voice's acoustic dictionary located at load
// and shared by the voices that name the same descriptor, the voices a task
// uses, and the switching procedure with its fallbacks.
//
// A module keeps its own dictionary record (what it copies from the
// descriptor and the static entries of the files it loads); the table keeps
// which record serves which voice, and calls the module's steps:
//   build    makes the record of a descriptor met for the first time;
//   prepare  the module's own step for a voice (its rules, its parameters);
//   load_now loads a voice's files at module load (not for voices loaded
//            on demand, mark 3);
//   attach   makes a voice the task's current one (at a switch).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "appl/dico_desc.h"
#include "kernel/module.h"
#include "kernel/static_data.h"

// Per task: the voices the channel uses for the module (one mark per voice,
// 0 unused), the task's standard voice and its current one (-1 none).
struct SycVoiceMarks {
  int marks[MAX_SYC_VOX] = {};
  int standard = 0;
  int current = -1;
  // Copies the task's marks (null: voice 0 only). The standard voice is the
  // first with mark 1, else the process's base voice.
  void Init(const int* task_marks);
  bool Uses(int v) const { return v >= 0 && v < MAX_SYC_VOX && marks[v] != 0; }
};

// What a switch did.
enum SycVoiceSwitch {
  SYC_VOICE_SAME,      // the voice was already current: nothing changed
  SYC_VOICE_IDLE,      // the task does not use it: the module passes items on
  SYC_VOICE_TAKEN,     // the voice asked for is current
  SYC_VOICE_FALLBACK,  // it failed; the voice fallen back to is current (to announce with SYC_VOX)
  SYC_VOICE_LOST,      // no voice could be taken: none is current
};

class SycVoiceSlots {
 public:
  using Build = std::function<bool(const SycStadFile* desc, const std::string& path)>;
  using Prepare = std::function<bool(int v, int dico)>;
  // Null when the voice's files are loaded, else the failure message, a
  // format taking the voice number, its name and the module's name.
  using LoadNow = std::function<const char*(int v, int dico)>;
  using Attach = std::function<bool(int v)>;

  explicit SycVoiceSlots(const char* module) : module_(module) {}

  // Options every back-end module takes: H (start without a voice) and S or
  // s with the directory where descriptors are also searched. True when c
  // was one of them; *pos is then past the value taken.
  bool TakeOption(int c, int argc, char* const* argv, int* pos);
  // Reads a module's options: these two here, any other letter c passed to
  // other (may be empty) with the scan position, which it may move past a
  // value it takes.
  void TakeOptions(int argc, char* const* argv, const std::function<void(int c, int* pos)>& other = nullptr);
  bool no_voice() const { return no_voice_; }
  const std::string& data_dir() const { return data_dir_; }

  // Locates the descriptor of every voice with a mark from 1 to 3 (null
  // marks: voice 0), makes its dictionary record once per descriptor path
  // (build, which must add exactly one record to the module's list when it
  // returns true), runs prepare, and load_now unless the voice is loaded on
  // demand. False after the report of a voice that cannot be served.
  bool Load(const int* marks, const Build& build, const Prepare& prepare, const LoadNow& load_now);

  // The index of the record serving voice v, -1 when none.
  int Dico(int v) const { return v >= 0 && v < MAX_SYC_VOX ? dico_[v] : -1; }
  int DicoCount() const { return static_cast<int>(paths_.size()); }

  // The first file of voice v's dictionary (its access table, crypto list,
  // and the segmentation and speech signal of each part) that static data
  // does not hold and the disk has not; empty when none is missing.
  std::string MissingFile(int v) const;

  // Switches a task to voice v: release drops the current voice, attach
  // takes one. A voice the task does not use, or that this module did not
  // prepare because it started without a voice, leaves the module idle.
  // When v cannot be attached, the current voice, the task's standard voice
  // and the process's base voice are tried in turn, each reported. A voice
  // whose dictionary misses a file (MissingFile) is not attached: every
  // back-end module makes that same test, so that they all fall back to
  // the same voice, whichever of them reads the file.
  SycVoiceSwitch Switch(SycVoiceMarks& task, SycTask* where, int v, const std::function<void()>& release,
                        const Attach& attach) const;

 private:
  const char* module_;
  bool no_voice_ = false;
  std::string data_dir_;
  int dico_[MAX_SYC_VOX] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<std::string> paths_;  // the descriptor path of each record
  // Per record: the descriptor's directory and the files it names, copied
  // at load (the descriptor lives in the initialisation area).
  struct Files {
    std::string dir;
    std::vector<std::string> names;
  };
  std::vector<Files> files_;
  static Files FilesOf(const SycStadFile* desc_rec, const std::string& path);
};

// The table with the module's list of dictionary records.
template <class Record>
class SycVoiceSlotTable : public SycVoiceSlots {
 public:
  explicit SycVoiceSlotTable(const char* module) : SycVoiceSlots(module) {}

  std::vector<Record> dicos;

  // build(desc_rec, desc, &record) fills a new record, whose desc_path is
  // set, from a descriptor's record and its fields; prepare and load_now
  // receive the voice's record.
  template <class BuildRecord, class PrepareVoice, class LoadVoiceNow>
  bool Load(const int* marks, BuildRecord build, PrepareVoice prepare, LoadVoiceNow load_now) {
    return SycVoiceSlots::Load(
        marks,
        [&](const SycStadFile* desc_rec, const std::string& path) {
          const DicoDesc* desc = DicoDescOf(desc_rec);
          if (!desc) return false;
          Record r;
          r.desc_path = path;
          if (!build(desc_rec, *desc, &r)) return false;
          dicos.push_back(std::move(r));
          return true;
        },
        [&](int v, int d) { return prepare(v, dicos[static_cast<size_t>(d)]); },
        [&](int v, int d) -> const char* { return load_now(v, dicos[static_cast<size_t>(d)]); });
  }
  // The record serving voice v, null when none.
  Record* Of(int v) {
    const int d = Dico(v);
    return d >= 0 && static_cast<size_t>(d) < dicos.size() ? &dicos[static_cast<size_t>(d)] : nullptr;
  }
};
