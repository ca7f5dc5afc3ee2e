// ltstrain: learns letter-to-sound rules, measures them, transcribes with them.
//
//   ltstrain [-m MAP] [-d DICT] [-o RULES] [-s SEED] [-k N] [-c C1,C2,C3] [-w L,S,B,G]
//       trains on the dictionary's words and writes the rule file (all words;
//       with -s, a random 90% chosen with the seed, and reports the figures
//       on the other 10% and on the training words; -k N keeps every Nth
//       word only, for quick runs; -c and -w change the training parameters,
//       see ltstrain.h)
//   ltstrain -r RULES [-t TAG] WORD...
//       transcribes the words (or standard input, a word a line) with the
//       rules alone
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "kernel/trace.h"
#include "ltstrain/ltstrain.h"
#include "cmudict/cmudict.h"

namespace {

void Print(const char* what, const ltstrain::Score& s) {
  std::printf("%s: %zu words, phones right %.2f%%, phones and primary stress right %.2f%%, phone error rate %.2f%%\n",
              what, s.words, 100.0 * static_cast<double>(s.phones_right) / static_cast<double>(s.words),
              100.0 * static_cast<double>(s.stress_right) / static_cast<double>(s.words),
              100.0 * static_cast<double>(s.phone_errors) / static_cast<double>(s.ref_phones));
}

bool Load(const std::string& text, std::vector<uint8_t>* block, xsc::Rules* rules) {
  return xsc::CompileRules(text, block) && xsc::RulesOf(block->data(), block->size(), rules);
}

int Transcribe(const std::string& file, const std::string& tag, int argc, char** argv, int first) {
  std::string text;
  std::vector<uint8_t> block;
  xsc::Rules rules;
  if (!xsc::ReadText(file.c_str(), &text) || !Load(text, &block, &rules)) {
    std::fprintf(stderr, "ltstrain: cannot load rules from %s\n", file.c_str());
    return 1;
  }
  auto one = [&](const std::string& w) {
    std::printf("%s\t%s\n", w.c_str(), xsc::RulesTranscription(rules, nullptr, w, "", tag, 0).c_str());
  };
  if (first < argc)
    for (int i = first; i < argc; ++i) one(argv[i]);
  else
    for (std::string w; std::getline(std::cin, w);)
      if (!w.empty()) one(w);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string map = "data/cmu_phones.txt", dict = kCmuDictFile, out, rules_file, tag;
  long seed = -1, keep = 1;
  ltstrain::Params params;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] && !argv[i][2] && i + 1 < argc; i += 2) {
    const std::string v = argv[i + 1];
    switch (argv[i][1]) {
      case 'm': map = v; break;
      case 'd': dict = v; break;
      case 'o': out = v; break;
      case 's': seed = std::atol(v.c_str()); break;
      case 'k': keep = std::max(1L, std::atol(v.c_str())); break;
      case 'r': rules_file = v; break;
      case 't': tag = v; break;
      case 'c':  // observations needed by contexts of 1, 2, 3 correspondences
        std::sscanf(v.c_str(), "%d,%d,%d", &params.min_count[1], &params.min_count[2], &params.min_count[3]);
        break;
      case 'w':  // letter weight, log scale, context bonus
        std::sscanf(v.c_str(), "%d,%d,%d,%d", &params.letter_weight, &params.log_scale, &params.context_bonus,
                    &params.min_gain);
        break;
      default: std::fprintf(stderr, "ltstrain: unknown option %s\n", argv[i]); return 2;
    }
  }
  SycTraceToStream(nullptr);
  if (!rules_file.empty()) return Transcribe(rules_file, tag, argc, argv, i);

  std::vector<ltstrain::Word> words, train, test;
  std::string error;
  if (!ltstrain::ReadWords(map, dict, &words, &error)) {
    std::fprintf(stderr, "ltstrain: %s\n", error.c_str());
    return 1;
  }
  for (size_t k = 0; k < words.size(); k += static_cast<size_t>(keep)) train.push_back(words[k]);
  if (seed >= 0) {
    std::mt19937 rng(static_cast<uint32_t>(seed));
    std::vector<ltstrain::Word> all;
    all.swap(train);
    for (auto& w : all) (rng() % 10 == 0 ? test : train).push_back(std::move(w));
  }
  const auto t0 = std::chrono::steady_clock::now();
  ltstrain::Stats st;
  const xsc::RuleSet set = ltstrain::Train(train, params, &st);
  const std::string text = xsc::WriteRules(set);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "ltstrain: %zu words (%zu aligned), %zu correspondences, %zu rules, %zu bytes, %.1f s\n",
               st.words, st.aligned, st.correspondences, st.rules, text.size(), secs);
  if (!out.empty()) {
    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "ltstrain: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  if (seed >= 0) {
    std::vector<uint8_t> block;
    xsc::Rules rules;
    if (!Load(text, &block, &rules)) return 1;
    Print("held out", ltstrain::Evaluate(rules, test));
    std::vector<ltstrain::Word> sample;
    for (size_t k = 0; k < train.size(); k += 9) sample.push_back(train[k]);
    Print("training (every 9th)", ltstrain::Evaluate(rules, sample));
  }
  return 0;
}
