// Data files: how a module finds the files it loads, reads them, compiles
// each into one block of static data (execution area, so that a saved
// engine image holds it) and serves the block back, checked, from wherever
// it lies: its own memory or a mapped image.
//
// A file is named by a resource key (Syc.English.<section>.<key>) whose
// value is its name; without the resource, the module's default name is
// used. The name is searched in the resource directory, the current
// directory and SYC_DATA_DIR; a file that is not on disk is still found
// when the mapped image holds its block.
//
// Every block begins with SycDataHead: an 8-byte magic that names its kind
// and its size in bytes. Blocks start on 8 bytes (in a saved image too), so
// a block's records (declared as structs) are read where they lie; the view of each kind checks the head with SycDataHeadOf,
// then every count, index and offset the block holds, once, before
// anything reads it.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/static_data.h"

// The data directory searched after the resource directory and the
// current one.
constexpr const char* SYC_DATA_DIR = "/usr/local/lib/synth/english/data";

// The three directories a data file is searched in (resource, current,
// data directory); tools and tests give their own.
struct SycDataDirs {
  const char* dir[3];
};
SycDataDirs SycDataFileDirs();

// The name of a data file: the value of the resource `key` (its words, as
// SycResource takes them) when set and not empty, else `name`.
const char* SycDataFileName(std::initializer_list<const char*> key, const char* name);

// The record of the data file named by `key` (default `name`): on disk in
// the directories, or held loaded by the mapped image; null, without a
// report, when neither. *wanted (when given) receives the name looked for,
// for the caller's message.
SycStadFile* SycDataFileFind(std::initializer_list<const char*> key, const char* name,
                             const SycDataDirs& dirs, const char** wanted = nullptr);
SycStadFile* SycDataFileFind(std::initializer_list<const char*> key, const char* name,
                             const char** wanted = nullptr);

// A file's whole text compiled into its block (head included); false with
// the reason in *why, or after the compiler's own messages (*why empty).
using SycDataCompiler = bool (*)(std::string_view text, const char* name, const void* arg,
                                 std::vector<uint8_t>* block, std::string* why);

// Loads a record (SycLoadStad: once; a record already loaded, or held by a
// mapped image, is kept): reads the file whole, compiles it, and stores the
// block in the execution area. False with the reason in *why: the
// compiler's, or SYC_DATA_UNREADABLE and the file's name when it cannot be
// read (empty when it was reported already: no room to store the block, or
// a record that has failed before).
constexpr const char* SYC_DATA_UNREADABLE = "cannot read ";
bool SycDataFileLoad(SycStadFile* rec, SycDataCompiler compile, const void* arg, std::string* why);

// The head every block begins with.
struct SycDataHead {
  char magic[8];   // the kind of block, NUL-padded
  uint32_t total;  // bytes of the block, head included
  uint32_t pad;
};
static_assert(sizeof(SycDataHead) == 16);

// The block a loaded record holds, checked to lie whole in its area; null
// when the record holds none. *size receives its bytes.
const uint8_t* SycDataBlockOf(const SycStadFile* rec, uint32_t* size);

// The head of a block of `size` bytes in memory, checked: the block starts
// on 8 bytes, holds at least `head` bytes (the kind's head struct), begins
// with `magic` and announces `size` bytes. False with what is wrong in *why.
bool SycDataHeadOf(const uint8_t* block, size_t size, const char* magic, size_t head, std::string* why);

// Appends a record's bytes to a block being compiled; returns its offset.
template <class T>
size_t SycDataAppend(std::vector<uint8_t>* block, const T& record) {
  const size_t at = block->size();
  block->resize(at + sizeof(T));
  std::memcpy(block->data() + at, &record, sizeof(T));
  return at;
}
// Starts a block: its head, with `magic`, as the first record of type T
// (whose first member is SycDataHead); the total is set by SycDataFinish.
template <class T>
void SycDataStart(std::vector<uint8_t>* block, const char* magic, const T& head) {
  block->clear();
  SycDataAppend(block, head);
  std::memset(block->data(), 0, sizeof(SycDataHead::magic));
  std::memcpy(block->data(), magic, strnlen(magic, sizeof(SycDataHead::magic) - 1));
}
// Pads the block to 8 bytes and writes its total.
void SycDataFinish(std::vector<uint8_t>* block);
