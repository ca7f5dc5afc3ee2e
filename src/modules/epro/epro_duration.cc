// EproConnectedSpeechAndDurations: the connected-speech rules, then segment
// durations from the current duration model; the models' loading.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "ling/node.h"
#include "modules/epro/duration_model.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_connected.h"
#include "modules/epro/epro_duration.h"

namespace {

// Also the duration of every phoneme when the state has no model at all.
constexpr double kNoModel = 100;  // ms, when a lookup finds nothing
// Applied only on the clamp path below; a duration inside the 2.5-deviation band keeps its value
// even under 30 ms (mean 40, deviation 20, z -1 gives 20).
constexpr double kShortest = 30;  // ms

// A closed syllable is long when its coda starts with a nasal, glide or
// liquid, or with "dh", "v" or "zh".
bool LongCoda(const char* label) {
  // A label missing from the phone table gives null and falls through to the three string tests.
  const EproPhone* p = EproPhoneFind(label);
  if (p && (p->cls == PHONE_NASAL || p->cls == PHONE_GLIDE || p->cls == PHONE_LIQUID)) return true;
  return std::strcmp(label, "dh") == 0 || std::strcmp(label, "v") == 0 || std::strcmp(label, "zh") == 0;
}

// Each value is passed to EproModelWeight as the column of the weight table, so the order of these
// thirteen codes must stay as it is.
enum Location { CSO = 0, CSO_NUCLEUS = 1, CSO_ONSET = 2, NO = 3, NO_ONSET = 4, CL = 5, CL_NUCLEUS = 6,
                CLO = 7, CLO_NUCLEUS = 8, CLO_ONSET = 9, CS = 10, CS_NUCLEUS = 11, N = 12 };

// Two passes over the syllable's phonemes: the first counts onsets (position 1) and codas
// (position 3) and keeps the first coda's label, and the second builds each phoneme's four lookup
// strings and writes its duration.
void Syllable(EproState* st, DlistNode* syl) {
  std::vector<DlistNode*> ph;
  EproLinkedAll(syl, st->phonemes, &ph);
  const bool lengthened = CellValueType(ATOM_LENGTHEN, syl->data) != 0;
  // 0 when the syllable has a "lengthen" value ("final"), otherwise 1; it picks both the weight
  // row and the fourth lookup string.
  const int p = lengthened ? 0 : 1;
  const double strength = CellGetDouble(ATOM_STRENGTH, syl->data);
  const double lengthen = lengthened ? CellGetDouble(ATOM_LENGTHEN, syl->data) : 0;
  int onsets = 0, codas = 0;
  const char* first_coda = nullptr;
  for (DlistNode* n : ph) {
    const int position = CellGetInt(ATOM_POSITION, n->data);
    onsets += position == 1;
    // `!codas++` holds only at the first coda, so first_coda is the label of the first position-3
    // phoneme.
    if (position == 3 && !codas++) first_coda = CellGetText(ATOM_LABEL, n->data);
  }
  const bool is_long = first_coda && LongCoda(first_coda);
  const bool onset = onsets > 0;
  int k = 0, coda_k = 0;
  for (DlistNode* n : ph) {
    ++k;
    const int position = CellGetInt(ATOM_POSITION, n->data);
    char count[32];
    const char* shape;
    int location;
    // For "s_*_i_t": s is onset "1/1", i is short with count "1", t is coda "1/1".
    if (position == 2 && codas == 0) {
      shape = "open";
      std::snprintf(count, sizeof count, "0");
      location = onset ? NO : N;
    } else if (position == 2) {
      shape = is_long ? "long" : "short";
      std::snprintf(count, sizeof count, "%d", codas);
      location = is_long ? (onset ? CLO_NUCLEUS : CL_NUCLEUS) : (onset ? CSO_NUCLEUS : CS_NUCLEUS);
    } else if (position == 3) {
      shape = "coda";
      std::snprintf(count, sizeof count, "%d/%d", ++coda_k, codas);
      location = onset ? (is_long ? CLO : CSO) : (is_long ? CL : CS);
    } else {
      shape = "onset";
      std::snprintf(count, sizeof count, "%d/%d", k, onsets);
      location = codas == 0 ? NO_ONSET : is_long ? CLO_ONSET : CSO_ONSET;
    }
    const char* label = CellGetText(ATOM_LABEL, n->data);
    const char* params[4] = {shape, label ? label : "", count, p == 0 ? "final" : "non-final"};
    double mean, deviation, d = kNoModel;
    // Mean 100, deviation 20, both weights 1, strength 2.6: z is 2.6, d is 152, above 150, so it
    // becomes 140.
    if (st->model && EproModelLookup(st->model, params, 4, &mean, &deviation)) {
      const double z = EproModelWeight(st->model, p, location, 0) * strength +
                       EproModelWeight(st->model, p, location, 1) * lengthen;
      d = mean + z * deviation;
      // A duration of 0 or less, possible where the deviation passes 40% of
      // the mean, is taken as far too short as well.
      if (d < mean - 2.5 * deviation || d <= 0) {
        d = mean - 2 * deviation;
        if (d < kShortest) d = kShortest;
      } else if (d > mean + 2.5 * deviation) {
        d = mean + 2 * deviation;
      }
    }
    CellSetDouble(ATOM_DURATION, d, n->data);
  }
}

}  // namespace

void EproDurations(EproState* st) {
  std::vector<DlistNode*> syllables;
  EproChildren(st->syllables->root, &syllables);
  for (DlistNode* syl : syllables) Syllable(st, syl);
}

// Always returns 1.
int EproConnectedSpeechAndDurations(EproState* st) {
  EproConnectedSpeech(st);
  EproDurations(st);
  return 1;
}

// Returns 0 when the compiled record is not found, with *model left null.
int EproModelLoad(const char* path, const EproModel** model) {
  *model = nullptr;
  SycStadFile* rec = SycGetStadCompiled(SYC_AREA_EXEC, path, {""});
  return rec ? EproModelLoadStad(rec, model) : 0;
}

// Returns 0 when loading or the model view fails (the reason traced), -1 for a model without
// sections, and 1 with *model set.
int EproModelLoadStad(SycStadFile* rec, const EproModel** model) {
  *model = nullptr;
  std::string why;
  if (!SycDataFileLoad(rec, EproModelCompileText, nullptr, &why)) {
    if (!why.empty()) SycTrace(SYC_TRACE_INTERVENTION, "%s: %s\n", kEproStatsSource, why.c_str());
    return 0;
  }
  const EproModel* m = EproModelOf(rec, &why);
  if (!m) {
    SycTrace(SYC_TRACE_INTERVENTION, "%s: %s: duration model refused: %s\n", kEproStatsSource, rec->name, why.c_str());
    return 0;
  }
  if (EproModelSections(m) == 0) return -1;
  *model = m;
  return 1;
}
