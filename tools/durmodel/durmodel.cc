#include "durmodel/durmodel.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "modules/epro/duration_model.h"
#include "modules/epro/epro_classes.h"

namespace durmodel {
namespace {

// ---------------------------------------------------------------------------
// Contextual effects. Each turns the phone's own mean m and deviation d
// (kal_durs) into the mean of a context: a z offset gives m + z d, a factor
// f gives f m and f d; the mean never drops below Klatt's minimum duration
// of the phone (klatt_durs.scm) scaled to the speaker (below), nor below
// kFloor.

constexpr double kFloor = 20;

// Consonant clusters, as z offsets: leaves of kal_duration_cart_tree
// (kaldurtreeZ.scm, festvox-kallpc16k), unaccented branch. An onset
// consonant after another one of its onset: the leaf of a non-fricative
// after a stop before a vowel (0.49329 -0.765994). In a coda of two or more
// consonants (syl_codasize >= 1.5), the first: pos_in_syl < 1.4 (0.513041
// -0.745807); a later one, after a non-stop (0.362 -0.914974). A single
// onset or coda consonant keeps the phone's mean.
constexpr double kOnsetAfterConsonant = -0.765994;
constexpr double kCodaFirstOfCluster = -0.745807;
constexpr double kCodaLaterInCluster = -0.914974;

// Nucleus by syllable shape, as factors: Klatt's postvocalic context rule,
// the rule set that klatt_durs.scm's inherent and minimum durations serve
// (Klatt 1979; Allen, Hunnicutt and Klatt 1987): a vowel in an open
// syllable x1.2; before a sonorant or a voiced fricative (a "long" closed
// syllable: nasals x0.85, voiced fricatives x1.6, liquids and glides x1.0,
// taken together) x1.1; before a stop or a voiceless fricative (a "short"
// one: voiceless stops x0.7, voiced stops x1.2, voiceless fricatives x1.0)
// x0.85.
constexpr double kOpen = 1.2;
constexpr double kLong = 1.1;
constexpr double kShort = 0.85;

// Word-final syllables ("final": the syllable that carries the lengthening
// prediction) against the others: Klatt's non-final syllable shortening
// (x0.85 on the nucleus and the coda) split around the speaker's average,
// final x1.1 and non-final x0.95 (0.95 / 1.1 = 0.86). Onsets keep 1.
constexpr double kFinal = 1.1;

// Vowels of the nucleus against the reduced vowel. With the factors above,
// the phrase-final lengthening and the strength weights below, stressed
// vowels came out 1.26 times as long as flite's kal voice says them and the
// reduced vowel (mostly in function words: "the", "a", "to") 0.69 times as
// long (means over 1000 vowels and 225 schwas of scripts/bench_sentences.txt,
// aligned phone by phone); pocketsphinx misheard the short function words
// most. Full vowels are scaled by 0.8 and the schwa by 1.4, mean and
// deviation, which brings both near flite's.
constexpr double kFullVowel = 0.8;
constexpr double kReducedVowel = 1.4;
constexpr double kNonFinal = 0.95;

// Weights of the z-score z = w0 s + w1 L (s the syllable's strength, L its
// lengthening, both standardised predictions). Strength: the nucleus 0.8,
// consonants 0.4, about half, as Klatt's unstressed shortening (vowels x0.5,
// consonants x0.7: log 0.7 / log 0.5 = 0.51) and the kal tree's first split
// (accented or not) treat them. Lengthening: only in word-final syllables
// (the "final" position; L is 0 elsewhere), on the nucleus and the coda, not
// the onset, as in Klatt's phrase-final lengthening rule (x1.4 for the
// vowel and the postvocalic consonants).
constexpr double kStrengthNucleus = 0.8;
constexpr double kStrengthConsonant = 0.4;
constexpr double kLengthenNucleus = 1.0;
constexpr double kLengthenCoda = 1.0;

// Phones of British English that the American speaker lacks: Klatt's
// inherent durations scaled to the speaker (the ratio of kal's vowel means
// to Klatt's inherent durations of the same vowels, 0.54), with kal's
// average deviation-to-mean ratio of vowels.
const char* const kBritishOnly[] = {"o", "e@", "i@", "u@"};

// ---------------------------------------------------------------------------

enum Slot { ONSET, CODA, OPEN, LONG, SHORT };
const char* const kSlotName[] = {"onset", "coda", "open", "long", "short"};

bool Nucleus(const std::string& l) {
  return EproPhoneVowel(l.c_str()) || l == "l=" || l == "m=" || l == "n=" || l == "l" || l == "m" || l == "n";
}

struct Context {
  Slot slot;
  int k = 0, n = 0;  // consonants: index and count; nucleus: n coda phonemes
  int position = -1;  // -1 any, 0 final, 1 non-final
};

// The speaker's vowels against Klatt's: sums of kal's means and deviations
// and of Klatt's inherent durations over the vowels both have.
struct Scale {
  double kal_mean = 0, kal_dev = 0, klatt_mean = 0;
  double ratio() const { return klatt_mean > 0 ? kal_mean / klatt_mean : 0; }
};
Scale SpeakerScale(const Sources& s) {
  Scale r;
  for (const auto& [cmu, label] : s.cmu_to_phone) {
    const auto kal = s.kal.find(cmu);
    const auto klatt = s.klatt.find(label);
    if (!EproPhoneVowel(label.c_str()) || kal == s.kal.end() || klatt == s.klatt.end()) continue;
    r.kal_mean += kal->second.mean;
    r.kal_dev += kal->second.deviation;
    r.klatt_mean += klatt->second.mean;
  }
  return r;
}

// `ratio` scales Klatt's minimum durations to the speaker.
Stat Apply(const std::string& label, Stat s, const Context& c, const std::map<std::string, Stat>& klatt,
           double ratio) {
  double z = 0, f = 1;
  switch (c.slot) {
    case ONSET:
      if (c.k > 1) z = kOnsetAfterConsonant;
      break;
    case CODA:
      if (c.n > 1) z = c.k == 1 ? kCodaFirstOfCluster : kCodaLaterInCluster;
      break;
    case OPEN:
      f = kOpen;
      break;
    case LONG:
      f = kLong;
      break;
    case SHORT:
      f = kShort;
      break;
  }
  if (c.slot != ONSET && c.position >= 0) f *= c.position == 0 ? kFinal : kNonFinal;
  if (c.slot != ONSET && c.slot != CODA && EproPhoneVowel(label.c_str())) f *= label == "@" ? kReducedVowel : kFullVowel;
  Stat r{(s.mean + z * s.deviation) * f, s.deviation * f};
  const auto min = klatt.find(label);
  if (min != klatt.end()) r.mean = std::max(r.mean, min->second.deviation * ratio);
  r.mean = std::max(r.mean, kFloor);
  return r;
}

std::string Line(const std::string& name, Stat s) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %.1f %.1f\n", name.c_str(), s.mean, s.deviation);
  return buf;
}

std::string Table(int parameter, size_t n) {
  return "parameter{" + std::to_string(parameter) + "}" + std::to_string(n) + "\n";
}

// The count keys of a slot: "k/n" for consonants, the number of coda
// phonemes for nuclei.
std::map<std::string, Context> Counts(Slot slot) {
  std::map<std::string, Context> out;
  if (slot == ONSET || slot == CODA) {
    const int most = slot == ONSET ? 3 : 4;
    for (int n = 1; n <= most; ++n)
      for (int k = 1; k <= n; ++k) out[std::to_string(k) + "/" + std::to_string(n)] = Context{slot, k, n};
  } else if (slot == OPEN) {
    out["0"] = Context{slot, 0, 0};
  } else {
    for (int n = 1; n <= 4; ++n) out[std::to_string(n)] = Context{slot, 0, n};
  }
  return out;
}

std::string Weights() {
  std::string out = ":start duration_weights\n2\n";
  for (int p = 0; p < 2; ++p) {
    out += p == 0 ? "final\n" : "non-final\n";
    std::string codes, strength = "0", lengthen = "1";
    for (int l = 0; l < EPRO_LOCATIONS; ++l) {
      const std::string code = kEproLocations[l];
      codes += (l ? " " : "") + code;
      // The capital letter names the phoneme the weight is for.
      const bool coda = code.find('C') != std::string::npos;
      const bool onset = code.find('O') != std::string::npos;
      const double w0 = onset || coda ? kStrengthConsonant : kStrengthNucleus;
      const double w1 = p == 1 || onset ? 0 : coda ? kLengthenCoda : kLengthenNucleus;
      char buf[32];
      std::snprintf(buf, sizeof buf, " %.2f", w0);
      strength += buf;
      std::snprintf(buf, sizeof buf, " %.2f", w1);
      lengthen += buf;
    }
    out += codes + "\n" + strength + "\n" + lengthen + "\n";
  }
  return out + ":end\n";
}

}  // namespace

