/*
 * Turns LexiconSource entries into the contents of the four lexicon files. Each entry's readings
 * become a text of symbol codes, and counts of word bytes and text symbols are scaled into a
 * cumulative-total model. That model codes each word into a key and each text into bytes. Records
 * are sorted by key length and then key, and cut into blocks; groups counts blocks per length and
 * offsets holds each block's start. The text functions render the model, groups and offsets as
 * lines.
 */
#include "ling/lexicon_write.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "ling/lexicon_symbols.h"

namespace {

// Records of a block at most: a lookup bisects the blocks of its key length
// by their first keys, then scans one block.
constexpr int kBlockRecords = 16;

// Code 0 is what LexiconSymbolCode gives for both unknown and empty strings.
bool Put(std::string_view text, std::vector<int>* out, std::string* why) {
  const int code = LexiconSymbolCode(text);
  if (code == 0) {
    *why = "\"" + std::string(text) + "\" is not a lexicon symbol";
    return false;
  }
  out->push_back(code);
  return true;
}

bool PutPron(const std::string& pron, std::vector<int>* out, std::string* why) {
  std::istringstream in(pron);
  std::string phone;
  // Splitting on blanks means runs of spaces never yield empty phones, and an all-blank
  // pronunciation adds nothing.
  while (in >> phone)
    if (!Put(phone, out, why)) return false;
  return true;
}

// Shares out LEXICON_MAX_TOTAL among the 257 symbols in proportion to their
// counts, each at least 1.
LexiconModel Scale(const std::vector<uint64_t>& counts) {
  uint64_t sum = 0;
  for (uint64_t c : counts) sum += c;
  LexiconModel m{};
  // The budget leaves room for the floor of 1 for each of the 257 symbols; if rounding still
  // pushes the total past LEXICON_MAX_TOTAL, the budget shrinks by about a 64th and the shares are
  // recomputed. With no counts at all, every symbol gets 1.
  for (uint64_t budget = LEXICON_MAX_TOTAL - LEXICON_END - 1;; budget -= budget / 64 + 1) {
    int64_t total = 0;
    for (int s = 0; s <= LEXICON_END; ++s) {
      // totals[s] is the sum before s, so symbol s spans totals[s] to totals[s+1].
      m.totals[s] = int32_t(total);
      total += std::max<uint64_t>(1, sum ? counts[size_t(s)] * budget / sum : 1);
    }
    m.totals[LEXICON_TOTALS - 1] = int32_t(total);
    if (total <= LEXICON_MAX_TOTAL) {
      LexiconModelIndex(&m);
      return m;
    }
  }
}

}  // namespace

bool LexiconEntrySymbols(const std::vector<LexiconReading>& readings, std::vector<int>* out,
                         std::string* why) {
  out->clear();
  for (size_t r = 0; r < readings.size(); ++r) {
    // Readings after the first are introduced by "//" then "/", as in "read/VB/VBP r * ii d //
    // /VBD/VBN r * e d".
    if (r > 0) {
      out->push_back(LEXICON_SYM_READING);
      out->push_back(LEXICON_SYM_SLASH);
    }
    for (const std::string& t : readings[r].tags) {
      const int code = LexiconSymbolCode(t);
      // A tag must be a known symbol beginning with a capital, so phones such as "ii" are refused.
      if (code == 0 || !LexiconSymbolIsUpper(code)) {
        *why = "\"" + t + "\" is not a lexicon tag";
        return false;
      }
      out->push_back(code);
    }
    for (size_t p = 0; p < readings[r].prons.size(); ++p) {
      if (p > 0) out->push_back(LEXICON_SYM_SLASH);
      if (!PutPron(readings[r].prons[p], out, why)) return false;
    }
  }
  return true;
}

