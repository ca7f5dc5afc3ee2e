// Loading a trame dictionary's decompression data through static data: the
// decompression descriptor (initialisation area) and the nine table files,
// each compiled into its block when it is loaded (execution area, so that an
// image holds them), with the block of the transform's tables; then the
// decoder's views of those blocks.
#pragma once

#include <cstdint>

#include "kernel/static_data.h"
#include "modules/decomp/decoder.h"

// Static-data loader of the descriptor (area 1, no argument): builds a
// DecompDesc.
int LoadDecompDesc(void* arg, SycStadFile* rec, void* user);

// The static entries of one dictionary's decompression data.
struct DecompEntries {
  SycStadFile* desc = nullptr;
  SycStadFile* files[DECOMP_FILES] = {};
  SycStadFile* transform = nullptr;  // the transform's tables, made once
  bool desc_kept = false;  // the descriptor was copied into the state
};

// Locates the descriptor (name from the dictionary descriptor) and its
// nine files in dir; module names the caller in the messages.
bool DecompLocate(const char* name, const char* dir, const char* module, DecompEntries* e);
// Loads the nine files, in the order sequence, QMLT, QRms, Huffman RMS,
// Huffman MLT, noise, first and second QVec, QNF, and the transform's
// tables, and sets st->tables from their checked blocks. Blocks already
// loaded (an image, another dictionary) are only checked.
bool DecompLoad(DecompEntries* e, DecompState* st);
// Copies the located descriptor into st->tables and lets go of its entry,
// which lives in the initialisation area (freed once the tasks are
// initialised): a module that loads its tables later calls this at load.
bool DecompKeepDesc(DecompEntries* e, DecompState* st);
// Releases the static entries.
void DecompRelease(DecompEntries* e);
