#include "ling/lexicon.h"

#include <cstring>
#include <string>
#include <string_view>

#include "kernel/trace.h"
#include "ling/lexicon_symbols.h"

namespace {

constexpr int kMaxSymbols = 512;                // decoded symbols of one entry
constexpr int kMaxText = kMaxSymbols * 12 + 2;  // their expansion

void Clear(LexiconRecord* r) {
  std::memset(r, 0, sizeof *r);
  std::memset(r->triples, LEXICON_NONE, sizeof r->triples);
}

bool Empty(const LexiconRecord* r) {
  return r->pron_used == 0 && r->triple_bytes == 0 && r->tags[0] == '\0';
}

// Expands decoded symbols into the entry text, without the word in front:
// it starts with "/"; a symbol not beginning with a capital follows one
// blank; a capital one follows "/" after another capital one, else nothing.
// Returns the length, or -1 when the text does not fit.
int Expand(const uint8_t* syms, int n, char* text) {
  int len = 0;
  text[len++] = '/';
  bool upper_before = false;
  for (int i = 0; i < n; ++i) {
    std::string_view s = LexiconSymbolText(syms[i]);
    if (s.empty()) continue;
    const bool upper = LexiconSymbolIsUpper(syms[i]);
    if (len + 1 + int(s.size()) >= kMaxText) return -1;
    if (!upper)
      text[len++] = ' ';
    else if (upper_before)
      text[len++] = '/';
    std::memcpy(text + len, s.data(), s.size());
    len += int(s.size());
    upper_before = upper;
  }
  text[len] = '\0';
  return len;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The tag of the record at offset off (up to "/" or the end).
std::string_view TagAt(const LexiconRecord* r, uint8_t off) {
  std::string_view all(r->tags, strnlen(r->tags, LEXICON_AREA));
  if (off >= all.size()) return {};
  std::string_view t = all.substr(off);
  return t.substr(0, t.find('/'));
}

// The offset of the tag in the record, added when new; LEXICON_NONE when
// the area is full.
uint8_t AddTag(LexiconRecord* r, std::string_view tag) {
  size_t used = strnlen(r->tags, LEXICON_AREA);
  for (size_t at = 0; at < used;) {
    size_t end = std::string_view(r->tags, used).find('/', at);
    if (end == std::string_view::npos) end = used;
    if (std::string_view(r->tags + at, end - at) == tag) return uint8_t(at);
    at = end + 1;
  }
  const size_t sep = used ? 1 : 0;
  if (used + sep + tag.size() + 1 > LEXICON_AREA || used + sep >= LEXICON_NONE)
    return LEXICON_NONE;
  if (sep) r->tags[used] = '/';
  std::memcpy(r->tags + used + sep, tag.data(), tag.size());
  r->tags[used + sep + tag.size()] = '\0';
  return uint8_t(used + sep);
}

// The offset of the pronunciation (with every "hw" reduced to "w"), added
// when new; LEXICON_NONE when the area is full.
uint8_t AddPron(LexiconRecord* r, std::string_view pron) {
  char buf[LEXICON_AREA + 1];
  size_t n = 0;
  for (size_t i = 0; i < pron.size(); ++i) {
    if (pron[i] == 'h' && i + 1 < pron.size() && pron[i + 1] == 'w') continue;
    if (n >= LEXICON_AREA) return LEXICON_NONE;
    buf[n++] = pron[i];
  }
  std::string_view p(buf, n);
  for (size_t at = 0; at < r->pron_used;) {
    std::string_view have(r->pron + at);
    if (have == p) return uint8_t(at);
    at += have.size() + 1;
  }
  if (r->pron_used + n + 1 > LEXICON_AREA) return LEXICON_NONE;
  const uint8_t off = r->pron_used;
  std::memcpy(r->pron + off, buf, n);
  r->pron[off + n] = '\0';
  r->pron_used = uint8_t(off + n + 1);
  return off;
}

// The triple of the tag at offset tag, added when new; null when full.
uint8_t* Triple(LexiconRecord* r, uint8_t tag) {
  const int n = r->triple_bytes / 3;
  for (int i = 0; i < n; ++i)
    if (r->triples[i][0] == tag) return r->triples[i];
  if (n >= LEXICON_TRIPLES) return nullptr;
  r->triples[n][0] = tag;
  r->triple_bytes = uint8_t(3 * (n + 1));
  return r->triples[n];
}

// Calls f(piece) for each piece of s between separators sep.
template <class F>
void Split(std::string_view s, std::string_view sep, F f) {
  for (;;) {
    size_t at = s.find(sep);
    f(s.substr(0, at));
    if (at == std::string_view::npos) return;
    s.remove_prefix(at + sep.size());
  }
}

// Parses the expanded entry text of the word into the record.
void Parse(const char* word, std::string_view text, LexiconRecord* r) {
  bool first = true;
  Split(text, "//", [&](std::string_view reading) {
    const bool first_reading = first;
    first = false;
    reading = Trim(reading);
    const size_t blank = reading.find(' ');
    std::string_view field = reading.substr(0, blank);
    std::string_view rest = blank == std::string_view::npos ? "" : reading.substr(blank + 1);
    // The first field is the word and its tags; the readings after the first
    // are of the same word, whose place stays empty.
    size_t slash = field.find('/');
    if (first_reading && *word == '\0') {
      SycTrace(SYC_TRACE_PLAIN, "%s (%d): can't process \"%s %.*s\"\n", __FILE__, __LINE__, word,
               int(reading.size()), reading.data());
      return;
    }
    uint8_t tags[LEXICON_TRIPLES * 4];
    int ntags = 0;
    if (slash != std::string_view::npos)
      Split(field.substr(slash + 1), "/", [&](std::string_view tag) {
        if (tag.empty() || ntags == int(sizeof tags)) return;
        const uint8_t off = AddTag(r, tag);
        if (off != LEXICON_NONE) tags[ntags++] = off;
      });
    uint8_t prons[LEXICON_AREA];
    int nprons = 0;
    Split(rest, "/", [&](std::string_view pron) {
      pron = Trim(pron);
      if (pron.empty() || nprons == int(sizeof prons)) return;
      const uint8_t off = AddPron(r, pron);
      if (off != LEXICON_NONE) prons[nprons++] = off;
    });
    if (ntags == 0 && nprons == 0) {
      SycTrace(SYC_TRACE_PLAIN, "%s (%d): no pronunciation or tags for \"%s\"\n", __FILE__,
               __LINE__, word);
      return;
    }
    // One pronunciation serves both accents; of several, the first serves
    // the default accent and the others accent 850. A tag keeps the first
    // pronunciation it gets for an accent.
    for (int t = 0; t < ntags; ++t) {
      uint8_t* triple = Triple(r, tags[t]);
      if (!triple) break;
      for (int p = 0; p < nprons; ++p) {
        if ((nprons == 1 || p == 0) && triple[1] == LEXICON_NONE) triple[1] = prons[p];
        if ((nprons == 1 || p > 0) && triple[2] == LEXICON_NONE) triple[2] = prons[p];
      }
    }
  });
}

}  // namespace

namespace {

// Finds the word's record and expands its entry text into text (kMaxText
// bytes, without the word). Returns the text's length, or -1 when the word
// is absent or its record is damaged.
int EntryText(const LexiconEntryFile* entries, const LexiconModel* model,
              const LexiconGroups* groups, const LexiconOffsets* offsets, const char* word,
              char* text) {
  if (!entries || !model || !groups || !offsets || !word) return -1;
  uint8_t key[LEXICON_MAX_KEY];
  const int len = LexiconKey(*model, word, key);
  if (len <= 0) return -1;
  const int32_t count = groups->count[len], a = groups->first[len];
  const uint32_t nblocks = offsets->count;
  if (count <= 0 || a < 0 || uint64_t(a) + uint64_t(count) > nblocks) return -1;
  const uint32_t* off = LexiconOffsetValues(offsets);
  const uint8_t* bytes = LexiconEntryBytes(entries);
  const uint32_t size = entries->size;
  // Choose the block: the last of length L whose first key is not greater
  // than the key (blocks of one first byte, as written by lexbuild, are
  // found as by their first byte; lexbuild also cuts long runs of one first
  // byte into blocks of a few records, which this finds by bisection).
  auto first_key_after = [&](uint32_t k) {  // the block's first key > key
    if (uint64_t(off[k]) + 1 + uint64_t(len) > size) return true;
    return std::memcmp(bytes + off[k] + 1, key, size_t(len)) > 0;
  };
  const uint32_t last = uint32_t(a + count - 1);
  uint32_t b = uint32_t(a), hi = last;  // the block is in [b, hi]
  while (b < hi) {
    const uint32_t mid = b + (hi - b + 1) / 2;
    if (first_key_after(mid)) hi = mid - 1; else b = mid;
  }
  // The records of one key length are one sorted run: the scan may go on
  // into the next block of that length, never past the run.
  uint32_t p = off[b];
  uint32_t end = last + 1 < nblocks ? off[last + 1] : size;
  if (end > size) end = size;

  // Step on while the record's key is smaller, comparing byte by byte from
  // the first: a record whose byte is smaller is passed by its length byte.
  while (uint64_t(p) + 1 + uint64_t(len) <= end) {
    const uint32_t n = bytes[p];
    if (n < uint32_t(len) + 1) return -1;
    const uint8_t* k = bytes + p + 1;
    int i = 0;
    while (i < len && k[i] == key[i]) ++i;
    if (i == len) {
      if (uint64_t(p) + n > end) return -1;
      uint8_t syms[kMaxSymbols];
      const int nsyms = LexiconDecode(*model, k + len, bytes + p + n, syms, kMaxSymbols);
      return nsyms < 0 ? -1 : Expand(syms, nsyms, text);
    }
    if (k[i] > key[i]) return -1;
    p += n;
  }
  return -1;
}

}  // namespace

int LexiconLookup(const LexiconEntryFile* entries, const LexiconModel* model,
                  const LexiconGroups* groups, const LexiconOffsets* offsets, const char* word,
                  LexiconRecord* record) {
  if (!record) return 0;
  Clear(record);
  char text[kMaxText];
  const int len = EntryText(entries, model, groups, offsets, word, text);
  if (len < 0) return 0;
  Parse(word, std::string_view(text, size_t(len)), record);
  return Empty(record) ? 0 : 1;  // an entry with nothing usable is no entry
}

std::string LexiconEntryText(const LexiconEntryFile* entries, const LexiconModel* model,
                             const LexiconGroups* groups, const LexiconOffsets* offsets,
                             const char* word) {
  char text[kMaxText];
  const int len = EntryText(entries, model, groups, offsets, word, text);
  return len < 0 ? std::string() : word + std::string(text, size_t(len));
}

const char* LexiconPronunciation(const LexiconRecord* r, const char* tag, int accent) {
  if (!r || Empty(r)) return nullptr;
  if (tag && *tag) {
    const int n = r->triple_bytes / 3;
    for (int i = 0; i < n && i < LEXICON_TRIPLES; ++i) {
      if (TagAt(r, r->triples[i][0]) != tag) continue;
      const uint8_t mine = r->triples[i][accent == LEXICON_ACCENT_US ? 2 : 1];
      const uint8_t other = r->triples[i][accent == LEXICON_ACCENT_US ? 1 : 2];
      const uint8_t at = mine != LEXICON_NONE ? mine : other;
      if (at != LEXICON_NONE && at < r->pron_used) return r->pron + at;
      break;
    }
  }
  return r->pron;
}

const char* LexiconTags(const LexiconRecord* r) {
  if (!r || Empty(r)) return nullptr;
  return r->tags;
}

LexiconRecord* LexiconNewRecord() {
  auto* r = new LexiconRecord;
  Clear(r);
  return r;
}

void LexiconFreeRecord(LexiconRecord* record) { delete record; }
