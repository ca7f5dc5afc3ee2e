// User dictionaries: compiling the file into a hashed block, checking a
// block and looking keys up.
#include <cstring>
#include <string>

#include "appl/charset.h"
#include "appl/fgetuns.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "modules/except/except.h"

namespace {

constexpr const char* kSource = "FRONT\\EXCEPT\\SYC_EXC";
// The size of the line buffer, used both for the character-set line and for every entry line.
constexpr int kLine = 512;
// The header is four 32-bit fields, so the first entry starts at byte 16.
constexpr uint32_t kHeader = ExceptFirstEntry;

#define REPORT(...)                             \
  do {                                          \
    SycTraceWhere(nullptr, kSource, __LINE__);  \
    SycTrace(SYC_TRACE_ATTENTION, __VA_ARGS__); \
  } while (0)

// memcpy reads a field at any alignment. Fields are read and written in host byte order.
uint32_t Get(const uint8_t* p, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, p + off, 4);
  return v;
}
void Set(std::vector<uint8_t>& b, uint32_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }

// A base-256 polynomial taken modulo p, plus 1, so the result lies between 1 and p and indexes a
// chain head after the count word. For "ab" with p = 7: 97 % 7 = 6, then (6·256+98) % 7 = 1634 % 7
// = 3, which gives slot 4. An empty key gives slot 1.
uint32_t Hash(const char* key, uint32_t p) {
  uint64_t h = 0;
  for (const unsigned char* k = reinterpret_cast<const unsigned char*>(key); *k; ++k) h = (h * 256 + *k) % p;
  return static_cast<uint32_t>(h) + 1;
}

