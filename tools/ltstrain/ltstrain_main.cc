// ltstrain: learns letter-to-sound rules, measures them, transcribes with them.
//
//   ltstrain [-m MAP] [-d DICT] [-o RULES] [-s SEED] [-k N] [-c C1,C2,C3] [-w L,S,B,G]
//       trains on the dictionary's words and writes the rule file (all words;
//       with -s, a random 90% chosen with the seed, and reports the figures
//       on the other 10% and on the training words; -k N keeps every Nth
//       word only, for quick runs; -c and -w change the training parameters,
//       see ltstrain.h; -T names the stress table the held-out words are also
//       stressed with, as nouns)
//   ltstrain -S TABLE [-m MAP] [-d DICT] [-p POSLEX] [-x SUFFIXES] [-l TAGS]
//       writes the stress table counted from the lexicon's entries (composed
//       as tools/lexbuild composes them)
//   ltstrain -r RULES [-T TABLE] [-t TAG] WORD...
//       transcribes the words (or standard input, a word a line) with the
//       rules alone, stressed as words of the tag when one is given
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
#include "lexbuild/lexbuild.h"
#include "ltstrain/stress_table.h"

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

// The stress table, when it loads.
bool LoadStress(const std::string& file, std::vector<uint8_t>* block, xsc::StressTable* table) {
  std::string text;
  return SycReadFileText(file.c_str(), &text) && xsc::CompileStress(text, block) &&
         xsc::StressOf(block->data(), block->size(), table);
}

int Transcribe(const std::string& file, const std::string& stress_file, const std::string& tag, int argc,
               char** argv, int first) {
  std::string text;
  std::vector<uint8_t> block, stress_block;
  xsc::Rules rules;
  xsc::StressTable table;
  if (!SycReadFileText(file.c_str(), &text) || !Load(text, &block, &rules)) {
    std::fprintf(stderr, "ltstrain: cannot load rules from %s\n", file.c_str());
    return 1;
  }
  const bool stressed = LoadStress(stress_file, &stress_block, &table);
  auto one = [&](const std::string& w) {
    std::printf("%s\t%s\n", w.c_str(),
                xsc::RulesTranscription(rules, stressed ? &table : nullptr, w, "", tag, 0).c_str());
  };
  if (first < argc)
    for (int i = first; i < argc; ++i) one(argv[i]);
  else
    for (std::string w; std::getline(std::cin, w);)
      if (!w.empty()) one(w);
  return 0;
}

bool WriteFile(const std::string& name, const std::string& text) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fclose(f) == 0) return true;
  std::fprintf(stderr, "ltstrain: cannot write %s\n", name.c_str());
  return false;
}

int WriteStressTable(const std::string& map, const std::string& dict, const std::string& poslex_file,
                     const std::string& suffix_file, const std::string& tags_file, const std::string& out) {
  CmuPhoneMap phones;
  std::vector<CmuEntry> cmu;
  std::vector<PoslexEntry> poslex;
  SuffixTable suffixes;
  WordTags fixed;
  std::string error;
  if (!CmuReadPhoneMap(map, &phones, &error) || !CmuReadDict(dict, phones, &cmu, &error) ||
      !PoslexRead(poslex_file, &poslex, &error) || !ReadSuffixes(suffix_file, &suffixes, &error) ||
      !ReadWordTags(tags_file, &fixed, &error)) {
    std::fprintf(stderr, "ltstrain: %s\n", error.c_str());
    return 1;
  }
  BuildStats stats;
  return WriteFile(out, ltstrain::StressTableText(Compose(cmu, poslex, suffixes, fixed, &stats), 2)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string map = "data/cmu_phones.txt", dict = kCmuDictFile, out, rules_file, tag, stress_file,
              poslex = kPoslexFile, suffixes = "data/lexicon_suffixes.txt",
              word_tags = "data/lexicon_tags.txt", stress_table = "data/stress_table";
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
      case 'S': stress_file = v; break;
      case 'p': poslex = v; break;
      case 'x': suffixes = v; break;
      case 'l': word_tags = v; break;
      case 'T': stress_table = v; break;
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
  if (!rules_file.empty()) return Transcribe(rules_file, stress_table, tag, argc, argv, i);
  if (!stress_file.empty()) return WriteStressTable(map, dict, poslex, suffixes, word_tags, stress_file);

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
  if (!out.empty() && !WriteFile(out, text)) return 1;
  if (seed >= 0) {
    std::vector<uint8_t> block;
    xsc::Rules rules;
    if (!Load(text, &block, &rules)) return 1;
    Print("held out", ltstrain::Evaluate(rules, test));
    std::vector<uint8_t> table_block;
    xsc::StressTable table;
    if (LoadStress(stress_table, &table_block, &table))
      Print("held out, stressed as NN", ltstrain::Evaluate(rules, test, &table, "NN"));
    std::vector<ltstrain::Word> sample;
    for (size_t k = 0; k < train.size(); k += 9) sample.push_back(train[k]);
    Print("training (every 9th)", ltstrain::Evaluate(rules, sample));
  }
  return 0;
}