std::map<std::string, Stat> ReadSchemeList(const std::string& path, const std::string& list, double scale) {
  std::map<std::string, Stat> out;
  std::ifstream in(path);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside) {
      inside = line.find("(set! " + list) != std::string::npos;
      continue;
    }
    const size_t open = line.find_first_not_of(" \t");
    if (open == std::string::npos || line[open] == ';' || line[open] == '\'') continue;  // the quote opens the list
    if (line[open] != '(') break;  // the list's end
    std::istringstream fields(line.substr(open + 1));
    std::string name;
    Stat s;
    if (fields >> name >> s.mean >> s.deviation) out[name] = Stat{s.mean * scale, s.deviation * scale};
  }
  return out;
}

std::map<std::string, std::string> ReadPhoneMap(const std::string& path) {
  std::map<std::string, std::string> out;
  std::map<std::string, bool> every;  // the winning line holds for every stress
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("//", 0) == 0) continue;
    std::istringstream fields(line);
    std::string cmu, stresses, phone, more;
    // The first line of a CMU phone wins (the stressed "ah" is "uh").
    if (!(fields >> cmu >> stresses >> phone) || (fields >> more) || out.count(cmu)) continue;
    const bool all = stresses == "*";
    // The first CMU phone that gives this phone, unless a later one holds
    // for every stress and the first did not.
    auto first = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.second == phone; });
    if (first != out.end()) {
      if (!all || every[first->first]) continue;
      out.erase(first);
    }
    out[cmu] = phone;
    every[cmu] = all;
  }
  return out;
}

