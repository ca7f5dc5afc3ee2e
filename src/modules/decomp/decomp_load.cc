/*
 * Finds one trame dictionary's decompression records and loads them. DecompLocate finds the
 * descriptor in the initialisation area and the nine table records in the execution area.
 * DecompLoad copies the descriptor into st->tables, unless DecompKeepDesc already did, then loads
 * or finds loaded each table record and passes its block to DecompBlocksSet. The transform's
 * record comes last and may fail without failing the load. DecompRelease frees whatever the
 * entries still hold.
 */
#include "modules/decomp/decomp_load.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/trace.h"

namespace {

// Indexed by DecompFile, one text per table file. Both vector files share one text, and each text
// ends in a space because the file name is printed after it.
const char* const kReadFailure[DECOMP_FILES] = {
    "Impossible de lire le fichier sequence de decompression ",
    "Impossible de lire le fichier QMLT de decompression ",
    "Impossible de lire le fichier QRms de decompression ",
    "Impossible de lire le fichier Huffman RMS de decompression ",
    "Impossible de lire le fichier Huffman MLT de decompression ",
    "Impossible de lire le fichier noise de decompression ",
    "Impossible de lire le fichier QVec de decompression ",
    "Impossible de lire le fichier QVec de decompression ",
    "Impossible de lire le fichier QNF de decompression ",
};

// A whole file; false when it cannot be opened or read.
bool ReadFile(const char* path, std::string* text) {
  // Besides a failed read, a text of 0x7fffffff bytes or more is refused, so its size fits a
  // signed 32-bit count.
  return SycReadFileText(path, text) && text->size() < 0x7fffffffu;
}

// The record of the transform's tables for the descriptor's MLT length,
// loaded and set in tb, when that length is one the decoder takes (else its
// initialisation says why); the decoder makes the tables itself when this
// fails.
SycStadFile* LoadTransform(const DecompDesc& d, DecompBlocks* tb) {
  // Computed in long long so the product of the two descriptor numbers cannot overflow int; for
  // example, 16 and 1000 give 16 * 1000 / 1000 = 16.
  const long long length = (long long)d.p4 * d.p3 / 1000;
  if (!DecompMltLengthValid(length)) return nullptr;
  int l = int(length);
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, DecompTransformKey(l).c_str(), {});
  uint32_t size = 0;
  std::string why;
  // The record is returned even when it cannot be loaded or its block is refused, so DecompRelease
  // still frees it. A refused block only leaves have[DECOMP_TRANSFORM] false, and its reason in
  // why is dropped.
  if (rec && SycLoadStad(DecompLoadTransform, &l, rec, nullptr))
    if (const uint8_t* block = DecompBlockOf(rec, &size)) DecompBlocksSet(DECOMP_TRANSFORM, block, size, tb, &why);
  return rec;
}

}  // namespace

// Returns 1 on success and 0 after reporting why. rec->data receives an offset into the
// initialisation area, not a pointer, and readers check it with SycStaticValid before use.
int LoadDecompDesc(void*, SycStadFile* rec, void*) {
  std::string text, why;
  if (!ReadFile(rec->name, &text)) {
    SYC_REPORT(2, nullptr, "Impossible to open decompression descriptor %s\n", rec->name);
    return 0;
  }
  DecompDesc d;
  if (!DecompParseDesc(text, &d, &why)) {
    SYC_REPORT(2, nullptr, "%s: %s\n", rec->name, why.c_str());
    return 0;
  }
  SycOff off = SycStaticDataMalloc(SYC_AREA_INIT, sizeof d);
  if (!off) {
    SYC_REPORT(2, nullptr, "Impossible to get static memoryfor decompression descriptor %s\n",
               rec->name);
    return 0;
  }
  std::memcpy(SycStaticBase(SYC_AREA_INIT) + off, &d, sizeof d);
  rec->data = off;
  return 1;
}

