// Stage 4: connected-speech rules and segment durations; the duration
// models' loading.
#include "kernel/static_data.h"
#include "modules/epro/duration_model.h"
#include "modules/epro/epro_state.h"

int epro_model_load(const char* path, const EproModel** model) {
  *model = nullptr;
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, path, {""});
  if (!rec || !SycLoadStad(epro_model_loader, nullptr, rec, nullptr)) return 0;
  const EproModel* m = epro_model_of(rec);
  if (!m) return 0;
  if (epro_model_sections(m) == 0) return -1;
  *model = m;
  return 1;
}

int epro_stage4(EproState*) { return 1; }
