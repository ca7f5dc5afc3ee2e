// The prosody module's task state and the prosodic structure that its
// stages share.
//
// A sentence's tokens are held in the stock; stage 1 (epro_build.cc) turns
// them into six dlists of nodes joined by cross links:
//
//   items        one node per stocked item, in arrival order; the node's
//                cell is the stock cell (tokens: the token kinds; other
//                items: EPRO_ATOM_SIDE_INDEX, the side-array index, and
//                EPRO_ATOM_ITEM_CODE, the item code)
//   syntax       constituents nested as the parser's brackets ("form")
//   punctuation  one node per punctuation token ("text", "tag")
//   words        one node per word ("text", "tag", "stack_pos"); the root's
//                ring holds the words (children) and cross links to the
//                punctuation nodes, in input order
//   syllables    one node per syllable ("lex_stress", "morpheme")
//   phonemes     one node per phone ("label", "position"); the root's ring
//                holds the phonemes (children) and cross links to the
//                "items" nodes of other items, in input order, so that
//                emission walks phonemes and other items in order
//
// Ring of a word node: its parent, the constituent, then its syllables in
// order. Ring of a syllable: its parent, its word, then its phonemes in
// order. Ring of a phoneme: its parent, then its syllable (pause phonemes
// belong to no syllable). Words also carry EPRO_ATOM_TOKEN, the stock cell
// of their token (Lngst_tag, Lngst_xsc...).
//
// The stages run one per turn of the go loop, each a function of its own:
//   1 EproBuildStructure               epro_build.cc     structure from the stock
//   2 EproPhraseSentence               epro_phrasing.cc  prosodic constituents,
//                                                        break indices
//   3 EproMarkAccents                  epro_accents.cc   strengths, trees:
//                                                        boundaries, tones, pauses,
//                                                        accents; the /V trace
//   4 EproConnectedSpeechAndDurations  epro_duration.cc  connected speech
//                                                        (epro_connected.cc),
//                                                        durations
//   5 EproPitchTargets                 epro_f0.cc        pitch targets sampled per
//                                                        phoneme
//   6 EproAllophoneLabels              epro_output.cc    allophone labels
// then EproEmit (epro_output.cc) writes the sentence in batches.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/item.h"
#include "kernel/module.h"
#include "kernel/static_data.h"
#include "kernel/task.h"
#include "ling/cell.h"
#include "ling/dlist.h"
#include "modules/epro/epro_recent.h"

constexpr int EPRO_STOCK_CELLS = 1500;
constexpr int EPRO_SPARE_CELLS = 200;
constexpr int EPRO_SIDE_ITEMS = 300;
constexpr int EPRO_COUNTRY_USA = 850;
constexpr int EPRO_COUNTRY_GBR = 826;

// Source names quoted by the messages.
inline constexpr const char* kEproSource = "KESTRANE3\\PROSODY\\SYC_PRO";
inline constexpr const char* kEproStreamSource = "KESTRANE3\\PROSODY\\GET_STRM";
inline constexpr const char* kEproPhraserSource = "KESTRANE3\\PROSODY\\PHRASER";
inline constexpr const char* kEproTagsSource = "KESTRANE3\\PROSODY\\T_TAGS";
inline constexpr const char* kEproFormsSource = "KESTRANE3\\PROSODY\\T_FORMS";

// Private keys.
inline constexpr AtomName kEproSideIndexName{"unknown"};  // side-array index
inline constexpr AtomName kEproItemCodeName{"type"};      // item code
inline constexpr AtomName kEproTokenName{"token"};        // word: its stock cell
inline constexpr AtomName kEproFlapName{"flap"};          // set on a flap that was a t
inline constexpr Atom EPRO_ATOM_SIDE_INDEX = &kEproSideIndexName;
inline constexpr Atom EPRO_ATOM_ITEM_CODE = &kEproItemCodeName;
inline constexpr Atom EPRO_ATOM_TOKEN = &kEproTokenName;
inline constexpr Atom EPRO_ATOM_FLAP = &kEproFlapName;

// A duration model (british or american), read by EproModelLoad.
struct EproModel;

struct EproState {
  SycTask* task = nullptr;

  int voice = 0;
  int voice_active[MAX_SYC_VOX] = {};
  int voice_sex[MAX_SYC_VOX] = {};  // 0 female, 1 male
  int voice_country[MAX_SYC_VOX] = {};
  int active = 0;
  int sex = 1;
  int country = 0;

