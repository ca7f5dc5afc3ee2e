// The transcriber's letter-to-sound library: the rule file (trans_rules),
// the lattice engine that applies it, syllabification, the stress step with
// its stress table, and the spoken forms of characters and numbers.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/static_data.h"

namespace xsc {

// Source name of the rule file's messages.
inline constexpr const char* kSrcRules = "KESTRANE3\\TRANSCRIBER\\XSCRULES";
inline constexpr const char* kSrcXsc = "KESTRANE3\\TRANSCRIBER\\SYC_XSC";
inline constexpr int kMaxContext = 15;  // correspondences in a left or right context
inline constexpr int kGroups = 27;      // punct, a to z
inline constexpr int kMaxPiece = 126;   // letters given to the engine at once

// ---- Compiled rule file: one block, every reference an offset or index ----

struct RulesHead {
  char magic[8];          // "XSCRUL2"
  uint32_t total;         // bytes of the block
  uint32_t max_left;      // the longest left context of the rules
  uint32_t n_corr;        // correspondences, the empty pair 0 included
  uint32_t n_entries;     // grapheme entries of all groups
  uint32_t n_rules;
  uint32_t group[kGroups + 1];  // first entry of each group; group[27] = n_entries
  uint32_t corr_off, entry_off, rule_off, str_off, str_size, ctx_off, ctx_size;
  uint32_t bucket_off, n_buckets, index_off, n_index;
  char version[64];
};
struct Corr {
  uint32_t graph, phon;  // offsets of NUL-terminated strings in the string pool
  uint16_t glen, plen;
};
struct Entry {
  uint32_t corr, first, end;  // correspondence; rules [first, end)
  uint32_t bucket_first, bucket_end;  // its rules by nearest left context
};
// A rule whose nearest left context does not end at a position has no
// effect there, so each entry's rules are also listed by that nearest
// correspondence (kNoLeft: no left context), in file order.
inline constexpr uint32_t kNoLeft = 0x10000;
struct Bucket {
  uint32_t key;          // nearest left correspondence, or kNoLeft
  uint32_t first, count; // rule numbers index[first, first + count), ascending
};
struct Rule {
  uint32_t left, right;       // offsets (in 16-bit units) in the context pool
  uint16_t nleft, nright;
  int32_t weight;
};

// Whether the rules each letter group reaches (its entries' rules with their
// contexts, and their buckets) have been checked: 0 not yet, 1 sound, 2
// damaged. A copy takes the states as they are.
class GroupChecks {
 public:
  GroupChecks() = default;
  GroupChecks(const GroupChecks& o) { *this = o; }
  GroupChecks& operator=(const GroupChecks& o) {
    for (int g = 0; g < kGroups; ++g) Set(g, o.Get(g));
    return *this;
  }
  uint8_t Get(int g) const { return state_[static_cast<size_t>(g)].load(std::memory_order_acquire); }
  void Set(int g, uint8_t v) const { state_[static_cast<size_t>(g)].store(v, std::memory_order_release); }

 private:
  mutable std::array<std::atomic<uint8_t>, kGroups> state_{};
};

// A checked view of a compiled block. The block's frame (header, sections,
// correspondences, entries) is checked when the view is made; each letter
// group's rules when the engine first needs them (GroupReady), so that a
// start from an image checks none of the 2 MB of rules before they are used
// and every rule is checked before it is read.
struct Rules {
  const RulesHead* head = nullptr;
  const Corr* corr = nullptr;
  const Entry* entries = nullptr;
  const Rule* rules = nullptr;
  const Bucket* buckets = nullptr;
  const uint32_t* index = nullptr;
  const char* str = nullptr;
  const uint16_t* ctx = nullptr;
  int boundary = -1;  // the correspondence whose grapheme is one blank, or -1
  int max_left = 0;   // the longest left context of the rules
  GroupChecks checks;

