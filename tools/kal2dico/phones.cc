#include "phones.h"

namespace kal {

// Symbols: where the front end writes a code for the same sound, the phone
// takes that code (kal "ae" is the front end's "aa", kal "aa" its "ar",
// "ao" is "aw", "aw" is "au", "ah" is "u", "uh" is "oo"...), so that no code
// of the front end names a different sound here. Cluster variants keep
// their underscore; the few without a front-end code get new two-character
// symbols.
const std::vector<KalPhone>& KalPhones() {
  static const std::vector<KalPhone> phones = {
      {"pau", "pa", "SI", "LO", false, 1.0f},
      // vowels
      {"aa", "ar", "VO", "OR", true, 1.0f},   // father
      {"ae", "aa", "VO", "OR", true, 1.0f},   // trap
      {"ah", "u", "VO", "OR", true, 1.0f},    // strut
      {"ao", "aw", "VO", "OR", true, 1.0f},   // thought
      {"aw", "au", "VO", "OR", true, 1.0f},   // mouth
      {"ax", "a", "VO", "OR", true, 1.0f},    // schwa
      {"ay", "ie", "VO", "OR", true, 1.0f},   // price
      {"eh", "e", "VO", "OR", true, 1.0f},    // dress
      {"er", "er", "VO", "OR", true, 1.0f},   // nurse
      {"ey", "ai", "VO", "OR", true, 1.0f},   // face
      {"ih", "i", "VO", "OR", true, 1.0f},    // kit
      {"iy", "ee", "VO", "OR", true, 1.0f},   // fleece
      {"ow", "oa", "VO", "OR", true, 1.0f},   // goat
      {"oy", "oi", "VO", "OR", true, 1.0f},   // choice
      {"uh", "oo", "VO", "OR", true, 1.0f},   // foot
      {"uw", "uu", "VO", "OR", true, 1.0f},   // goose
      // consonants
      {"p", "p", "CO", "PS", false, 1.0f},
      {"t", "t", "CO", "PS", false, 1.0f},
      {"k", "k", "CO", "PS", false, 1.0f},
      {"b", "b", "CO", "PV", true, 1.0f},
      {"d", "d", "CO", "PV", true, 1.0f},
      {"g", "g", "CO", "PV", true, 1.0f},
      {"ch", "ch", "CO", "PS", false, 1.0f},
      {"jh", "j", "CO", "PV", true, 1.0f},
      {"f", "f", "CO", "FS", false, 1.0f},
      {"th", "th", "CO", "FS", false, 1.0f},
      {"s", "s", "CO", "FS", false, 1.0f},
      {"sh", "sh", "CO", "FS", false, 1.0f},
      {"hh", "h", "CO", "FS", false, 1.0f},
      {"v", "v", "CO", "FV", true, 1.0f},
      {"dh", "dh", "CO", "FV", true, 1.0f},
      {"z", "z", "CO", "FV", true, 1.0f},
      {"zh", "zh", "CO", "FV", true, 1.0f},
      {"m", "m", "CO", "NA", true, 1.0f},
      {"n", "n", "CO", "NA", true, 1.0f},
      {"ng", "ng", "CO", "NA", true, 1.0f},
      {"l", "l", "CO", "LI", true, 1.0f},
      {"r", "r", "CO", "LI", true, 1.0f},
      {"w", "w", "CO", "SV", true, 1.0f},
      {"y", "y", "CO", "SV", true, 1.0f},
      // first members of onset clusters
      {"p_", "p_", "CO", "PS", false, 1.0f},
      {"t_", "t_", "CO", "PS", false, 1.0f},
      {"k_", "k_", "CO", "PS", false, 1.0f},
      {"b_", "b_", "CO", "PV", true, 1.0f},
      {"d_", "d_", "CO", "PV", true, 1.0f},
      {"g_", "g_", "CO", "PV", true, 1.0f},
      {"f_", "f_", "CO", "FS", false, 1.0f},
      {"s_", "s_", "CO", "FS", false, 1.0f},
      {"hh_", "h_", "CO", "FS", false, 1.0f},
      {"v_", "v_", "CO", "FV", true, 1.0f},
      {"m_", "m_", "CO", "NA", true, 1.0f},
      {"n_", "n_", "CO", "NA", true, 1.0f},
      // second members of onset clusters
      {"_p", "_p", "CO", "PS", false, 1.0f},
      {"_t", "_t", "CO", "PS", false, 1.0f},
      {"_k", "_k", "CO", "PS", false, 1.0f},
      {"_m", "_m", "CO", "NA", true, 1.0f},
      {"_n", "_n", "CO", "NA", true, 1.0f},
      {"_l", "_l", "CO", "LI", true, 1.0f},
      {"_r", "_r", "CO", "LI", true, 1.0f},
      {"_w", "_w", "CO", "SV", true, 1.0f},
      {"_y", "_y", "CO", "SV", true, 1.0f},
  };
  return phones;
}

// ked (festvox-kdlpc16k): the same American phones as kal, named alike,
// with the same symbols, less the f_, hh_, v_, m_ and n_ cluster members
// ked does not record. Its nurse vowel "er" has no diphone towards a
// following phone but er-r, so the rules say it as er + r: it takes the
// symbol "eR", which no front-end code writes, so that the rule rewriting
// the front end's "er" does not apply again to what it wrote.
const std::vector<KalPhone>& KedPhones() {
  static const std::vector<KalPhone> phones = [] {
    std::vector<KalPhone> p;
    for (const KalPhone& k : KalPhones()) {
      std::string_view n = k.name;
      if (n == "f_" || n == "hh_" || n == "v_" || n == "m_" || n == "n_") continue;
      p.push_back(k);
      if (n == "er") p.back().symbol = "eR";
    }
    return p;
  }();
  return phones;
}

// The phones ked records beside kal's, whose diphones are left out: "ai" (a
// price vowel before nasals and r), "aor" (the thought vowel before r), "ll"
// (dark l after a vowel), "dx" (the flap), "h" (an h before schwa), "$p"...
// (a stop opening a syllable after a vowel of another syllable) and
// "_p_"... (the middle of s + stop + liquid clusters). The rule compiler
// knows at most 127 phone names, and the front end's codes take 58 of them
// beside the dictionary's 57; the plain phones say each of these.
constexpr const char* kKedLeftOut[] = {"ai", "aor", "ll", "dx", "h", "$p", "$t", "$k", "$b",
                                       "$d", "$g", "$s", "_p_", "_t_", "_k_", nullptr};

int PhoneIndex(const PhoneSet& p, std::string_view name) {
  for (size_t i = 0; i < p.size(); ++i)
    if (name == p[i].name) return int(i);
  return -1;
}

int KalPhoneIndex(std::string_view name) { return PhoneIndex(KalPhones(), name); }

int PlainPhone(const PhoneSet& p, int index) {
  if (index < 0 || size_t(index) >= p.size()) return -1;
  std::string plain = p[size_t(index)].name;
  std::erase(plain, '_');
  return PhoneIndex(p, plain);
}

int KalPlainPhone(int index) { return PlainPhone(KalPhones(), index); }

const Speaker* FindSpeaker(std::string_view name) {
  static const Speaker speakers[] = {
      {"kal", KalPhones, nullptr,
       "// Acoustic dictionary %s: the kal American English male diphone voice\n"
       "// (festvox-kallpc16k, Copyright (c) 1998 Alan W Black and Kevin Lenzo).\n"
       "// Modified: waveforms rebuilt from the LPC residuals, rescaled, re-segmented\n"
       "// and recoded by kal2dico. Copyright notice and conditions: COPYING.kal.\n"},
      {"ked", KedPhones, kKedLeftOut,
       "// Acoustic dictionary %s: the ked American English male diphone voice\n"
       "// (festvox-kdlpc16k, Copyright (c) 1997 Centre for Speech Technology\n"
       "// Research, University of Edinburgh).\n"
       "// Modified: waveforms rebuilt from the LPC residuals, rescaled, re-segmented\n"
       "// and recoded by kal2dico. Copyright notice and conditions: COPYING.ked.\n"},
  };
  for (const Speaker& s : speakers)
    if (name == s.name) return &s;
  return nullptr;
}

bool LeftOut(const Speaker& speaker, std::string_view phone) {
  for (const char* const* p = speaker.left_out; p && *p; ++p)
    if (phone == *p) return true;
  return false;
}

}  // namespace kal