bool Prime(uint32_t n) {
  if (n < 2) return false;
  for (uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

// The smallest prime above 10/8 of n and below 1.5 n; else 1.5 n.
uint32_t TableSize(uint32_t n) {
  for (uint32_t p = n * 10 / 8 + 1; 2 * p < 3 * n; ++p)
    if (8 * p > 10 * n && Prime(p)) return p;
  const uint32_t p = n * 3 / 2;
  return p ? p : 1;
}

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
uint32_t Align4(uint32_t n) { return (n + 3) & ~3u; }

// One entry line: its key and code, or false after a report.
bool ParseLine(char* line, int charset, std::string* key, std::string* code, int* words) {
  char* colon = std::strchr(line, ':');
  if (!colon) {
    REPORT("EXCEPT: pas d'indicateur de fin de grapheme pour %s\n", line);
    return false;
  }
  *colon = '\0';
  key->clear();
  *words = 0;
  // strtok writes NULs into the line and keeps hidden state between calls, so the line must not be
  // tokenized elsewhere during this loop.
  for (char* w = std::strtok(line, " \t"); w; w = std::strtok(nullptr, " \t")) {
    if (!key->empty()) *key += ' ';
    *key += w;
    ++*words;
  }
  if (*words == 0) {
    REPORT("EXCEPT: pas d'indicateur de fin de grapheme pour %s\n", colon + 1);
    return false;
  }
  if (*words > kExceptMaxWords) {
    REPORT("EXCEPT: trop de mots (%d) dans une exception pour:\n %s, max mots: %d mots\n", *words, key->c_str(),
           kExceptMaxWords);
    return false;
  }
  const char* rest = colon + 1;
  const char* start = std::strpbrk(rest, "/[<");
  // A line such as "tomato : tomahto" has no opening bracket and is refused.
  if (!start || !std::strpbrk(rest, "[<")) {
    REPORT("EXCEPT: pas de Code phonetique pour %s\n", key->c_str());
    return false;
  }
  *code = start;
  int separators = 0;
  // Counts non-overlapping "##". "<1##2##3>" gives 2, which matches a key of three words.
  for (size_t at = code->find("##"); at != std::string::npos; at = code->find("##", at + 2)) ++separators;
  if (separators != *words - 1) {
    REPORT("EXCEPT: nombre de mots diff\xE9rent pour %s\n", key->c_str());
    return false;
  }
  // SycConvertText converts a writable NUL-ended text in place, so each string is copied into a
  // vector first.
  std::vector<char> text(key->begin(), key->end());
  text.push_back('\0');
  SycConvertText(text.data(), charset);
  *key = text.data();
  text.assign(code->begin(), code->end());
  text.push_back('\0');
  SycConvertText(text.data(), charset);
  *code = text.data();
  if (code->find("/i") != std::string::npos || code->find("/I") != std::string::npos) {
    for (char& c : *key) c = static_cast<char>(SycLower(static_cast<unsigned char>(c)));
  }
  return true;
}

const char* Text(const ExceptDict& d, uint32_t off) { return reinterpret_cast<const char*>(d.base + off); }

// The link field of the entry at off.
uint32_t LinkAt(const ExceptDict& d, uint32_t off) {
  const uint32_t key_len = static_cast<uint32_t>(std::strlen(Text(d, off)));
  const uint32_t code_off = off + key_len + 1;
  return Align4(code_off + static_cast<uint32_t>(std::strlen(Text(d, code_off))) + 1);
}

}  // namespace

// The header is zeroed first, so even a failed compile leaves 16 bytes behind. Entries are
// appended in file order, each with a zero link. Then the table is built and the chains are
// filled, and the header is written last.
bool ExceptCompile(FILE* f, const char* name, std::vector<uint8_t>* out) {
  out->assign(kHeader, 0);
  if (!f) {
    REPORT("EXCEPT: Erreur ouverture fichier %s\n", name);
    return false;
  }
  char buf[kLine];
  int charset = 0;
  if (std::fgets(buf, kLine, f)) {
    charset = SycCharsetOfLine(buf);
    if (SycCharsetLineUnknown(buf))
      REPORT("EXCEPT: jeu de caracteres inconnu dans %s, fichier lu en code page 437 : %s", name, buf);
  }
  // The first line was read only to find its character set; rewinding lets the entry loop read it
  // again.
  std::rewind(f);
  struct Entry {
    uint32_t off;
    std::string key;
  };
  std::vector<Entry> entries;
  int max_words = 0;
  SycLineStatus status = SYC_LINE_OK;
  std::string key, code;
  while (char* line = fgetuns(buf, kLine, f, &status)) {
    int words = 0;
    if (!ParseLine(line, charset, &key, &code, &words)) continue;
    const uint32_t off = static_cast<uint32_t>(out->size());
    out->insert(out->end(), key.begin(), key.end());
    out->push_back(0);
    out->insert(out->end(), code.begin(), code.end());
    out->push_back(0);
    // Pads to 4 bytes and adds the link word, which is 0 (end of chain) until the entry is linked.
    out->resize(Align4(static_cast<uint32_t>(out->size())) + 4, 0);
    entries.push_back({off, key});
    if (words > max_words) max_words = words;
  }
  // An empty file still yields a valid block: no entries, and a table of one empty slot.
  if (entries.empty()) REPORT("EXCEPT: Fichier d'exceptions vide : %s\n", name);
  const uint32_t p = TableSize(static_cast<uint32_t>(entries.size()));
  const uint32_t table = static_cast<uint32_t>(out->size());
  out->resize(table + 4 * (p + 1), 0);
  Set(*out, table, p);
  uint32_t count = 0;
  for (const Entry& e : entries) {
    const uint32_t slot = table + 4 * Hash(e.key.c_str(), p);
    // The chain stays in increasing byte order of the keys.
    uint32_t link_at = slot;
    uint32_t next = Get(out->data(), slot);
    int c = 1;
    // The walk goes forward while the chained keys sort before the new key, so the new entry is
    // inserted where the byte order stays increasing.
    while (next) {
      c = std::strcmp(reinterpret_cast<const char*>(out->data() + next), e.key.c_str());
      if (c >= 0) break;
      // Only the base is filled in, because LinkAt reads nothing else.
      ExceptDict d{out->data(), 0, 0, 0, 0};
      link_at = LinkAt(d, next);
      next = Get(out->data(), link_at);
    }
    // A duplicate key stays in the entry area but is neither linked nor counted, so the first
    // entry with that key is the one found.
    if (next && c == 0) {
      REPORT("EXCEPT: l'exception [%s] est un doublon, il est donc ignor\x82!\n", e.key.c_str());
      continue;
    }
    ExceptDict d{out->data(), 0, 0, 0, 0};
    // The new entry points to its successor, and then the predecessor's link (or the chain head)
    // points to the new entry.
    Set(*out, LinkAt(d, e.off), next);
    Set(*out, link_at, e.off);
    ++count;
  }
  // The size is written after the table has been appended, so it covers the whole block.
  Set(*out, 0, static_cast<uint32_t>(out->size()));
  Set(*out, 4, count);
  Set(*out, 8, static_cast<uint32_t>(max_words));
  Set(*out, 12, table);
  return true;
}

// The output is cleared first, so a refused block leaves an empty view. The header fields are
// bounded, then every chain is walked. The total number of entries seen must equal the count.
bool ExceptDictView(const uint8_t* block, size_t available, ExceptDict* out) {
  *out = ExceptDict{};
  if (!block || available < kHeader) return false;
  ExceptDict d;
  d.base = block;
  d.size = Get(block, 0);
  d.count = Get(block, 4);
  const uint32_t max_words = Get(block, 8);
  d.table = Get(block, 12);
  if (d.size < kHeader || d.size > available || max_words > kExceptMaxWords || d.table < kHeader ||
      d.table > d.size - 4)
    return false;
  d.max_words = static_cast<int>(max_words);
  const uint32_t p = Get(block, d.table);
  // p must fit in the words after the table offset. For example, 12 bytes leave room for the count
  // word and at most 2 heads.
  if (p == 0 || p > (d.size - d.table) / 4 - 1) return false;
  // Every chain: entries inside the entry area, texts ended inside it, and
  // no more entries in all than the count.
  uint32_t seen = 0;
  for (uint32_t s = 1; s <= p; ++s) {
    for (uint32_t e = Get(block, d.table + 4 * s); e; ++seen) {
      // Stopping once `seen` reaches the count also ends a chain that loops back on itself.
      if (seen >= d.count || e < kHeader || e >= d.table) return false;
      const void* nul = std::memchr(block + e, 0, d.table - e);
      if (!nul) return false;
      const uint32_t code = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - block) + 1;
      if (code >= d.table || !std::memchr(block + code, 0, d.table - code)) return false;
      const uint32_t link = LinkAt(d, e);
      // The link word must lie wholly before the table.
      if (link > d.table - 4) return false;
      e = Get(block, link);
    }
  }
  if (seen != d.count) return false;
  *out = d;
  return true;
}

