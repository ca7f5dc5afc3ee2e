#include "modules/etag/etag_load.h"

#include "appl/resource.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"

std::string EtagFindFile(const char* key, const char* default_name) {
  const char* name = SycResource(nullptr, {"Syc", "English", "Tagger", key});
  if (!name || !*name) name = default_name;
  return SycFindFile(name, {SycResourceDirectory(), "", ETAG_DATA_DIR});
}

bool EtagLoadRules(EtagRules* rules) {
  const struct {
    const char* key;
    const char* name;
  } files[] = {{"Suffixes", ETAG_SUFFIX_FILE},
               {"Lexical_rules", ETAG_LEXICAL_FILE},
               {"Contextual_rules", ETAG_CONTEXTUAL_FILE}};
  std::string path[3];
  for (int i = 0; i < 3; ++i) {
    path[i] = EtagFindFile(files[i].key, files[i].name);
    if (path[i].empty()) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: cannot find the tagger rules \"%s\"\n",
                 files[i].name);
      return false;
    }
  }
  std::string error;
  if (!EtagReadRules(path[0].c_str(), path[1].c_str(), path[2].c_str(), rules, &error)) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: tagger rules refused: %s\n", error.c_str());
    return false;
  }
  SycTrace(SYC_TRACE_PLAIN, "\ttagger rules:\t\t%zu suffixes, %zu lexical, %zu contextual\n",
           rules->suffixes.size(), rules->lexical.size(), rules->contextual.size());
  return true;
}
