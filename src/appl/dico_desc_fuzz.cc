// Any descriptor text gives either a checked DicoDesc or a refusal, and its
// phone table either 25 to 128 phones or a refusal.
#include "appl/dico_desc.h"
#include "appl/dico_phones.h"
#include "appl/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = SycFuzzFile(data, size, "fuzz.dsc");
  SycStadFile* desc = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE_ASIS, path.c_str(), {});
  if (!desc) return 0;
  if (SycLoadStad(LoadDicoDesc, nullptr, desc, nullptr)) {
    const DicoDesc* d = DicoDescOf(desc);
    if (!d || d->parts < 0 || d->parts > DICO_MAX_PARTS) __builtin_trap();
  } else if (desc->state != SYC_STAD_FAILED) {
    __builtin_trap();
  }
  SycStadFile* pho = DicoPhonesRecord(desc);
  if (pho && SycLoadStad(LoadDicoPhones, desc, pho, nullptr)) {
    const DicoPhones* p = DicoPhonesOf(pho);
    if (!p || p->count < DICO_MIN_PHONES || p->count > DICO_MAX_PHONES || p->rmax < 0.0f)
      __builtin_trap();
    FindPhone("a", p);
  }
  return 0;
}