std::map<std::string, Stat> PhoneStats(const Sources& s, bool american) {
  std::map<std::string, Stat> out;
  for (const auto& [cmu, label] : s.cmu_to_phone) {
    const auto k = s.kal.find(cmu);
    if (k != s.kal.end()) out[label] = k->second;
  }
  if (american) {
    // The flap: kal's "dx".
    const auto dx = s.kal.find("dx");
    if (dx != s.kal.end()) out["d^"] = dx->second;
    return out;
  }
  const Scale scale = SpeakerScale(s);
  if (scale.ratio() <= 0 || scale.kal_mean <= 0) return out;
  for (const char* label : kBritishOnly) {
    const auto k = s.klatt.find(label);
    if (k == s.klatt.end()) continue;
    const double mean = k->second.mean * scale.ratio();
    out[label] = Stat{mean, mean * scale.kal_dev / scale.kal_mean};
  }
  return out;
}

std::string ModelText(const Sources& s, bool american) {
  const std::map<std::string, Stat> stats = PhoneStats(s, american);
  const double ratio = SpeakerScale(s).ratio();
  std::string out =
      std::string("# ") + (american ? "American" : "British") +
      " English segment durations, written by durmodel.\n"
      "# Phone means and deviations (ms): the kal speaker's (kaldurtreeZ.scm, kal_durs, from the\n"
      "# Debian package festvox-kallpc16k; Copyright (c) 1996,1997 Centre for Speech Technology\n"
      "# Research, University of Edinburgh), CMU phones mapped by data/cmu_phones.txt;\n" +
      (american ? std::string("# the flap d^ is kal's dx.\n")
                : std::string("# o, e@, i@ and u@ from Klatt's inherent durations (klatt_durs.scm, Debian package\n"
                              "# festival) scaled to the speaker.\n")) +
      "# Contexts: consonant clusters from kal_duration_cart_tree's leaves, the nucleus by\n"
      "# syllable shape and word-final position from Klatt's rules, full vowels x 0.8 and the\n"
      "# reduced vowel x 1.4 (near the durations of flite's kal voice); see tools/durmodel.\n"
      "# The packages' notices are in COPYING.kal and COPYING.festival beside this file.\n"
      "#\n"
      "# Weights: z = w0 * strength + w1 * lengthening, by position and location.\n" +
      Weights() +
      "# Statistics: slot (parameter 0), label (1), count (2), position (3).\n"
      ":start duration_phone\n";
  const Slot slots[] = {CODA, LONG, ONSET, OPEN, SHORT};  // sorted by name
  out += Table(0, std::size(slots));
  for (Slot slot : slots) {
    std::vector<std::string> labels;
    for (const auto& [label, st] : stats) {
      const bool nucleus = Nucleus(label);
      const bool consonant = EproPhoneConsonant(label.c_str());
      if ((slot == ONSET || slot == CODA) ? consonant : nucleus) labels.push_back(label);
    }
    // The slot's own entry: the average of its phones in the slot.
    Stat average;
    for (const std::string& l : labels) {
      const Stat a = Apply(l, stats.at(l), Context{slot}, s.klatt, ratio);
      average.mean += a.mean / static_cast<double>(labels.size());
      average.deviation += a.deviation / static_cast<double>(labels.size());
    }
    out += Line(kSlotName[slot], average) + "[\n" + Table(1, labels.size());
    const std::map<std::string, Context> counts = Counts(slot);
    for (const std::string& l : labels) {
      const Stat st = stats.at(l);
      out += Line(l, Apply(l, st, Context{slot}, s.klatt, ratio)) + "[\n" + Table(2, counts.size());
      for (const auto& [key, c] : counts) {
        out += Line(key, Apply(l, st, c, s.klatt, ratio)) + "[\n" + Table(3, 2);
        Context final = c, non_final = c;
        final.position = 0;
        non_final.position = 1;
        out += Line("final", Apply(l, st, final, s.klatt, ratio)) + Line("non-final", Apply(l, st, non_final, s.klatt, ratio));
        out += "]\n";
      }
      out += "]\n";
    }
    out += "]\n";
  }
  return out + "]\n:end\n";
}

}  // namespace durmodel
