// Test support shared by the transcriber's tests and benchmarks: the rule
// file and the stress table shipped in data/, compiled and checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/exsc/xsc.h"

#ifdef TALIVO_SOURCE_DIR
struct XscShipped {
  XscShipped() {
    std::string rules_text, stress_text;
    ok = SycReadFileText(TALIVO_SOURCE_DIR "/data/trans_rules", &rules_text) &&
         SycReadFileText(TALIVO_SOURCE_DIR "/data/stress_table", &stress_text) &&
         xsc::CompileRules(rules_text, &rules_block) &&
         xsc::RulesOf(rules_block.data(), rules_block.size(), &rules) &&
         xsc::CompileStress(stress_text, &stress_block) &&
         xsc::StressOf(stress_block.data(), stress_block.size(), &stress);
  }
  XscShipped(const XscShipped&) = delete;
  XscShipped& operator=(const XscShipped&) = delete;

  std::vector<uint8_t> rules_block, stress_block;  // what the views below look into
  xsc::Rules rules;
  xsc::StressTable stress;
  bool ok = false;
};
#endif
