// The per-task record. A task is one module placed in a channel of one of
// the three sets.
#pragma once

enum SycSet { SYC_SET_IN = 0, SYC_SET_SYN = 1, SYC_SET_OUT = 2 };

struct SycTask {
  const char* module_name = "";  // the module's short name
  int set = SYC_SET_SYN;
  int channel = 0;
  int position = 0;  // position in the channel
};
