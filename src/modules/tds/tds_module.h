// The synthesizer's module-wide records (voices and dictionaries, from load
// to release) and the state of one task.
#pragma once

#include <string>
#include <vector>

#include "kernel/module.h"
#include "kernel/options.h"
#include "kernel/static_data.h"
#include "modules/tds/tds_synth.h"

namespace tds {

struct Dico {
  std::string desc_path;
  SycStadFile desc_key{};
  SycStadFile* phones = nullptr;
  SycStadFile* ana[TDS_MAX_PARTS] = {};
  int rate = 0, coding = 0, parts = 0;
};

struct Module {
  bool no_voice = false;   // option H
  int hold_parts = 0;      // option C: the parts below it are held here
  std::string data_dir;    // option S
  std::vector<Dico> dicos;
  int slots[MAX_SYC_VOX] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
Module& Modules();

struct State {
  SycTask* task = nullptr;
  int marks[MAX_SYC_VOX] = {};
  int standard = 0;
  int current = -1;
  TdsState core;
};

int Load(const int* marks, int argc, char** argv, void*);
void Release(int);
bool LoadVoice(int v, TdsVoiceData* out);
bool SwitchVoice(State& st, int v);

}  // namespace tds
