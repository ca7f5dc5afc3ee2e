/*
 * Loads the three rule files in turn. Each is found as a data file, compiled into static data by
 * EtagLoadBlock unless its block is already there, and checked by EtagTablesOf into the caller's
 * tables. Any failure reports at the fatal level and empties the tables, including those of
 * earlier files.
 */
#include "modules/etag/etag_load.h"

#include <string>

#include "appl/data_file.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"

bool EtagLoadRules(EtagTables* rules) {
  const struct {
    const char* key;
    const char* name;
    EtagBlockKind kind;
  } files[] = {{"Suffixes", ETAG_SUFFIX_FILE, ETAG_BLOCK_SUFFIXES},
               {"Lexical_rules", ETAG_LEXICAL_FILE, ETAG_BLOCK_LEXICAL},
               {"Contextual_rules", ETAG_CONTEXTUAL_FILE, ETAG_BLOCK_CONTEXTUAL}};
  *rules = EtagTables{};
  for (const auto& f : files) {
    // On disk, or in a mapped image that holds its block.
    SycStadFile* rec = SycDataFileFind({"Syc", "English", "Tagger", f.key}, f.name);
    if (!rec) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: cannot find the tagger rules \"%s\"\n", f.name);
      return false;
    }
    std::string why;
    // A local copy, since the loader takes the kind through a non-const void pointer.
    EtagBlockKind kind = f.kind;
    if (!SycLoadStad(EtagLoadBlock, &kind, rec, &why)) {
      *rules = EtagTables{};
      // An empty reason is how EtagLoadBlock signals a file it could not read.
      if (why.empty())
        SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: cannot load the tagger rules \"%s\"\n", rec->name);
      else
        SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: tagger rules refused: %s\n", why.c_str());
      return false;
    }
    uint32_t size = 0;
    const uint8_t* block = EtagBlockOf(rec, &size);
    // Checked here whether the block was compiled just now or found in a mapped image.
    if (!EtagTablesOf(kind, block, size, rules, &why)) {
      *rules = EtagTables{};
      SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: tagger rules refused: %s: %s\n", rec->name, why.c_str());
      return false;
    }
  }
  SycTrace(SYC_TRACE_PLAIN, "\ttagger rules:\t\t%zu suffixes, %zu lexical, %zu contextual\n",
           rules->suffixes.size(), rules->lexical.size(), rules->contextual.size());
  return true;
}
