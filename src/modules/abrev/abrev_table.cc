// Abbreviation tables: the file loader and the lookup.
//
// File: an optional character-set comment on the first line, then logical
// lines "abbreviation<blanks>expansion" (the expansion runs to the next tab
// or the end of the line), ended by a line beginning with "***".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "appl/charset.h"
#include "appl/fgetuns.h"
#include "appl/stored.h"
#include "kernel/trace.h"
#include "modules/abrev/abrev.h"

namespace {

constexpr const char* kSource = "FRONT\\ABREV\\SYC_ABR";
constexpr int kLine = 512;
constexpr size_t kTextMax = 511;  // longest abbreviation or expansion stored

struct Header {
  uint32_t index;  // offset of the index, 0 when the table is empty
  int32_t count;
};
static_assert(sizeof(Header) == 8);

int Compare(const char* a, const char* b) {
  return std::strcmp(a, b);  // strcmp compares as unsigned char
}

const char* At(SycOff off) { return SycStaticPtr<const char>(SYC_AREA_EXEC, off); }

#define REPORT(...)                               \
  do {                                            \
    SycTraceWhere(nullptr, kSource, __LINE__);    \
    SycTrace(SYC_TRACE_ATTENTION, __VA_ARGS__);   \
  } while (0)

// An expansion ending in "+" loses the character before the "+".
void PlusRule(char* text) {
  const size_t n = std::strlen(text);
  if (n >= 2 && text[n - 1] == '+') {
    text[n - 2] = '+';
    text[n - 1] = '\0';
  }
}

}  // namespace

int AbrevLoadFile(void*, SycStadFile* rec, void*) {
  FILE* f = std::fopen(rec->name, "r");
  if (!f) {
    REPORT("ABREV: Erreur ouverture fichier %s\n", rec->name);
    return 0;
  }
  const SycOff head = AbrevReadTable(f, rec->name);
  std::fclose(f);
  if (!head) return 0;
  rec->data = head;
  return 1;
}

SycOff AbrevReadTable(FILE* f, const char* name) {
  std::fseek(f, 0, SEEK_END);
  const long file_size = std::max(0L, std::ftell(f));
  std::rewind(f);
  const SycOff head = SycStaticDataCalloc(SYC_AREA_EXEC, 1, sizeof(Header));
  if (!head) {
    REPORT("ABREV: Erreur reservation memoire statique pour la table d'offset de %s\n", name);
    return 0;
  }
  // Each line stores at most its own bytes and one NUL more.
  const size_t capacity = static_cast<size_t>(file_size) + 2;
  const SycOff block = SycStaticDataMalloc(SYC_AREA_EXEC, capacity);
  if (!block) {
    REPORT("ABREV: Erreur reservation memoire statique pour les abreviations de %s\n", name);
    SycStaticDataFree(SYC_AREA_EXEC, head);
    return 0;
  }
  char buf[kLine];
  int charset = 0;
  if (std::fgets(buf, kLine, f)) {
    charset = SycCharsetOfLine(buf);
    if (SycCharsetLineUnknown(buf))
      REPORT("ABREV: jeu de caracteres inconnu dans %s, fichier lu en code page 437 : %s", name, buf);
  }
  std::rewind(f);

  std::vector<SycOff> entries;
  size_t used = 0;
  bool ended = false;
  SycLineStatus status = SYC_LINE_OK;
  while (char* line = fgetuns(buf, kLine, f, &status)) {
    if (std::strncmp(line, "***", 3) == 0) {
      ended = true;
      break;
    }
    size_t a = std::strcspn(line, " \t");
    if (line[a] == '\0') {
      REPORT("ABREV: pas de correspondance pour %s\n dans le fichier %s", line, name);
      ended = true;  // the reading ends here; the format message is not repeated
      break;
    }
    line[a] = '\0';
    char* expansion = line + a + 1;
    expansion += std::strspn(expansion, " \t");
    expansion[std::strcspn(expansion, "\t")] = '\0';
    const size_t need = a + std::strlen(expansion) + 2;
    if (used + need > capacity) break;  // cannot happen: a line is longer than what it stores
    char* out = SycStaticPtr<char>(SYC_AREA_EXEC, block) + used;
    std::memcpy(out, line, a + 1);
    SycConvertText(out, charset);
    char* exp_out = out + std::strlen(out) + 1;
    std::strcpy(exp_out, expansion);
    SycConvertText(exp_out, charset);
    PlusRule(exp_out);
    entries.push_back(block + static_cast<SycOff>(used));
    used = static_cast<size_t>(exp_out - out) + std::strlen(exp_out) + 1 + used;
  }
  if (!ended) REPORT("ABREV: Fichier abreviation %s format invalide ou vide.\n", name);

  Header* h = SycStaticPtr<Header>(SYC_AREA_EXEC, head);
  if (entries.empty()) {
    REPORT("ABREV: Fichier abreviation %s vide.\n", name);
    return head;
  }
  // Insertion in file order, each entry before the first one placed whose
  // abbreviation is greater than or equal to its own.
  std::vector<SycOff> sorted;
  sorted.reserve(entries.size());
  for (SycOff e : entries) {
    auto pos = std::lower_bound(sorted.begin(), sorted.end(), e,
                                [](SycOff x, SycOff y) { return Compare(At(x), At(y)) < 0; });
    sorted.insert(pos, e);
  }
  const SycOff index = SycStaticDataMalloc(SYC_AREA_EXEC, sorted.size() * sizeof(uint32_t));
  if (!index) {
    REPORT("ABREV: Erreur reservation memoire statique pour la table d'index\n");
    return 0;
  }
  h = SycStaticPtr<Header>(SYC_AREA_EXEC, head);
  std::memcpy(SycStaticPtr<uint32_t>(SYC_AREA_EXEC, index), sorted.data(), sorted.size() * sizeof(uint32_t));
  h->index = index;
  h->count = static_cast<int32_t>(sorted.size());
  return head;
}