  bool trace = false;  // /V
  bool marks = false;  // /B
  // /X LETTERS: connected-speech rules left out, to measure what each does
  // (EproConnectedRule bits; none by default).
  unsigned connected_off = 0;

  std::vector<Cell*> stock;  // EPRO_STOCK_CELLS cells, made at init
  int stock_count = 0;
  std::vector<Cell*> spare;  // EPRO_SPARE_CELLS cells for structure nodes
  int spare_count = 0;

  EproRecent recent;
  const EproModel* model = nullptr;  // the current voice's duration model

  Dlist* items = nullptr;
  Dlist* syntax = nullptr;
  Dlist* punctuation = nullptr;
  Dlist* words = nullptr;
  Dlist* syllables = nullptr;
  Dlist* phonemes = nullptr;

  int stage = 0;  // 0 idle, 1 to 6 while a sentence is processed

  std::vector<SycItem> side;  // heads of other items (payloads kept)
  int side_next = 0;          // running index modulo EPRO_SIDE_ITEMS
  int side_count = 0;

  bool process_now = false;
  int syllable_marks = 0;  // /B counters of the sentence
  int word_marks = 0;
  bool word_mark_last = false;  // the last item written was a word mark
};

// ---------------------------------------------------------------------------
// The stages and the emission. Each returns 1 when done; the stage counter
// of the go loop advances after each stage whatever it returns.
int EproBuildStructure(EproState* st);
int EproPhraseSentence(EproState* st);
int EproMarkAccents(EproState* st);
int EproConnectedSpeechAndDurations(EproState* st);
int EproPitchTargets(EproState* st);
int EproAllophoneLabels(EproState* st);
// Writes one batch of the sentence: walks the branches of the "phonemes"
// root from its current branch (the go loop puts it on the ring head after
// stage 6). Leaves process_now set when it stops before the end; at the end
// it clears the sentence (EproClearSentence) and asks for a flush.
void EproEmit(EproState* st);

// The duration models, read at module load. 1 when read, 0 when the file is
// refused (after the reader's messages), -1 when it holds no parameters.
int EproModelLoad(const char* path, const EproModel** model);
// The same from a data-file record (found by the caller): compiled once,
// then checked whole; 0 after a message naming what is wrong when it
// cannot be loaded or its block is damaged.
int EproModelLoadStad(SycStadFile* rec, const EproModel** model);

// ---------------------------------------------------------------------------
// Services of the module for the stages (epro.cc, epro_struct.cc).

// Writes the other item held by an "items" cell (voice changes, recent-word
// stack clearing, SYC_FIN ending the task) and frees its side slot.
void EproWriteOther(EproState* st, Cell* c);
// Empties the stock, the spare pool, the six dlists and the side array;
// clears the stage counter, process-now and the mark counters.
void EproClearSentence(EproState* st);
// Makes a voice current: active flag, sex, country; with_model also picks
// the duration model of its country.
void EproSetVoice(EproState* st, int voice, bool with_model);

// A cell for a structure node: a spare cell while some are left (owned by
// the state), else a new one that the node owns (*owned set).
Cell* EproSpareCell(EproState* st, bool* owned);
// A new node under parent in d, holding a spare cell, appended at the end of
// the parent's ring, or inserted next to `at` (an xlink of the parent's ring;
// after its head: first) by side. None when memory is short.
DlistNode* EproNewNode(EproState* st, Dlist* d, DlistNode* parent, Xlink* at = nullptr, int side = XLINK_AFTER);
// Cross-links a and b at the end of both rings. 1, or 0.
int EproLink(DlistNode* a, DlistNode* b);

// The first node of dlist `other` cross-linked from n (parent and children
// excluded), or none: a word's constituent, a syllable's word, a phoneme's
// syllable.
DlistNode* EproLinked(const DlistNode* n, const Dlist* other);
// Nodes of `other` cross-linked from n, in ring order (a word's syllables, a
// syllable's phonemes).
void EproLinkedAll(const DlistNode* n, const Dlist* other, std::vector<DlistNode*>* out);
// The children of n in ring order.
void EproChildren(const DlistNode* n, std::vector<DlistNode*>* out);

// A pause phoneme ("#" or "^") of the given duration, made from a spare
// cell, inserted in the "phonemes" root next to `at` (an xlink of the root's
// ring; the ring head to put it first or last) by side. None on failure.
DlistNode* EproInsertPause(EproState* st, Xlink* at, int side, const char* label, double duration_ms);