bool LexiconWrite(const std::vector<LexiconSource>& sources, LexiconFilesData* out,
                  LexiconWriteReport* report, std::string* why) {
  *out = LexiconFilesData{};
  *report = LexiconWriteReport{};
  std::vector<std::vector<int>> texts(sources.size());
  std::vector<uint64_t> counts(LEXICON_END + 1, 0);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!LexiconEntrySymbols(sources[i].readings, &texts[i], why)) {
      *why = sources[i].word + ": " + *why;
      return false;
    }
    // Reading each byte as unsigned char puts bytes above 127 at indexes 128 to 255, not at
    // negative ones.
    for (unsigned char c : sources[i].word) ++counts[c];
    for (int s : texts[i]) ++counts[size_t(s)];
    counts[LEXICON_END] += 2;
  }
  out->model = Scale(counts);

  // Records by key length, then key: the source's index and coded text.
  std::map<std::vector<uint8_t>, std::pair<size_t, std::vector<uint8_t>>> by_key[LEXICON_MAX_KEY + 1];
  for (size_t i = 0; i < sources.size(); ++i) {
    uint8_t key[LEXICON_MAX_KEY];
    const int len = LexiconKey(out->model, sources[i].word, key);
    // An over-long key leaves the word out and is reported, but it does not fail the write.
    if (len < 0) {
      report->long_keys.push_back(sources[i].word);
      continue;
    }
    std::vector<uint8_t> text;
    if (!LexiconEncode(out->model, texts[i], &text)) {
      *why = sources[i].word + ": entry text cannot be coded";
      return false;
    }
    // The record's length byte counts itself, the key and the text; for example a 20-byte key and
    // a 235-byte text make 256, so the entry is left out.
    if (size_t(len) + text.size() + 1 > 255) {
      report->long_entries.push_back(sources[i].word);
      continue;
    }
    std::vector<uint8_t> k(key, key + len);
    // Two sources with the same key are refused with both spellings named.
    auto [it, added] = by_key[len].emplace(k, std::make_pair(i, std::move(text)));
    if (!added) {
      *why = "two entries for \"" + sources[i].word + "\" (and \"" + sources[it->second.first].word +
             "\")";
      return false;
    }
  }

  // Blocks by length and first key byte, in that order, cut every
  // kBlockRecords records.
  int max_len = 0;
  // Lengths above the longest key present are left out of groups; with no records groups is just
  // {0}.
  for (int len = 0; len <= LEXICON_MAX_KEY; ++len)
    if (!by_key[len].empty()) max_len = len;
  out->groups.assign(size_t(max_len) + 1, 0);
  for (int len = 0; len <= max_len; ++len) {
    int first_byte = -1, records = 0;
    for (const auto& [key, entry] : by_key[len]) {
      // A new block starts at each new first key byte and after every kBlockRecords records; for
      // example 20 keys with one first byte give blocks of 16 and 4. first_byte starts at -1, so
      // each length opens a new block.
      if (key[0] != first_byte || records == kBlockRecords) {
        first_byte = key[0];
        records = 0;
        // The offset is that of the block's first length byte in the entry file.
        out->offsets.push_back(uint32_t(out->entries.size()));
        ++out->groups[size_t(len)];
      }
      ++records;
      out->entries.push_back(uint8_t(key.size() + entry.second.size() + 1));
      out->entries.insert(out->entries.end(), key.begin(), key.end());
      out->entries.insert(out->entries.end(), entry.second.begin(), entry.second.end());
    }
  }
  return true;
}

std::string LexiconModelText(const LexiconModel& m) {
  std::string s;
  for (int i = 0; i < LEXICON_TOTALS; ++i)
    s += std::to_string(m.totals[i]) + (i % 16 == 15 || i + 1 == LEXICON_TOTALS ? "\n" : " ");
  return s;
}

std::string LexiconGroupsText(const std::vector<int32_t>& groups) {
  // With no groups it still writes N as 0 and a single count of 0.
  if (groups.empty()) return "0\n0\n";
  // N is the highest key length, one less than the number of counts.
  std::string s = std::to_string(groups.size() - 1) + "\n";
  for (size_t i = 0; i < groups.size(); ++i) s += std::to_string(groups[i]) + (i + 1 == groups.size() ? "\n" : " ");
  return s;
}

std::string LexiconOffsetsText(const std::vector<uint32_t>& offsets) {
  std::string s;
  for (uint32_t o : offsets) s += std::to_string(o) + "\n";
  return s;
}