  const char* Graph(uint32_t c) const { return str + corr[c].graph; }
  const char* Phon(uint32_t c) const { return str + corr[c].phon; }
};

// Compiles rule file text into a block; false after a format message.
bool CompileRules(std::string_view text, std::vector<uint8_t>* block);
// Checks the frame of a block (every offset and index of its header,
// correspondences and entries) before it is used.
bool RulesOf(const uint8_t* block, size_t size, Rules* out);
// True when the rules of letter group g (0 punct, 1 to 26 a to z) are sound,
// checking them the first time; a damaged group is reported once and never
// read.
bool GroupReady(const Rules& rules, int g);
// Static-data loader of a rule file (SycLoadStad): reads rec->name.
int LoadRules(void* arg, SycStadFile* rec, void* user);
// The view of a loaded record (block checked against the area), or false.
bool RulesOfStad(const SycStadFile* rec, Rules* out);

// A rule set as the trainer builds it, and its file text.
struct RuleSet {
  std::string version;
  std::vector<std::pair<std::string, std::string>> corr;  // 1, 2 ...: grapheme, phonemes
  struct Item {
    uint32_t corr;
    std::vector<uint16_t> left, right;  // left nearest last
    int32_t weight;
  };
  // The rules of each group (punct, a to z) by entry: consecutive items with
  // the same correspondence form one entry, in order.
  std::vector<Item> groups[kGroups];
};
std::string WriteRules(const RuleSet& set);

// ---- Letter-to-sound engine ----

// Phones of a framed word (" word ", lower case, at most kMaxPiece letters
// inside), the phoneme strings of the best path joined by blanks. Positions
// no rule covers are reported and left out.
std::string Lts(const Rules& rules, std::string_view framed);

// What the last Lts call of this thread cost: the lattice's arcs, the most
// candidates leaving one position, the best-path passes and the candidates
// they weighed. The search weighs the candidates after an arc once a pass,
// so weighed <= passes * (arcs + 1) * widest whatever the word: long words
// stay linear in their lattice.
struct LtsWork {
  size_t arcs, widest, passes, weighed;
};
LtsWork LastLtsWork();

// ---- Syllables ----

// The phone and syllable tables, constant tries compiled into the program.
int VowelWeight(std::string_view phone);    // 0: not a vowel (syllabic: -1)
int ConsonantClass(std::string_view phone); // 0: none
bool LegalOnset(const std::string* tokens, size_t n);
bool LegalCoda(const std::string* tokens, size_t n);
std::string Syllabify(std::string_view phones);

// ---- Stress ----

struct StressHead {
  char magic[8];   // "XSCSTR1"
  uint32_t total;
  uint32_t rows;   // StressRow records follow, sorted by tag, count, weights
};
struct StressRow {
  char tag[12];
  char weights[18];  // H, L or @ per syllable, NUL-terminated
  char stress[18];   // "*", "~" or "." per syllable
};
struct StressTable {
  const StressRow* rows = nullptr;
  uint32_t n = 0;
  // The stress pattern for a tag and weight pattern, or null.
  const char* Find(std::string_view tag, std::string_view weights) const;
};
bool CompileStress(std::string_view text, std::vector<uint8_t>* block);
bool StressOf(const uint8_t* block, size_t size, StressTable* out);
int LoadStress(void* arg, SycStadFile* rec, void* user);
bool StressOfStad(const SycStadFile* rec, StressTable* out);

// Weight pattern of a syllabified transcription (one H, L or @ per syllable).
std::string Weights(std::string_view phones);
// Places the stress marks (table row for the tag when there is one, else
// the default rule); earlier marks are removed.
std::string Stress(std::string_view phones, std::string_view tag, const StressTable* table);

// ---- Characters, numbers, whole words ----

inline constexpr int kAccent850 = 850;
// The spoken form of one character (ends with " | "; blanks give "").
const char* CharPron(unsigned char c, int accent);
void NumberPron(long value, int accent, std::string* out);

// The letter-to-sound pronunciation of one word with its class comment:
// digit runs, characters and letter runs, units joined by " | ".
std::string RulesTranscription(const Rules& rules, const StressTable* stress, std::string_view word,
                               std::string_view comment, std::string_view tag, int accent);

}  // namespace xsc
