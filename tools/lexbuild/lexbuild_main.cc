// lexbuild CMUDICT POSLEX PHONES SUFFIXES TAGS ENTRIES OUTDIR
//
// Builds the English lexicon files in OUTDIR (lexicon.all, totals.all,
// adr_fin_groupe.all, offset_fin_grp.all) from the CMU dictionary
// (festlex-cmu) with its entries corrected by hand (data/lexicon_entries.txt),
// the tagged word list (festlex-poslex), the phone mapping
// (data/cmu_phones.txt), the tag guesses by ending
// (data/lexicon_suffixes.txt) and the words with tags set by hand
// (data/lexicon_tags.txt), then reads the files back and looks up every
// word, checking its tags and its pronunciation for each tag and accent.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lexbuild.h"
#include "ling/lexicon_load.h"

namespace {

// Writes the text in binary mode, so line ends are stored exactly as given. The result is the
// stream state after the flush, so a failed open or a failed write both give false.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out.flush());
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Prints the reason with the tool's prefix and returns exit status 1, which main passes on. A
// wrong argument count returns 2 instead.
int Fail(const std::string& why) {
  std::fprintf(stderr, "lexbuild: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: lexbuild CMUDICT POSLEX PHONES SUFFIXES TAGS ENTRIES OUTDIR\n");
    return 2;
  }
  const std::string out_dir = argv[7];
  std::string error;
  CmuPhoneMap phones;
  std::vector<CmuEntry> cmu;
  std::vector<PoslexEntry> poslex;
  SuffixTable suffixes;
  WordTags fixed;
  std::vector<CmuEntry> corrections;
  // The phone map is read first because the dictionary and the corrections are both parsed through
  // it. The || chain stops at the first reader that fails, leaving that reader's message in error.
  if (!CmuReadPhoneMap(argv[3], &phones, &error) || !CmuReadDict(argv[1], phones, &cmu, &error) ||
      !PoslexRead(argv[2], &poslex, &error) || !ReadSuffixes(argv[4], &suffixes, &error) ||
      !ReadWordTags(argv[5], &fixed, &error) || !CmuReadCorrections(argv[6], phones, &corrections, &error))
    return Fail(error);
  // Corrections are applied before Compose, so the composed readings and the check below both see
  // the corrected pronunciations.
  CmuApplyCorrections(&cmu, corrections);

  BuildStats stats;
  const std::vector<LexiconSource> sources = Compose(cmu, poslex, suffixes, fixed, &stats);
  LexiconFilesData files;
  LexiconWriteReport report;
  if (!LexiconWrite(sources, &files, &report, &error)) return Fail(error);
  // names and texts are parallel arrays: texts[k] is written under names[k]. Index 0, the entry
  // file, is also the one read back first and the one removed when words come out wrong.
  const std::string names[] = {"lexicon.all", "totals.all", "adr_fin_groupe.all",
                               "offset_fin_grp.all"};
  const std::string texts[] = {std::string(files.entries.begin(), files.entries.end()),
                               LexiconModelText(files.model), LexiconGroupsText(files.groups),
                               LexiconOffsetsText(files.offsets)};
  // Creates OUTDIR and any missing parents. This overload throws on failure rather than returning
  // a status.
  std::filesystem::create_directories(out_dir);
  for (int k = 0; k < 4; ++k)
    if (!WriteFile(out_dir + "/" + names[k], texts[k])) return Fail(out_dir + "/" + names[k] + ": cannot be written");

