// Static data: two memory areas whose contents are addressed only by 32-bit
// offsets from the area's base, so that everything built from description
// and data files can be saved as one image file and mapped again read-only.
//
// Area 0 is the execution area (data used while speaking), area 1 the
// initialisation area (released once the tasks are initialised). Offset 0 is
// never a block: it stands for "none".
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

enum { SYC_AREA_EXEC = 0, SYC_AREA_INIT = 1 };
constexpr int SYC_DATA_NB = 32768;  // allocations recorded per area
constexpr uint32_t SYC_STATIC_EXEC_DEFAULT = 35000000;
constexpr uint32_t SYC_STATIC_INIT_DEFAULT = 750000;

using SycOff = uint32_t;

enum SycStaticState {
  SYC_STATIC_OFF,     // not started
  SYC_STATIC_DIRECT,  // one block per allocation
  SYC_STATIC_SAVING,  // arenas to be saved as an image
  SYC_STATIC_MAPPED,  // an image is mapped; new blocks go after it
};

// Starts static data. A non-null load_name maps that image (empty: the trace
// name + ".dat"); a non-null save_name prepares arenas of the given sizes (0:
// the defaults) to be saved; neither: direct. Returns false after a level-5
// report.
bool SycStaticDataStart(const char* load_name, const char* save_name, uint32_t exec_size,
                        uint32_t init_size);
SycStaticState SycStaticDataState();

// Allocation; 0 on failure, after a report naming the caller's file and line.
SycOff SycStaticDataMallocAt(int area, size_t size, const char* file, int line);
SycOff SycStaticDataCallocAt(int area, size_t count, size_t size, const char* file, int line);
#define SycStaticDataMalloc(area, size) SycStaticDataMallocAt((area), (size), __FILE__, __LINE__)
#define SycStaticDataCalloc(area, count, size) \
  SycStaticDataCallocAt((area), (count), (size), __FILE__, __LINE__)
void SycStaticDataFree(int area, SycOff off);
// A block of `head` bytes followed by the first `size` bytes of the file
// `fd`, whose pages are mapped privately (copy on write) instead of read:
// nothing is copied at start and only the pages used are ever read from
// disk. The block is freed like any other. 0, without a report, when the
// area holds blocks to be saved as an image, or the file cannot be mapped:
// the caller then reads the file.
SycOff SycStaticDataMapFile(int area, int fd, uint64_t size, uint32_t head);

// The area's base; offsets are added to it.
uint8_t* SycStaticBase(int area);
// True when [off, off + size) lies inside memory of the area (a block or the
// mapped image). Use it before trusting an offset read from an image.
bool SycStaticValid(int area, SycOff off, size_t size);
template <class T>
T* SycStaticPtr(int area, SycOff off) {
  return off ? reinterpret_cast<T*>(SycStaticBase(area) + off) : nullptr;
}

// Writes the image (saving state only). Returns false after a report.
// The image records the build that made it and the size and time of every
// data file loaded into it; a mapped image is refused when it comes from
// another build or when one of those files, still on disk, has changed.
bool SycStaticDataSave(const char* name);
// The identity of this build (a digest of its sources and flags), recorded
// in the images it saves and compared with theirs when one is mapped. Empty
// until a program sets it.
void SycSetBuildId(const char* id);
const char* SycBuildId();
// Why the last image to be mapped was refused, as reported (with its final
// newline); empty when it was mapped.
const char* SycStaticImageRefusal();
// Why a start from an image failed, with a final newline: the image's own
// refusal, else the first grave report of the start (the caller calls
// SycTraceKeepFirstProblem before it), else nothing more.
std::string SycImageStartRefusal();
// The channel and voice description files of the engine: recorded in the
// image when saving, read from the image when one is mapped (empty when it
// names none), so that a start from the image alone finds its own. A null
// name leaves that one as it is.
void SycStaticSetDescriptionFiles(const char* channel, const char* voice);
const char* SycStaticChannelFile();
const char* SycStaticVoiceFile();
// The channel and voice description files an image on disk was made from,
// read from its stamp without mapping it (nothing reported), as they stand
// for the image where it is now (see SycImageRelocated); false when the
// file holds no readable stamp.
bool SycImageDescriptionFiles(const char* path, std::string* channel, std::string* voice);
// Releases every record and block of the area (and the image with area 0).
void SycStaticDataRelease(int area);
// Releases everything and returns to the state before the start.
void SycStaticDataReset();

// Process-wide flag: large acoustic files are left open instead of loaded.
bool SycKeepFilesOpen();
void SycSetKeepFilesOpen(bool keep);

