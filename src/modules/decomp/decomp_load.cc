#include "modules/decomp/decomp_load.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/trace.h"

namespace {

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
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  text->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok && text->size() < 0x7fffffffu;
}

// Parses one table's text into t; the reason of a failure in *why.
bool Parse(int kind, std::string_view text, DecompTables* t, std::string* why) {
  switch (kind) {
    case DECOMP_SEQUENCE: return DecompParseSequence(text, t, why);
    case DECOMP_QMLT: return DecompParseQmlt(text, t, why);
    case DECOMP_QRMS: return DecompParseQrms(text, t, why);
    case DECOMP_HUFF_RMS:
    case DECOMP_HUFF_MLT: {
      const bool rms = kind == DECOMP_HUFF_RMS;
      if (!HuffParse(text, rms, rms ? &t->rms_trees : &t->mlt_trees, why)) return false;
      (rms ? t->huff_rms : t->huff_mlt).assign(text);
      (rms ? t->rms_parsed : t->mlt_parsed) = true;
      return true;
    }
    case DECOMP_NOISE: return DecompParseNoise(text, t, why);
    case DECOMP_QVEC1: return DecompParseQvec1(text, t, why);
    case DECOMP_QVEC2: return DecompParseQvec2(text, t, why);
    case DECOMP_QNF: return DecompParseQnf(text, t, why);
  }
  *why = "unknown table";
  return false;
}

}  // namespace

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

int LoadDecompTable(void* arg, SycStadFile* rec, void*) {
  auto* load = static_cast<DecompTableLoad*>(arg);
  const int kind = load->kind;
  std::string text, why;
  if (!ReadFile(rec->name, &text)) {
    SYC_REPORT(2, nullptr, "%s: cannot be read\n", rec->name);
    return 0;
  }
  // The text is checked by parsing it, straight into the caller's tables
  // when it gives them: the load then has nothing left to parse.
  bool parsed = load->into && Parse(kind, text, load->into, &why);
  if (!parsed) {
    // The vector files are checked against their own count here and
    // against the MLT quantizers when the tables are put together: a file
    // that only disagrees with the quantizers is kept, and the load says so.
    DecompTables check;
    if (kind == DECOMP_QVEC1 || kind == DECOMP_QVEC2) {
      DecompTokens tk(text);
      long n;
      if (tk.Int(0, 16, &n)) check.qmlt.assign(size_t(n), DecompQuant{});
    }
    why.clear();
    if (!Parse(kind, text, &check, &why)) {
      SYC_REPORT(2, nullptr, "%s: %s\n", rec->name, why.c_str());
      return 0;
    }
  }
  SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, sizeof(DecompText) + text.size() + 1);
  if (!off) return 0;
  uint8_t* p = SycStaticBase(SYC_AREA_EXEC) + off;
  DecompText h{uint32_t(text.size())};
  std::memcpy(p, &h, sizeof h);
  std::memcpy(p + sizeof h, text.c_str(), text.size() + 1);
  rec->data = off;
  load->parsed = parsed;
  return 1;
}

bool DecompTextOf(const SycStadFile* rec, const char** text, uint32_t* size) {
  if (!rec || rec->state != SYC_STAD_LOADED || rec->data % 4 ||
      !SycStaticValid(SYC_AREA_EXEC, rec->data, sizeof(DecompText)))
    return false;
  DecompText h;
  std::memcpy(&h, SycStaticBase(SYC_AREA_EXEC) + rec->data, sizeof h);
  if (!SycStaticValid(SYC_AREA_EXEC, rec->data, sizeof h + uint64_t{h.size} + 1)) return false;
  *text = reinterpret_cast<const char*>(SycStaticBase(SYC_AREA_EXEC) + rec->data + sizeof h);
  *size = h.size;
  return true;
}

bool DecompLocate(const char* name, const char* dir, const char* module, DecompEntries* e) {
  *e = DecompEntries{};
  // A file the search does not find is reported here rather than as a
  // failed read.
  if (!SycFindFile(name, {dir}).empty()) e->desc = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, name, {dir});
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
    std::string n(names[k], strnlen(names[k], DECOMP_NAME - 1));
    if (!SycFindFile(n.c_str(), {dir}).empty())
      e->files[k] = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, n.c_str(), {dir});
    if (!e->files[k]) {
      SYC_REPORT(4, nullptr,
                 "Impossible de localiser les sequences de decompression %s, descripteur %s, " " module %s.\n",
                 n.c_str(), name, module);
      return false;
    }
  }
  return true;
}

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
  for (int k = 0; k < DECOMP_FILES; ++k) {
    DecompTableLoad load{k, &st->tables, false};
    const char* text = nullptr;
    uint32_t size = 0;
    std::string why;
    // A table read from its file now was parsed into the tables by its
    // loader; one already loaded (an image, another dictionary) is parsed
    // from its kept text.
    if (!SycLoadStad(LoadDecompTable, &load, e->files[k], nullptr) ||
        !DecompTextOf(e->files[k], &text, &size) ||
        (!load.parsed && !Parse(k, std::string_view(text, size), &st->tables, &why))) {
      if (why == "NbQMlt")
        std::fprintf(stderr, "Incoherence lecture NbQMlt dans <%s>, ligne %d, fichier %s\n",
                     e->files[k] ? e->files[k]->name : "", __LINE__, __FILE__);
      SYC_REPORT(4, nullptr, "%s%s\n", kReadFailure[k], e->files[k] ? e->files[k]->name : "");
      return false;
    }
  }
  return true;
}

void DecompRelease(DecompEntries* e) {
  for (SycStadFile*& f : e->files) {
    if (f) SycFreeStad(false, nullptr, SYC_AREA_EXEC, f, nullptr);
    f = nullptr;
  }
  if (e->desc) SycFreeStad(false, nullptr, SYC_AREA_INIT, e->desc, nullptr);
  e->desc = nullptr;
}
