// lexlook [-r RSRC] WORD...
//
// Prints each word's lexicon entry as stored and its pronunciation for each
// of its tags (both accents when they differ), for people who tune the
// lexicon's data. The lexicon is the transcriber's, found through the
// resource file RSRC, else ./rsrc.dsc, else the data folder beside the
// program's (build/data for build/bin/lexlook). Words are lower-cased as the
// transcriber and the tagger do. Exits with 1 when a word is not found.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "appl/resource.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "ling/lexicon_load.h"

namespace {

// Prints the word's entry; false when it is not found.
bool Show(const Lexicon& lex, const char* given) {
  std::string word(given);
  for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
  LexiconRecord rec;
  if (!LexiconFind(lex, word.c_str(), &rec)) {
    std::printf("%s: not in the lexicon\n", given);
    return false;
  }
  std::printf("%s\n",
              LexiconEntryText(lex.entries, lex.model, lex.groups, lex.offsets, word.c_str()).c_str());
  std::string tags = LexiconTags(&rec);
  tags += tags.empty() ? "" : "/";
  tags += "(none)";
  for (size_t at = 0; at < tags.size();) {
    size_t end = tags.find('/', at);
    if (end == std::string::npos) end = tags.size();
    const std::string tag = tags.substr(at, end - at);
    at = end + 1;
    const char* t = tag == "(none)" ? nullptr : tag.c_str();
    const char* gb = LexiconPronunciation(&rec, t, LEXICON_ACCENT_GB);
    const char* us = LexiconPronunciation(&rec, t, LEXICON_ACCENT_US);
    if (std::strcmp(gb, us) == 0)
      std::printf("  %-7s %s\n", tag.c_str(), *us ? us : "(by rule)");
    else
      std::printf("  %-7s 826: %s   850: %s\n", tag.c_str(), gb, us);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::string rsrc;
  if (argc > 2 && std::strcmp(argv[1], "-r") == 0) {
    rsrc = argv[2];
    first = 3;
  } else if (std::filesystem::exists("rsrc.dsc")) {
    rsrc = "rsrc.dsc";
  } else {
    rsrc = (std::filesystem::path(argv[0]).parent_path() / ".." / "data" / "rsrc.dsc").string();
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: lexlook [-r RSRC] WORD...\n");
    return 2;
  }
  // The trace is shown only when the lexicon does not load.
  FILE* trace = std::tmpfile();
  SycTraceToStream(trace);
  Lexicon lex;
  const bool ok = SycStaticDataStart(nullptr, nullptr, 0, 0) && SycLoadResources(rsrc.c_str()) &&
                  LexiconLoad(LEXICON_TRANSCRIBER, "lexlook", &lex);
  SycTraceToStream(nullptr);
  if (!ok) {
    std::rewind(trace);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, trace)) > 0;) std::fwrite(buf, 1, n, stderr);
    std::fprintf(stderr, "lexlook: no lexicon (resources %s)\n", rsrc.c_str());
    return 2;
  }
  int missing = 0;
  for (int i = first; i < argc; ++i) missing += !Show(lex, argv[i]);
  LexiconRelease(&lex);
  SycStaticDataReset();
  std::fclose(trace);
  return missing ? 1 : 0;
}