// Data-file record, 280 bytes, allocated in static data.
struct SycStadFile {
  char name[260];  // the file name as found
  int32_t kind;    // SYC_STAD_* kind
  int32_t state;   // SYC_STAD_* state
  uint32_t data;   // handle of the open file, or offset of the loaded contents
  int32_t uses;
  uint32_t next;   // offset of the next record of the area, 0 for the last
};
static_assert(sizeof(SycStadFile) == 280);

enum {  // kinds
  SYC_STAD_BINARY = 0,   // binary file kept open
  SYC_STAD_TEXT = 1,     // text file kept open
  SYC_STAD_COMPILE = 2,  // compiled into static data by a loader
  SYC_STAD_COMPILE_ASIS = 3,  // as 2, the name used as given
};
enum {  // states
  SYC_STAD_OPEN_BINARY = 0,
  SYC_STAD_OPEN_TEXT = 1,
  SYC_STAD_LOADED = 2,
  SYC_STAD_NOT_LOADED = 3,
  SYC_STAD_FAILED = 4,
};

// A loader compiles rec->name into static data, stores the offset of the
// result in rec->data and returns non-zero on success.
using SycStadLoader = int (*)(void* arg, SycStadFile* rec, void* user);
using SycStadUnloader = void (*)(void* arg, SycStadFile* rec);

// The record of the file (created in state "not loaded" when new), or null.
// Unless kind is SYC_STAD_COMPILE_ASIS the name is found through the file
// search in the given directories.
SycStadFile* SycGetStad(int area, int kind, const char* name,
                        std::initializer_list<const char*> dirs);
// The record of a data file to be compiled (SYC_STAD_COMPILE) that is on
// disk, or that a mapped image holds already loaded when it is not; null,
// without a report, otherwise.
SycStadFile* SycGetStadCompiled(int area, const char* name, std::initializer_list<const char*> dirs);
int SycLoadStad(SycStadLoader loader, void* arg, SycStadFile* rec, void* user);
void SycFreeStad(bool close, SycStadUnloader unloader, int area, SycStadFile* rec, void* arg);
// The open stream of a record in an open state, else null.
FILE* SycStadStream(const SycStadFile* rec);
// For a loader that leaves its file on disk instead of loading it: the
// stream is kept by the process (the record holds its handle) and the record
// is put in the open state, which SycLoadStad then keeps.
void SycStadKeepOpen(SycStadFile* rec, FILE* f, bool text);
// The area holding a record (records of a mapped image included).
int SycStadArea(const SycStadFile* rec);

// For loaders that compile a file into one block of static data: the whole
// file as text (false when it cannot be opened or read); the block copied
// into the exec area as the record's data (0, with a report, when there is
// no room); and, once loaded, the block a record holds, checked to lie in
// its area: a header of `header` bytes whose 32-bit field at `total_at`
// gives the block's size (*total; 0 and null when the block is not sound).
bool SycReadFileText(const char* name, std::string* text);
int SycStadStoreBlock(const std::vector<uint8_t>& block, SycStadFile* rec);
const uint8_t* SycStadBlock(const SycStadFile* rec, size_t header, size_t total_at, uint32_t* total);

// Walks the records of an area, from the list head: null gives the first,
// else the one after rec; null at the end. Records of a mapped image included.
const SycStadFile* SycStadNext(int area, const SycStadFile* rec);

// The mapped image (full path) and its directory with the final '/', both
// empty when no image is mapped.
const char* SycStaticImagePath();
const char* SycStaticImageDir();

// The file a name recorded in the mapped image stands for now. The image
// records the full paths of the files it was made from; an image moved
// together with its data directory (an installed tree moved to another
// place: the image is mapped from another directory than its channel
// description file's, and a file of that name is beside it) takes the
// names under the directory it was made in as the same names under the
// directory it is mapped from. Other names, and every name when the image
// was not moved, are returned as they are.
std::string SycImageRelocated(const char* recorded);

// File search: the full path of the first existing candidate, or "" when
// none; *dir receives its directory, with the final '/', when given.
// A name beginning with "/" is absolute and is tried as it is first; one
// beginning with "./" or "../" is tried in the current directory only;
// others in each directory in order (an empty one is the current directory).
// Backslashes count as separators and a drive prefix "X:" is ignored, for
// names written on Windows. Candidates longer than 258 characters are skipped.
std::string SycFindFile(const char* name, std::initializer_list<const char*> dirs,
                        std::string* dir = nullptr);