  // Every word is looked up in the files as written.
  const auto start = std::chrono::steady_clock::now();
  LexiconMemory lex;
  // The lexicon is rebuilt from the bytes read back from disk, so the check covers what was
  // actually written, not the data in memory.
  if (!LexiconMemoryBuild(ReadFile(out_dir + "/" + names[0]), ReadFile(out_dir + "/" + names[1]),
                          ReadFile(out_dir + "/" + names[2]), ReadFile(out_dir + "/" + names[3]), &lex,
                          &error))
    return Fail("the files written do not load: " + error);
  size_t checked = 0, wrong = 0, left_out = 0;
  LexiconRecord rec;
  for (const LexiconSource& s : sources) {
    // Words the writer reported with a key over LEXICON_MAX_KEY or a record over 255 bytes are not
    // stored. A lookup of such a word must fail, and a hit counts as wrong.
    const bool stored = !std::count(report.long_keys.begin(), report.long_keys.end(), s.word) &&
                        !std::count(report.long_entries.begin(), report.long_entries.end(), s.word);
    if (!stored) {
      ++left_out;
      if (LexiconMemoryLookup(lex, s.word.c_str(), &rec)) ++wrong;
      continue;
    }
    ++checked;
    std::string why;
    if (!LexiconMemoryLookup(lex, s.word.c_str(), &rec)) {
      why = "not found";
    } else if (ExpectedTags(s) != LexiconTags(&rec)) {
      why = "tags " + std::string(LexiconTags(&rec));
    } else {
      std::string tags = ExpectedTags(s);
      // each starts with "", the lookup without a tag, then gets every tag split on '/'. For
      // "NN/JJ" it holds "", "NN", "JJ", and each is checked under both accents.
      std::vector<std::string> each{""};
      // at becomes npos after the last piece ends the loop. Empty tags leave each as {""}.
      for (size_t at = 0; !tags.empty() && at != std::string::npos;) {
        size_t end = tags.find('/', at);
        // A length of npos takes the rest of the string as the last tag.
        each.push_back(tags.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? end : end + 1;
      }
      for (const std::string& t : each)
        for (int accent : {LEXICON_ACCENT_GB, LEXICON_ACCENT_US})
          if (ExpectedPron(s, t, accent) != LexiconPronunciation(&rec, t.c_str(), accent))
            why = "pronunciation for " + t + ": " + LexiconPronunciation(&rec, t.c_str(), accent);
    }
    // Every failure is counted, but only the first ten are printed, each with the entry text as
    // stored.
    if (!why.empty() && ++wrong <= 10)
      std::fprintf(stderr, "lexbuild: %s: %s (entry \"%s\")\n", s.word.c_str(), why.c_str(),
                   LexiconMemoryText(lex, s.word.c_str()).c_str());
  }
  // The time covers loading the files back and all lookups, not composing or writing.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "lexbuild: %zu words: %zu with a pronunciation (%zu homographs), %zu with tags alone; "
      "%zu CMU variants and %zu word-list words without usable tags left out; %zu words with "
      "tags set by hand; %zu tags added for homograph pronunciations the word list misses, %zu "
      "such pronunciations left out\n",
      stats.words, stats.from_cmu, stats.homographs, stats.tags_only, stats.variants_dropped,
      stats.no_data, stats.fixed, stats.tags_added, stats.prons_untagged);
  std::printf("lexbuild: entry file %zu bytes, %zu blocks; %zu keys over %d bytes, %zu records over 255 bytes left out\n",
              files.entries.size(), files.offsets.size(), report.long_keys.size(), LEXICON_MAX_KEY,
              report.long_entries.size());
  std::printf("lexbuild: checked %zu words in %.3f s: %zu wrong\n", checked, seconds, wrong);
  for (const std::string& w : report.long_keys) std::printf("lexbuild: key over %d bytes: %s\n", LEXICON_MAX_KEY, w.c_str());
  for (const std::string& w : report.long_entries) std::printf("lexbuild: record over 255 bytes: %s\n", w.c_str());
  // Removing lexicon.all leaves no entry file behind for a lexicon that failed the check. The
  // other three files stay.
  if (wrong) {
    std::filesystem::remove(out_dir + "/" + names[0]);
    return Fail(std::to_string(wrong) + " words are not found as built");
  }
  return 0;
}