const char* ExceptEntryKey(const ExceptDict& d, uint32_t off) { return Text(d, off); }
const char* ExceptEntryCode(const ExceptDict& d, uint32_t off) { return Text(d, off) + std::strlen(Text(d, off)) + 1; }
// The next entry in file order begins right after the link word. This walk includes duplicates
// that were never linked.
uint32_t ExceptEntryAfter(const ExceptDict& d, uint32_t off) { return LinkAt(d, off) + 4; }

// Hashes to the key's chain and walks it in key order. It stops as soon as an entry's key sorts
// after the key, and never takes more steps than the count. The code text is returned, which
// starts after the key's NUL.
const char* ExceptLookup(const ExceptDict& d, const char* key) {
  if (!d.base || d.count == 0) return nullptr;
  const uint32_t p = Get(d.base, d.table);
  uint32_t e = Get(d.base, d.table + 4 * Hash(key, p));
  for (uint32_t steps = 0; e && steps < d.count; ++steps) {
    const int c = std::strcmp(Text(d, e), key);
    if (c == 0) return Text(d, e) + std::strlen(Text(d, e)) + 1;
    if (c > 0) return nullptr;
    e = Get(d.base, LinkAt(d, e));
  }
  return nullptr;
}

// Compiles from the record's file name and copies the block into the execution area, storing its
// offset in the record. It returns 0 when opening, compiling or allocating fails.
int ExceptLoadFile(void*, SycStadFile* rec, void*) {
  FILE* f = std::fopen(rec->name, "r");
  std::vector<uint8_t> block;
  const bool ok = ExceptCompile(f, rec->name, &block);
  if (f) std::fclose(f);
  if (!ok) return 0;
  const SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, block.size());
  if (!off) {
    REPORT("EXCEPT: Erreur reservation memoire statique pour le fichier des exceptions de %s\n", rec->name);
    return 0;
  }
  std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, off), block.data(), block.size());
  rec->data = off;
  return 1;
}

bool ExceptDictOf(const SycStadFile* rec, ExceptDict* out) {
  *out = ExceptDict{};
  // The header must lie in the area before its size can be read; then the full size is checked
  // before the block is viewed.
  if (!rec || rec->state != SYC_STAD_LOADED || !SycStaticValid(SYC_AREA_EXEC, rec->data, kHeader)) return false;
  const uint8_t* block = SycStaticPtr<uint8_t>(SYC_AREA_EXEC, rec->data);
  const uint32_t size = Get(block, 0);
  if (!SycStaticValid(SYC_AREA_EXEC, rec->data, size)) return false;
  return ExceptDictView(block, size, out);
}
