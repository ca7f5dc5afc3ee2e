// The resource file (rsrc.dsc): named settings, mostly directory and file
// names, that modules look up by a dotted key such as "Syc.CanauxDsc".
//
// The file is compiled into the initialisation area of static data as a
// list of 12-byte entries: a header entry (empty key, the file's directory
// as value) then one entry per logical line, in file order.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernel/static_data.h"

struct SycResourceEntry {
  SycOff key;    // offset of the key text
  SycOff value;  // offset of the value text
  SycOff next;   // offset of the next entry, 0 for the last
};
static_assert(sizeof(SycResourceEntry) == 12);

constexpr int SYC_RESOURCE_LINE = 320;  // bytes of one logical line
constexpr int SYC_RESOURCE_KEY = 319;   // characters of a joined key
constexpr const char* SYC_DEFAULT_DIR = "/usr/local/lib/synth";

// Loads the resource file (null or empty: "rsrc.dsc"), searched in the
// current directory, then in /usr/local/lib/synth. A missing file is not an
// error: there are then no resources. Returns false after a report.
bool SycLoadResources(const char* file);

// The value of the first entry whose key is the words joined with ".", or
// null. Without words, the directory of the resource file (with its final
// "/"). When dir is given it receives the resource directory.
const char* SycResource(const char** dir, std::initializer_list<const char*> words);

// The resource directory, ending with "/": the directory of the mapped
// static-data image, else of the resource file, else /usr/local/lib/synth.
const char* SycResourceDirectory();

// The directory of the static-data image that is mapped ("" or null: none).
// Set by the kernel after mapping the image; it takes precedence over the
// directories of the description files.
void SycSetImageDirectory(const char* dir);
const char* SycImageDirectory();

// Forgets the loaded resources; called before the initialisation area of
// static data is released.
void SycResourcesForget();

// The directory part of a path, with its final "/" ("./" when none).
const char* SycDirectoryOf(const char* path, char* out, int size);
