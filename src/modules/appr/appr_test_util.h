// Test support: a small synthetic voice for the unit matcher, built in a
// scratch directory: 25 phones ("pa" the silence, then a0 b0 c0 ...), an
// access table with chosen diphones, an optional crypto-polyphone list (68 or
// 132-byte records) and a rule file, loaded into static data as the module
// loads them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "modules/appr/appr_state.h"

namespace appr_fixture {

// The access table is kPhones by kPhones cells, and the tests take kPhones as the number of the
// first external phoneme in a rule file.
constexpr int kPhones = 25;

// One crypto-polyphone record: phones past the end of the list are written as -1 up to
// DICO_CRYPTO_PHONES, marks are copied only into the compressed 132-byte record, and part is
// stored as a byte.
struct Crypto {
  std::vector<int> phones;
  uint32_t number;  // unit number, or the signal offset when compressed
  std::vector<uint16_t> marks;
  int part;
};

// One access-table cell, at row a and column b; in the uncompressed layout number is cut to 16
// bits and mark is not written.
struct Pair {
  int a, b;
  uint32_t number;  // unit number, or signal offset
  uint16_t mark;
  int part;
};

// The phone name of number i: "pa", then a0, b0, ...
inline std::string Name(int i) { return i == 0 ? "pa" : std::string{char('a' + i - 1), '0'}; }

struct Fixture {
  std::string dir;
  DicoPhones phones{};
  std::vector<uint8_t> rules;  // compiled rule block
  appr::Voice voice;
  bool ok = false;

