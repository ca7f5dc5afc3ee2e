// The synthesizer's module-wide records (voices and dictionaries, from load
// to release) and the state of one task.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appl/voice_slots.h"
#include "kernel/module.h"
#include "kernel/options.h"
#include "kernel/static_data.h"
#include "modules/decomp/decomp_load.h"
#include "modules/tds/tds_synth.h"

namespace tds {

// A trame dictionary's decompression data: its static entries and the
// decoder built from them (kept at one address: the voices point to it).
struct Trame {
  DecompEntries entries;
  DecompState state;
  bool loaded = false;  // the tables' blocks set in state
  std::string name;     // the decompression descriptor's name
};

struct Dico {
  std::string desc_path;
  SycStadFile desc_key{};
  SycStadFile* phones = nullptr;
  SycStadFile* ana[TDS_MAX_PARTS] = {};
  int rate = 0, coding = 0, parts = 0;
  std::unique_ptr<Trame> trame;  // trame coding only
};

struct Module {
  SycVoiceSlotTable<Dico> voices{"tds"};  // with H and S
  int hold_parts = 0;      // option C: the parts below it are held here
};
Module& Modules();

struct State {
  SycTask* task = nullptr;
  SycVoiceMarks voices;
  TdsState core;
};

int Load(const int* marks, int argc, char** argv, void*);
void Release(int);
// trame_failed (optional) tells a failure of the decompression data.
bool LoadVoice(int v, TdsVoiceData* out, bool* trame_failed = nullptr);
bool SwitchVoice(State& st, int v);

// Trame dictionaries (tds_trame.cc): the decompression descriptor and its
// nine files located in dir; loaded and initialised once, for voice v's
// messages; released with the dictionary.
bool LocateTrame(Dico& d, const char* name, const char* dir);
bool LoadTrame(Dico& d, int v);
void ReleaseTrame(Dico& d);

}  // namespace tds
