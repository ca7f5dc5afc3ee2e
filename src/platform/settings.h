// Engine settings: a small INI-style text file that holds what a Windows
// installation keeps under the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\ZEVA Text To Speech\TALIVO, one section per
// subkey ([Mirdal], [MirdalPath], [SpeechParam], voice sections,
// [Server Configuration], [WAVEOUT]) and one "name = value" line per value.
// Section and value names compare without regard to case, as registry names
// do. The format is described in docs/settings.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PlatSettingsValue {
  std::string name;
  std::string value;
};

struct PlatSettingsSection {
  std::string name;
  std::vector<PlatSettingsValue> values;
};

struct PlatSettings {
  std::string path;                       // the file read, empty for none
  bool found = false;                     // the file existed and was read
  std::vector<PlatSettingsSection> sections;
  // One line per problem met while reading ("path:line: what"); the lines
  // concerned are skipped. The caller sends them to its trace.
  std::vector<std::string> problems;
};

// Name of the environment variable that points at the settings file.
inline constexpr const char* kPlatSettingsEnv = "TALIVO_REGISTRY";
// File name of the settings file in the data directory.
inline constexpr const char* kPlatSettingsFile = "talivo.reg";
// Largest settings file read (larger files are refused as not settings).
inline constexpr size_t kPlatSettingsMaxBytes = 1 << 20;

// A value may name the directory of the settings file it is read from with
// this text ("%SETTINGS_DIR%/canaux16.dsc"): the settings of an installed
// talivo name their data directory so, and the install can be moved.
inline constexpr const char* kPlatSettingsDirMarker = "%SETTINGS_DIR%";

// The settings file to use: $TALIVO_REGISTRY when set and not empty, else
// kPlatSettingsFile in the given data directory.
std::string PlatSettingsPath(std::string_view data_dir);

// Parses settings text. `origin` names the source in problem lines.
PlatSettings PlatSettingsParse(std::string_view text, std::string_view origin);

// Settings text with every kPlatSettingsDirMarker replaced by the absolute
// directory of `path` (the file the text was read from), without a final
// slash. Text without the marker is returned unchanged. A directory that
// cannot be resolved, or whose name holds a line end, leaves the marker as
// it is and adds a problem line to *problems.
std::string PlatSettingsExpand(std::string_view text, const std::string& path,
                               std::vector<std::string>* problems);

// Reads and parses a settings file (its markers expanded). A missing file gives empty settings
// (found false) without a problem: every read then gives its default. A file
// that exists but cannot be read, or is too large, gives empty settings and
// a problem line.
PlatSettings PlatSettingsLoad(const std::string& path);

// The value as text, or nullptr when the section or the value is missing.
const std::string* PlatSettingsFind(const PlatSettings& s, std::string_view section,
                                    std::string_view name);

// The value as text, or `fallback` when it is missing.
std::string PlatSettingsString(const PlatSettings& s, std::string_view section,
                               std::string_view name, std::string_view fallback);

// The value as a 32-bit number: decimal ("16", "-1", stored as its two's
// complement) or hexadecimal with "0x" ("0x10"). A missing value, or one that
// is not such a number or does not fit 32 bits, gives `fallback`.
uint32_t PlatSettingsDword(const PlatSettings& s, std::string_view section,
                           std::string_view name, uint32_t fallback);

// The number conversion of PlatSettingsDword on its own; false when `text`
// is not a number that fits 32 bits.
bool PlatParseDword(std::string_view text, uint32_t* out);
