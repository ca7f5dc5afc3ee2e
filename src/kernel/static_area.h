// Inside of static data, shared by its files (areas, records, images).
//
// Each area is backed by one reserved address range (PROT_NONE, committed as
// it is used), so that every block of the area, in every state, lies within a
// 32-bit offset of the area's base and never moves:
//
//   direct   base = start of the range; blocks from offset 16 on.
//   saving   base = start of the range; an arena whose first 4 bytes hold
//            the list head in the image; positions rounded to 4.
//   mapped   the image area is mapped read-only at the start of the range
//            (base = where its first byte lands); heap blocks follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel/static_data.h"

struct SycArea {
  uint8_t* reserve = nullptr;  // start of the reserved range
  size_t reserve_size = 0;
  uint8_t* base = nullptr;     // offsets are counted from here
  uint8_t* committed = nullptr;  // end of the read-write part of the range
  size_t view_size = 0;        // bytes of the read-only image view at reserve
  uint32_t image_size = 0;     // bytes of the image area (mapped state)
  uint32_t top = 0;            // next free offset of the heap or arena
  uint32_t limit = 0;          // first offset past the usable range
  std::map<SycOff, uint32_t> blocks;  // live blocks: offset -> reserved size
  std::map<uint32_t, std::vector<SycOff>> free_lists;  // size class -> blocks
  SycOff head = 0;             // first data-file record of the area
};

struct SycStatic {
  SycStaticState state = SYC_STATIC_OFF;
  SycArea area[2];
  std::string save_name;   // the name given when saving was chosen
  std::string image_path;  // the mapped image, full path
  std::string image_dir;   // its directory, with the final '/'
  // The directory the mapped image was made in, with the final '/', when it
  // is not image_dir (the image was moved with its data): empty otherwise.
  std::string image_origin;
  std::string channel_file, voice_file;  // recorded in the image saved or mapped
  bool keep_open = false;
  std::vector<FILE*> files;  // open data files; a handle is index + 1
};

SycStatic& SycStaticGlobal();

// Reserves the range of an area (reserve_size bytes), nothing committed.
bool SycAreaReserve(SycArea& a, size_t reserve_size);
// Unmaps everything of the area and clears it.
void SycAreaUnmap(SycArea& a);
// Prepares an empty heap (direct and mapped states) or arena (saving) after
// whatever the range already holds.
void SycAreaStartHeap(SycArea& a);
void SycAreaStartArena(SycArea& a, uint32_t capacity);

// Records.
bool SycStadIsImage(const SycStadFile* rec);
void SycStadCloseAll(int area);  // every record released with the close flag
void SycStadCloseFiles();        // the handle table emptied
// A record of the area found at an offset, or null when the offset does not
// hold a whole record of the area.
SycStadFile* SycStadAt(int area, SycOff off);

// The image: maps and checks it (false after a level-5 report, nothing left
// mapped).
bool SycImageMap(const char* load_name);

// The stamp closing area 0 of an image: the build that made it and the data
// files it was made from. The file table (count entries) lies just before it.
struct SycImageFile {
  uint32_t area;    // area of the record
  uint32_t record;  // offset of the record in its area
  uint64_t size;    // size of the file when the image was saved
  int64_t mtime_s;  // and its modification time
  int64_t mtime_ns;
};
static_assert(sizeof(SycImageFile) == 32);
struct SycImageStamp {
  char magic[16];  // kSycStampMagic
  char build[64];  // SycBuildId(), NUL-padded
  uint32_t files;  // entries of the file table
  uint32_t reserved[3];
  char channel[264];  // the channel and voice description files it was made from
  char voice[264];
};
static_assert(sizeof(SycImageStamp) == 624);
constexpr char kSycStampMagic[16] = "talivo image 1";

constexpr size_t kSycExecReserve = size_t{1} << 30;
constexpr size_t kSycInitReserve = size_t{256} << 20;
constexpr size_t kSycMaxReserve = (size_t{1} << 32) - (size_t{1} << 16);
constexpr char kSycSignature[] = "Signature ZEVA Sonotechnica #1995";
constexpr size_t kSycSignatureSize = sizeof(kSycSignature) - 1;  // 33, no NUL
