// The unit matcher's records: the voices it serves and their dictionaries
// (module-wide, from load to release), the access table of a dictionary (in
// static data), and the state of one task (the buffers of phonemes and the
// items being written out).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/dico_phones.h"
#include "appl/rules.h"
#include "appl/voice_slots.h"
#include "kernel/item.h"
#include "kernel/module.h"
#include "kernel/static_data.h"

namespace appr {

constexpr const char* kName = "appr";
constexpr int kMaxUnit = 50;            // phones of the longest unit
constexpr int kBufferStart = 1500;      // entries of a new item buffer
constexpr int kMaxStretch = 247;        // phonemes of one stretch before a cut
constexpr int kSubstituteCost = 1000;   // cost of a unit used for a missing pair
constexpr uint8_t kSubstitutePhone = 255;
constexpr int kSegRecord = 2112;        // bytes of one .seg record
constexpr int kErrorEnd = 1728;         // end value of the module's errors
constexpr const char* kSrcBuffer = "PSOLAV1\\APP\\BUFFER";
constexpr const char* kSrcDicApp = "PSOLAV1\\APP\\DIC_APP";
constexpr const char* kSrcMotorPho = "PSOLAV1\\APP\\MOTORPHO";
constexpr const char* kSrcChoix = "PSOLAV1\\APP\\CHOIX";

// One dictionary, shared by the voices that name the same descriptor. The
// descriptor itself lives in the initialisation area, which is released after
// task initialisation: what later loading needs is copied here.
struct DicoRecord {
  std::string desc_path;     // the descriptor as found
  SycStadFile desc_key{};    // a copy of its record (name only), for the phone loader
  std::string name;          // dictionary name
  SycStadFile* phones = nullptr;
  SycStadFile* crypto = nullptr;  // crypto dictionaries only
  SycStadFile* axm = nullptr;
  int language = 0, unit_type = 0, compression = 0, parts = 0;
};

// What this module adds to a voice: its language and its rules.
struct VoiceRules {
  int language = 0;
  SycStadFile* rules = nullptr;
};

struct Module {
  SycVoiceSlotTable<DicoRecord> voices{kName};
  VoiceRules slots[MAX_SYC_VOX];
};
Module& Modules();

// A unit of the access table, read from a tree node.
struct Unit {
  int length = 0;             // phones
  int part = 0;               // dictionary part holding the unit
  uint32_t number = 0;        // unit number (uncompressed) or signal offset
  uint16_t marks[kMaxUnit] = {};  // compressed: length - 1 marks
  uint8_t phones[kMaxUnit] = {};
  bool substitute = false;
};

// The access table of a loaded dictionary: an n x n matrix of tree offsets
// followed by the trees, every read checked against the block.
struct AxmView {
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  int n = 0;
  bool compressed = false;
  // The tree offset of a phone pair, 0 when none.
  uint32_t Root(int a, int b) const;
  // Reads the node at off; false when it does not lie whole in the block.
  struct Node {
    uint32_t child, sibling;
    int entries, length;
    const uint8_t* phones;
    uint32_t first_entry;  // offset of the first unit entry
    uint32_t entry_size;
  };
  bool ReadNode(uint32_t off, Node* out) const;
  bool ReadEntry(const Node& node, int i, Unit* out) const;
  // Every unit whose phone sequence is a prefix of seq[0..count) starting
  // with the pair seq[0], seq[1], shortest first.
  void Candidates(const int16_t* seq, int count, std::vector<Unit>* out) const;
  // The unit with exactly this two-phone sequence; false when none.
  bool FindPair(int a, int b, Unit* out) const;
  // The units of the first pair that has any (rows then columns).
  bool FirstUnits(std::vector<Unit>* out) const;
};

// Argument of LoadAxm.
struct AxmArg {
  int phones = 0;         // dictionary phones (matrix side)
  int unit_type = 0;
  int compression = 0;
  const DicoCryptoIndex* crypto = nullptr;
};
int LoadAxm(void* arg, SycStadFile* rec, void* user);
// The view of a loaded access table; false when the record holds none.
bool AxmViewOf(const SycStadFile* rec, int phones, bool compressed, AxmView* out);

// The voice now in use, with its tables resolved.
// The phones each rule's object can start with (appr_rules.cc), made at the
// first use of a voice's rules: a rule is only tried on a phone it can start
// with.
struct RuleIndex;

struct Voice {
  const DicoPhones* dico = nullptr;  // dictionary phones
  const RuleSet* rules = nullptr;
  const DicoPhones* ext = nullptr;   // dictionary phones + external phonemes
  AxmView axm;
  int silence = 0;                   // the first phone of characteristic LO
  mutable std::shared_ptr<const RuleIndex> phoneme_index, unit_index;
};

// One phone being processed: its dictionary (or external) phone number, its
// prosody, the buffer entry it belongs to, and the unit that starts on it.
struct Phone {
  int16_t phone = -1;
  SycPhoRecord proso{};
  int entry = -1;
  int unit_length = 0;
  int part = -1;
  int32_t offset[kMaxUnit] = {};
  uint8_t unit_phones[kMaxUnit] = {};
  bool substitute = false;
};

// An entry of the filling buffer: an item, and for SYC_PHO its phone node.
struct Entry {
  SycItem item;             // payloads are kernel blocks (negative length)
  bool pho = false;
  SycPhoRecord proso{};     // SYC_PHO: the prosody block
  int silence_ms = 0;       // a silence phone's duration
  bool silence = false;
};

struct Buffer {
  std::vector<Entry> entries;
  size_t capacity = kBufferStart;
  int phonemes = 0;
  int32_t trailing = 0;  // T: the trailing-silence total
  bool Empty() const { return entries.empty(); }
};

// An item waiting to be put, and what follows its put.
enum OutAction { OUT_PUT = 0, OUT_FLUSHED = 1, OUT_END = 2 };
struct Out {
  SycItem item;
  int action = OUT_PUT;
};

struct State {
  SycTask* task = nullptr;
  SycVoiceMarks voices;
  bool active = false;
  Voice voice;
  Buffer fill;
  std::deque<Out> out;   // the processed buffer being written out
  bool held = false;     // an input item to handle again
  SycItem held_item;
};

// Voices (appr_voice.cc).
int Load(const int* marks, int argc, char** argv, void*);
void Release(int);
// Loads voice v's tables; false after a report.
bool LoadVoice(int v, Voice* out);
// The switching procedure; false when no voice could be taken.
bool SwitchVoice(State& st, int v);

// Input and output (appr.cc).
void Handle(State& st, SycItem it);
void Emit(State& st, SycItem item, int action = OUT_PUT);
void EmitImmediate(State& st, uint16_t code, uint32_t value);

// Buffers (appr_buffer.cc).
// Adds an input SYC_PHO (kernel block); false after an error that ended the
// stream. May leave the item held for a later step.
bool AddPho(State& st, SycItem& it);
void AddOther(State& st, SycItem& it);
// Completes, processes and writes out the filling buffer (when active and not
// empty); false after an error that ended the stream.
bool Flush(State& st, bool complete);
void ClearBuffers(State& st);
bool Grow(State& st, int extra);

// Processing (appr_process.cc): the phones of a stretch into dictionary
// phones with units; the buffer's items rebuilt into out. False after a
// report.
bool ProcessStretch(State& st, std::vector<Phone>& phones);
bool ApplyPhonemeRules(const Voice& v, std::vector<Phone>& phones, bool second_pass);
void SmoothPitch(std::vector<Phone>& phones);
bool ChooseUnits(const Voice& v, std::vector<Phone>& phones);
// UNITES rules on a two-phone unit; true when its phones changed.
bool ApplyUnitRules(const Voice& v, uint8_t* pair);
// Fills a phone's unit fields from a unit.
void SetUnit(Phone& p, const Unit& u, bool compressed);

}  // namespace appr
