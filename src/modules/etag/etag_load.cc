#include "modules/etag/etag_load.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "appl/resource.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"

namespace {

constexpr size_t kMaxRuleFile = size_t{1} << 24;  // bytes of one rule file at most

// A rule file's text is kept in static data (so that it is part of a saved
// image) as its size in bytes followed by the bytes; the tables are parsed
// from it, and so checked, at every start, into ordinary memory: records of
// strings and lists that the tagger walks (about 140 KB and 0.4 ms for the
// shipped rules). A flat form of indexed records, like the parser's, would
// let a mapped image serve them in place.
int LoadText(void*, SycStadFile* rec, void*) {
  std::ifstream in(rec->name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  if (!in || text.size() >= kMaxRuleFile) return 0;
  const uint32_t size = uint32_t(text.size());
  const SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, sizeof size + size);
  if (!off) return 0;
  uint8_t* p = SycStaticBase(SYC_AREA_EXEC) + off;
  std::memcpy(p, &size, sizeof size);
  std::memcpy(p + sizeof size, text.data(), size);
  rec->data = off;
  return 1;
}

// The text of a loaded record, checked to lie whole in its area.
bool TextOf(const SycStadFile* rec, std::string_view* text) {
  if (!rec || rec->state != SYC_STAD_LOADED || !rec->data) return false;
  const int area = SycStadArea(rec);
  uint32_t size = 0;
  if (!SycStaticValid(area, rec->data, sizeof size)) return false;
  const uint8_t* p = SycStaticBase(area) + rec->data;
  std::memcpy(&size, p, sizeof size);
  if (size >= kMaxRuleFile || !SycStaticValid(area, rec->data, sizeof size + size)) return false;
  *text = std::string_view(reinterpret_cast<const char*>(p + sizeof size), size);
  return true;
}

}  // namespace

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
  std::string_view text[3];
  const char* path[3];
  for (int i = 0; i < 3; ++i) {
    // On disk, or in a mapped image that holds it.
    const char* name = SycResource(nullptr, {"Syc", "English", "Tagger", files[i].key});
    if (!name || !*name) name = files[i].name;
    SycStadFile* rec = SycGetStadCompiled(SYC_AREA_EXEC, name, {SycResourceDirectory(), "", ETAG_DATA_DIR});
    if (!rec) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: cannot find the tagger rules \"%s\"\n",
                 files[i].name);
      return false;
    }
    if (!SycLoadStad(LoadText, nullptr, rec, nullptr) || !TextOf(rec, &text[i])) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: cannot load the tagger rules \"%s\"\n",
                 rec->name);
      return false;
    }
    path[i] = rec->name;
  }
  std::string error;
  if (!EtagParseSuffixes(text[0], path[0], &rules->suffixes, &error) ||
      !EtagParseLexical(text[1], path[1], &rules->lexical, &error) ||
      !EtagParseContextual(text[2], path[2], &rules->contextual, &error)) {
    *rules = EtagRules{};
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "etag: tagger rules refused: %s\n", error.c_str());
    return false;
  }
  SycTrace(SYC_TRACE_PLAIN, "\ttagger rules:\t\t%zu suffixes, %zu lexical, %zu contextual\n",
           rules->suffixes.size(), rules->lexical.size(), rules->contextual.size());
  return true;
}