bool AbrevTableOf(const SycStadFile* rec, AbrevTable* out) {
  *out = AbrevTable{};
  return rec && rec->state == SYC_STAD_LOADED && AbrevTableAt(rec->data, out);
}

bool AbrevTableAt(SycOff head, AbrevTable* out) {
  *out = AbrevTable{};
  if (!SycStaticValid(SYC_AREA_EXEC, head, sizeof(Header))) return false;
  Header h;
  std::memcpy(&h, SycStaticPtr<uint8_t>(SYC_AREA_EXEC, head), sizeof h);
  if (h.count == 0) return true;
  // The index is read in place as 32-bit offsets.
  if (h.count < 0 || h.index % alignof(uint32_t) != 0 ||
      !SycStaticValid(SYC_AREA_EXEC, h.index, static_cast<size_t>(h.count) * 4))
    return false;
  const uint32_t* index = SycStaticPtr<const uint32_t>(SYC_AREA_EXEC, h.index);
  for (int i = 0; i < h.count; ++i) {
    const char* abbrev = SycStoredString(SYC_AREA_EXEC, index[i], kTextMax);
    if (!abbrev) return false;
    const SycOff exp = index[i] + static_cast<SycOff>(std::strlen(abbrev) + 1);
    if (!SycStoredString(SYC_AREA_EXEC, exp, kTextMax)) return false;
  }
  out->index = index;
  out->count = h.count;
  return true;
}

const char* AbrevLookup(const AbrevTable& table, const char* key) {
  if (!key[0] || table.count <= 0) return nullptr;
  int low = 0, high = table.count - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = Compare(key, At(table.index[mid]));
    if (c == 0) {
      // Equal abbreviations lie together, the later ones of the file first.
      int k = mid;
      while (k + 1 < table.count && Compare(key, At(table.index[k + 1])) == 0) ++k;
      const char* abbrev = At(table.index[k]);
      return abbrev + std::strlen(abbrev) + 1;
    }
    if (c < 0)
      high = mid - 1;
    else
      low = mid + 1;
  }
  return nullptr;
}
