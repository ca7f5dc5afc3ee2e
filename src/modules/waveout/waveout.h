// The audio output module: the last task of the chain. It takes the
// synthesizer's signal blocks and silences with the phoneme, bookmark and
// notification items that go with them, and hands audio and events to the
// client window through its audio-output object.
#pragma once

#include "kernel/item.h"
#include "kernel/module.h"
#include "modules/waveout/audio_out.h"

SycModule WaveoutModuleEntry();

// The client window the module sends to. The server sets it before the
// engine starts; without one, audio and events are dropped (the trace says
// so once).
void WaveoutSetClient(const WaveoutClient& client);

enum WaveoutHold : int { kHoldNone = 0, kHoldHalf = 1, kHoldEmpty = 2 };

// Task data.
struct WaveoutData {
  SycTask* task = nullptr;
  bool audio_available = false;
  bool paused = false;
  int rate = 8000;
  bool holding = false;
  int hold_kind = kHoldNone;
  char sig_file[260] = {};
  SycItem held{};  // the signal or silence waiting for room
  AudioOut* out = nullptr;
};

// A rate option: 1 to 49 is kHz; the result must lie in 1001..49999, else 0.
int WaveoutRateOption(const char* text);
