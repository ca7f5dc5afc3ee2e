// Loading a trame dictionary's decompression data through static data: the
// decompression descriptor (initialisation area) and the nine table files
// (execution area, kept as their checked text so that an image holds
// them), then the decoder state built from them.
#pragma once

#include <cstdint>

#include "kernel/static_data.h"
#include "modules/decomp/decoder.h"

enum DecompFile {
  DECOMP_SEQUENCE,
  DECOMP_QMLT,
  DECOMP_QRMS,
  DECOMP_HUFF_RMS,
  DECOMP_HUFF_MLT,
  DECOMP_NOISE,
  DECOMP_QVEC1,
  DECOMP_QVEC2,
  DECOMP_QNF,
  DECOMP_FILES
};

// A loaded table file (rec->data): its byte count, then its text and a 0.
struct DecompText {
  uint32_t size;
};

// What LoadDecompTable is given: the table's kind and, when not null, the
// tables its text is parsed into; parsed tells whether that was done.
struct DecompTableLoad {
  int kind;  // a DecompFile
  DecompTables* into = nullptr;
  bool parsed = false;
};

// Static-data loaders. LoadDecompDesc (area 1, no argument) builds a
// DecompDesc; LoadDecompTable (area 0, arg points to a DecompTableLoad)
// checks a table file by parsing it and keeps its text.
int LoadDecompDesc(void* arg, SycStadFile* rec, void* user);
int LoadDecompTable(void* arg, SycStadFile* rec, void* user);

// The text of a loaded table record, checked against the area; false when
// the record holds none.
bool DecompTextOf(const SycStadFile* rec, const char** text, uint32_t* size);

// The static entries of one dictionary's decompression data.
struct DecompEntries {
  SycStadFile* desc = nullptr;
  SycStadFile* files[DECOMP_FILES] = {};
  bool desc_kept = false;  // the descriptor was copied into the state
};

// Locates the descriptor (name from the dictionary descriptor) and its
// nine files in dir; module names the caller in the messages.
bool DecompLocate(const char* name, const char* dir, const char* module, DecompEntries* e);
// Loads the descriptor and the nine files, in the order sequence, QMLT,
// QRms, Huffman RMS, Huffman MLT, noise, first and second QVec, QNF, and
// parses them into st->tables.
bool DecompLoad(DecompEntries* e, DecompState* st);
// Copies the located descriptor into st->tables and lets go of its entry,
// which lives in the initialisation area (freed once the tasks are
// initialised): a module that loads its tables later calls this at load.
bool DecompKeepDesc(DecompEntries* e, DecompState* st);
// Releases the static entries.
void DecompRelease(DecompEntries* e);