// e is cleared first, so after a failure DecompRelease frees only the entries found before the one
// that stopped the search.
bool DecompLocate(const char* name, const char* dir, const char* module, DecompEntries* e) {
  *e = DecompEntries{};
  // A file that is neither on disk nor in a mapped image is reported here
  // rather than as a failed read.
  e->desc = SycGetStadCompiled(SYC_AREA_INIT, name, {dir});
  if (!e->desc) {
    SYC_REPORT(3, nullptr, "Impossible de localiser le descripteur de decompression %s," " module %s.\n", name,
               module);
    return false;
  }
  if (!SycLoadStad(LoadDecompDesc, nullptr, e->desc, nullptr) ||
      !SycStaticValid(SYC_AREA_INIT, e->desc->data, sizeof(DecompDesc))) {
    SYC_REPORT(4, nullptr, "Impossible de lire le descripteur de decompression %s, " " module %s.\n", name,
               module);
    return false;
  }
  const auto* d = SycStaticPtr<DecompDesc>(SYC_AREA_INIT, e->desc->data);
  const char* names[DECOMP_FILES] = {d->sequence, d->qmlt,  d->qrms,  d->huff_rms, d->huff_mlt,
                                     d->noise,    d->qvec1, d->qvec2, d->qnf};
  for (int k = 0; k < DECOMP_FILES; ++k) {
    // The copy stops at DECOMP_NAME - 1 bytes, so a name field with no terminating NUL still gives
    // a bounded string.
    std::string n(names[k], strnlen(names[k], DECOMP_NAME - 1));
    e->files[k] = SycGetStadCompiled(SYC_AREA_EXEC, n.c_str(), {dir});
    if (!e->files[k]) {
      SYC_REPORT(4, nullptr,
                 "Impossible de localiser les sequences de decompression %s, descripteur %s, " " module %s.\n",
                 n.c_str(), name, module);
      return false;
    }
  }
  return true;
}

// Fails when there is no descriptor entry, as on a second call once e->desc is null. desc_kept
// makes DecompLoad skip its own copy from the area.
bool DecompKeepDesc(DecompEntries* e, DecompState* st) {
  if (!e->desc || !SycStaticValid(SYC_AREA_INIT, e->desc->data, sizeof(DecompDesc))) return false;
  std::memcpy(&st->tables.desc, SycStaticBase(SYC_AREA_INIT) + e->desc->data, sizeof(DecompDesc));
  SycFreeStad(false, nullptr, SYC_AREA_INIT, e->desc, nullptr);
  e->desc = nullptr;
  e->desc_kept = true;
  return true;
}

bool DecompLoad(DecompEntries* e, DecompState* st) {
  if (!e->desc_kept) {
    if (!e->desc || !SycStaticValid(SYC_AREA_INIT, e->desc->data, sizeof(DecompDesc))) return false;
    std::memcpy(&st->tables.desc, SycStaticBase(SYC_AREA_INIT) + e->desc->data, sizeof(DecompDesc));
  }
  DecompBlocks& tb = st->tables;
  // The order matters: QMLT (kind 1) sets nb_qmlt before QVEC1 and QVEC2 are compared with it.
  for (int k = 0; k < DECOMP_FILES; ++k) {
    std::string why;
    uint32_t size = 0;
    const uint8_t* block = nullptr;
    const char* name = e->files[k] ? e->files[k]->name : "";
    // A block loaded now or found loaded (an image, another dictionary) is
    // checked whole; the vector files must agree with the quantizers.
    if (SycLoadStad(DecompLoadBlock, &k, e->files[k], nullptr) &&
        (!(block = DecompBlockOf(e->files[k], &size)) || !DecompBlocksSet(k, block, size, &tb, &why))) {
      // Reached when the record loaded but holds no block, or its block is refused. If SycLoadStad
      // itself fails, block stays null and only the read-failure message below is given.
      SYC_REPORT(2, nullptr, "%s: %s\n", name, why.empty() ? "no block" : why.c_str());
      block = nullptr;
    } else if (block && ((k == DECOMP_QVEC1 && tb.qvec1.size() != tb.nb_qmlt) ||
                         (k == DECOMP_QVEC2 && tb.qvec2.size() != tb.nb_qmlt))) {
      std::fprintf(stderr, "Incoherence lecture NbQMlt dans <%s>, ligne %d, fichier %s\n", name, __LINE__,
                   __FILE__);
      block = nullptr;
    }
    if (!block) {
      SYC_REPORT(4, nullptr, "%s%s\n", kReadFailure[k], name);
      return false;
    }
  }
  e->transform = LoadTransform(tb.desc, &tb);
  return true;
}

// Files and transform live in the execution area, the descriptor in the initialisation area. Each
// pointer is nulled, so a second call frees nothing.
void DecompRelease(DecompEntries* e) {
  for (SycStadFile*& f : e->files) {
    if (f) SycFreeStad(false, nullptr, SYC_AREA_EXEC, f, nullptr);
    f = nullptr;
  }
  if (e->transform) SycFreeStad(false, nullptr, SYC_AREA_EXEC, e->transform, nullptr);
  e->transform = nullptr;
  if (e->desc) SycFreeStad(false, nullptr, SYC_AREA_INIT, e->desc, nullptr);
  e->desc = nullptr;
}
