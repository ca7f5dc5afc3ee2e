// The kernel's command line of the start operation, built from the start
// block and the engine settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings.h"

inline constexpr size_t kMirdalStartBlockMax = 324;
inline constexpr size_t kMirdalSectionMax = 48;  // characters of a voice section name
inline constexpr int kMirdalCmdLineMax = 20;     // elements of a command line
inline constexpr const char* kMirdalNoSection = "NO_VOICE_SECTION";

// The voice section named by a start block (a 32-bit length, 260 or 324,
// then the NUL-terminated name at offset 4, at most 48 characters), or ""
// when there is none. Only the `size` bytes given are read.
std::string MirdalStartBlockSection(const uint8_t* block, size_t size);

// The voice section in use: the block's name, or the setting Mirdal/DefVoice
// when there is none or it is "default" (any case).
std::string MirdalVoiceSection(const PlatSettings& s, const std::string& block_section);

// Splits a custom command line into words at blanks and tabs; a word that
// begins with a double quote runs to the next double quote (the quotes are
// not part of the word).
std::vector<std::string> MirdalSplitWords(const std::string& line);

// Whether the voice section speaks at 16 kHz (description files
// canaux16.dsc and voix16.dsc, samples at 16000 Hz) rather than 8 kHz: its
// own DicoFreq when it has one, else SpeechParam/DicoFreq; 16 means 16 kHz.
bool MirdalWideVoice(const PlatSettings& s, const std::string& section);

// The command line (element 0 first): the default elements with the data
// directory of the voice section, the channel and voice files chosen by
// MirdalWideVoice and the trace file of MirdalPath/Error; or, when the
// section has a CustomCmdLine, "WSYC32" and its words (at most 19), with
// "/m", "/mmdo" and the number in start-flag bits 2 and 3 appended when a
// word is "/d". Paths are joined with "/".
// The data directory of the voice section ("null" when the settings have none).
std::string MirdalDataDirectory(const PlatSettings& s, const std::string& section);

std::vector<std::string> MirdalBuildCommandLine(const PlatSettings& s, const std::string& section,
                                                uint32_t start_flags);

// The command line that starts the engine from its saved image instead of
// its files: an image in place of "/c" and "/v" and their files, when the
// line names a channel file and asks for no image yet. The image is the
// first that exists and was not made from another voice file than one the
// line names on disk, of: the image of the channel and voice files (for
// /c DIR/canaux16.dsc /v DIR/voix16t.dsc, DIR/canaux16-voix16t.dat), the
// channel file's own (DIR/canaux16.dat); else the line is empty.
// Whether the image matches this build and the files is checked when it is
// mapped: a refused image leaves the caller to start from `line`.
std::vector<std::string> MirdalImageCommandLine(const std::vector<std::string>& line);

// Gives the kernel the resource file (rsrc.dsc) of the data directory by its
// full path ("/r" and the path after element 0), unless the kernel's part of
// the line (before "/m") names one already; an empty line stays empty.
void MirdalNameResources(std::vector<std::string>* line, const std::string& data_dir);
