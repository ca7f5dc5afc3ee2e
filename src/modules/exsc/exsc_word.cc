// Transcription of one word: lexicon, clitics, hyphenated compounds by
// pieces, letter-to-sound rules.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/trace.h"
#include "modules/exsc/exsc.h"

namespace {

std::string Lower(std::string_view word) {
  std::string s(word);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

enum Found { kAbsent, kEmpty, kFound };

// The pronunciation of a lower-case word for the tag and accent; kEmpty when
// the lexicon has the word without one (it is then read by rule).
Found Lookup(const ExscData& d, const std::string& word, const char* tag, int accent, std::string* out) {
  if (!d.lexicon.entries || word.empty()) return kAbsent;
  LexiconRecord record;
  if (!LexiconFind(d.lexicon, word.c_str(), &record)) return kAbsent;
  const char* p = LexiconPronunciation(&record, tag, accent);
  if (!p || !*p) return kEmpty;
  *out = p;
  return kFound;
}

// Clitics read after a known stem: the ending, the shortest word that may
// carry it (longer than the ending's own letters plus one or two), and what
// it adds to the stem's transcription.
struct Clitic {
  std::string_view ending;
  size_t longer_than;
  const char* pron;
};
constexpr Clitic kClitics[] = {
    {"'s", 2, " s"},     {"'d", 2, " d"},      {"'m", 2, " m"},       {"'re", 3, " r"},      {"'em", 3, " . m"},
    {"'ll", 3, " . l"},  {"'ve", 3, " . @ v"}, {"'im", 3, " . i m"},  {"n't", 3, " . n t"},
};

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool ExscLexiconTranscription(const ExscData& d, std::string_view word, const char* tag, int accent,
                              std::string* out) {
  const std::string lower = Lower(word);
  const Found found = Lookup(d, lower, tag, accent, out);
  if (found != kAbsent) return found == kFound;
  for (const Clitic& c : kClitics) {
    if (lower.size() <= c.longer_than || !EndsWith(lower, c.ending)) continue;
    if (Lookup(d, lower.substr(0, lower.size() - c.ending.size()), tag, accent, out) != kFound) return false;
    *out += c.pron;
    return true;
  }
  return false;
}

std::string ExscRulesTranscription(const ExscData& d, std::string_view word, const char* comment, const char* tag,
                                   int accent) {
  if (!d.rules.head) return {};
  return xsc::RulesTranscription(d.rules, d.stress.n ? &d.stress : nullptr, word, comment ? comment : "",
                                 tag ? tag : "", accent);
}

namespace {

// A hyphenated word by pieces: each part the lexicon knows by itself,
// neighbouring unknown parts together (with their hyphens) by rule. False
// when the word has no part.
bool Pieces(const ExscData& d, std::string_view word, const char* comment, const char* tag, int accent,
            std::string* out) {
  while (!word.empty() && word.back() == '-') word.remove_suffix(1);
  struct Part {
    size_t begin, end;
  };
  std::vector<Part> parts;
  for (size_t i = 0; i < word.size();) {
    if (word[i] == '-') {
      ++i;
      continue;
    }
    const size_t end = std::min(word.find('-', i), word.size());
    parts.push_back({i, end});
    i = end;
  }
  if (parts.empty()) return false;
  out->clear();
  const char* sep = "";
  auto add = [&](const std::string& piece, bool by_rule) {
    if (piece.empty()) return;
    *out += sep;
    *out += piece;
    sep = by_rule && piece.back() == '+' ? " " : " + ";
  };
  std::string piece;
  for (size_t k = 0; k < parts.size();) {
    const std::string_view part = word.substr(parts[k].begin, parts[k].end - parts[k].begin);
    if (ExscLexiconTranscription(d, part, tag, accent, &piece)) {
      add(piece, false);
      ++k;
      continue;
    }
    size_t last = k;
    while (last + 1 < parts.size() &&
           !ExscLexiconTranscription(d, word.substr(parts[last + 1].begin, parts[last + 1].end - parts[last + 1].begin),
                                     tag, accent, &piece))
      ++last;
    add(ExscRulesTranscription(d, word.substr(parts[k].begin, parts[last].end - parts[k].begin), comment, tag, accent),
        true);
    k = last + 1;
  }
  if (std::count(out->begin(), out->end(), '+') >= 2) std::replace(out->begin(), out->end(), '+', '|');
  return true;
}

}  // namespace

int ExscTranscribeWord(const ExscData& d, std::string_view word, const char* comment, const char* tag, int accent,
                       bool trace, char out[EXSC_BUFFER]) {
  std::string result;
  const std::string w(word);
  if (ExscLexiconTranscription(d, word, tag, accent, &result)) {
    if (trace) SycTrace(SYC_TRACE_PLAIN, "Dictionary %s %s\n", w.c_str(), result.c_str());
  } else if (word.find('-') == std::string_view::npos || !Pieces(d, word, comment, tag, accent, &result)) {
    result = ExscRulesTranscription(d, word, comment, tag, accent);
    if (trace) SycTrace(SYC_TRACE_PLAIN, "NRL rules %s %s\n", w.c_str(), result.c_str());
  }
  const size_t n = std::min(result.size(), size_t{EXSC_BUFFER - 1});
  std::memcpy(out, result.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}