  // costs: the real field of each phone (1.0 when not given).
  bool Build(const std::vector<Pair>& pairs, const std::vector<Crypto>& cryptos, bool compressed,
             const std::string& rule_text, const std::vector<float>& costs = {}) {
    // mkdtemp rewrites the X's in place, so the template must be a writable array; the destructor
    // removes the directory it creates.
    char tmpl[] = "/tmp/talivo_appr_XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir = tmpl;
    phones.count = kPhones;
    for (int i = 0; i < kPhones; ++i) {
      std::string n = Name(i);
      phones.symbol[i][0] = n[0], phones.symbol[i][1] = n[1];
      // Phone 0 is the silence, odd numbers are consonants and even ones vowels: a0 (1) is a
      // consonant, b0 (2) a vowel.
      phones.type[i] = i == 0 ? DICO_SILENCE : (i % 2 ? DICO_CONSONANT : DICO_VOWEL);
      // Only phone 0 carries DICO_CHAR_LO; LoadVoice takes the first phone with it as the silence,
      // which agrees with voice.silence = 0 set below.
      phones.charac[i] = i == 0 ? DICO_CHAR_LO : 1;
      // Costs are taken by phone number, 1.0 past the end: {1, 1, 1, 900} gives c0 (3) a cost of
      // 900.
      phones.rvalue[i] = i < static_cast<int>(costs.size()) ? costs[static_cast<size_t>(i)] : 1.0f;
    }
    // Access table.
    const size_t cell = compressed ? 8 : 4;
    // A cell is 8 bytes compressed (number, mark, part) and 4 otherwise (part, number), so the
    // table is 5000 or 2500 bytes.
    std::vector<uint8_t> axm(kPhones * kPhones * cell, 0);
    for (int i = 0; i < kPhones * kPhones; ++i) {
      // Every cell's part word (byte 6 compressed, byte 0 otherwise) starts as 0xFFFF; only the
      // cells listed in pairs are overwritten.
      uint16_t none = 0xFFFF;
      std::memcpy(&axm[i * cell + (compressed ? 6 : 0)], &none, 2);
    }
    for (const Pair& p : pairs) {
      // The cell's offset is (a * kPhones + b) * cell: the pair (1, 2) uncompressed lies at (25 +
      // 2) * 4 = 108.
      uint8_t* c = &axm[(static_cast<size_t>(p.a) * kPhones + p.b) * cell];
      uint16_t word = static_cast<uint16_t>(p.part);
      if (compressed) {
        std::memcpy(c, &p.number, 4);
        std::memcpy(c + 4, &p.mark, 2);
        std::memcpy(c + 6, &word, 2);
      } else {
        uint16_t num = static_cast<uint16_t>(p.number);
        std::memcpy(c, &word, 2);
        std::memcpy(c + 2, &num, 2);
      }
    }
    WriteFile("t.axm", axm);
    // Crypto list, when any.
    const DicoCryptoIndex* index = nullptr;
    // The crypto list is loaded before the access table because its index goes into the AxmArg
    // that LoadAxm receives; with no cryptos the table loads as DICO_DIPHONE with a null index.
    if (!cryptos.empty()) {
      std::vector<uint8_t> cry;
      for (const Crypto& k : cryptos) {
        if (compressed) {
          DicoCrypto132 r{};
          r.offset = k.number;
          for (size_t j = 0; j < k.marks.size(); ++j) r.marks[j] = k.marks[j];
          for (int j = 0; j < DICO_CRYPTO_PHONES; ++j)
            r.phones[j] = static_cast<int16_t>(j < static_cast<int>(k.phones.size()) ? k.phones[size_t(j)] : -1);
          r.part = static_cast<uint8_t>(k.part);
          Append(&cry, &r, sizeof r);
        } else {
          DicoCrypto68 r{};
          r.unit = static_cast<uint16_t>(k.number);
          r.part = static_cast<uint8_t>(k.part);
          for (int j = 0; j < DICO_CRYPTO_PHONES; ++j)
            r.phones[j] = static_cast<int16_t>(j < static_cast<int>(k.phones.size()) ? k.phones[size_t(j)] : -1);
          Append(&cry, &r, sizeof r);
        }
      }
      WriteFile("t.cry", cry);
      SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, (dir + "/t.cry").c_str(), {});
      DicoCryptoArg arg{DICO_CRYPTO, compressed ? 1 : 0};
      // Each failure returns false with ok left false; the scratch directory is still removed by
      // the destructor.
      if (!rec || !SycLoadStad(LoadCryptoList, &arg, rec, nullptr)) return false;
      index = DicoCryptoIndexOf(rec, compressed ? sizeof(DicoCrypto132) : sizeof(DicoCrypto68));
      if (!index) return false;
    }
    appr::AxmArg arg{kPhones, cryptos.empty() ? DICO_DIPHONE : DICO_CRYPTO, compressed ? 1 : 0, index};
    SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, (dir + "/t.axm").c_str(), {});
    if (!rec || !SycLoadStad(appr::LoadAxm, &arg, rec, nullptr)) return false;
    if (!appr::AxmViewOf(rec, kPhones, compressed, &voice.axm)) return false;
    // Rules.
    std::string rpath = dir + "/t.rgl";
    // The temporary stream is closed at the end of this statement, so fopen sees the whole text;
    // an empty text is still compiled.
    std::ofstream(rpath) << rule_text;
    FILE* f = std::fopen(rpath.c_str(), "r");
    if (!f) return false;
    // CompileRules returns 0 on success and fills rules; voice.rules then points into that vector
    // and voice.dico into phones, so the voice is only usable while this Fixture lives.
    const int r = CompileRules(&phones, f, &rules);
    std::fclose(f);
    if (r != 0) return false;
    voice.dico = &phones;
    voice.rules = reinterpret_cast<const RuleSet*>(rules.data());
    voice.ext = RuleRef<DicoPhones>(voice.rules, voice.rules->phones);
    voice.silence = 0;
    // ok holds only when the rule set's phone reference resolves.
    ok = voice.ext != nullptr;
    return ok;
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Appends the raw bytes of a record, padding included; the records are value-initialised, so the
  // padding is zero.
  static void Append(std::vector<uint8_t>* v, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    v->insert(v->end(), b, b + n);
  }
  // dir is empty only when Build never got past mkdtemp.
  ~Fixture() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

// A phone to process: number and a simple prosody block.
inline appr::Phone MakePhone(int phone, int p0 = 0, std::vector<std::pair<int, int>> points = {}) {
  appr::Phone p;
  p.phone = static_cast<int16_t>(phone);
  std::string n = phone >= 0 && phone < kPhones ? Name(phone) : "??";
  p.proso.phoneme[0] = n[0], p.proso.phoneme[1] = n[1];
  p.proso.p0 = static_cast<int16_t>(p0);
  p.proso.n = static_cast<int16_t>(points.size());
  for (size_t k = 0; k < points.size() && k < SYC_PHO_MAX_POINTS; ++k) {
    p.proso.point[k].duration = static_cast<uint8_t>(points[k].first);
    p.proso.point[k].pitch = static_cast<int8_t>(points[k].second);
  }
  return p;
}

}  // namespace appr_fixture
