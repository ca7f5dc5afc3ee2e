#include "server/engine_cmdline.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "kernel/static_data.h"

namespace {

bool SameNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Whether a command line's voice file is another than the one an image was
// made from: a file on disk that is not the image's (or, the image's being
// gone, has another name). A voice file not on disk is the image's own: the
// image holds its voices.
bool OtherVoiceFile(const std::string& named, const std::string& image_voice) {
  struct stat a, b;
  if (stat(named.c_str(), &a) != 0) return false;
  if (stat(image_voice.c_str(), &b) != 0) {
    auto base = [](const std::string& p) { return p.substr(p.find_last_of('/') + 1); };
    return base(named) != base(image_voice);
  }
  return a.st_dev != b.st_dev || a.st_ino != b.st_ino;
}

}  // namespace

std::string MirdalStartBlockSection(const uint8_t* block, size_t size) {
  if (block == nullptr || size < 4) return "";
  uint32_t length;
  std::memcpy(&length, block, 4);
  if (length != 260 && length != 324) return "";
  const size_t limit = std::min(size, kMirdalStartBlockMax);
  if (limit <= 4) return "";
  const uint8_t* name = block + 4;
  const size_t room = std::min(limit - 4, kMirdalSectionMax + 1);
  const void* nul = std::memchr(name, '\0', room);
  if (nul == nullptr) return "";  // longer than 48 characters, or cut short
  return std::string(reinterpret_cast<const char*>(name), static_cast<const uint8_t*>(nul) - name);
}

std::string MirdalVoiceSection(const PlatSettings& s, const std::string& block_section) {
  if (!block_section.empty() && !SameNoCase(block_section, "default")) return block_section;
  return PlatSettingsString(s, "Mirdal", "DefVoice", kMirdalNoSection);
}

std::vector<std::string> MirdalSplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      const size_t stop = end == std::string::npos ? line.size() : end;
      words.push_back(line.substr(i + 1, stop - i - 1));
      i = end == std::string::npos ? line.size() : end + 1;
      continue;
    }
    const size_t end = line.find_first_of(" \t", i);
    const size_t stop = end == std::string::npos ? line.size() : end;
    words.push_back(line.substr(i, stop - i));
    i = stop;
  }
  return words;
}

std::string MirdalDataDirectory(const PlatSettings& s, const std::string& section) {
  return section == kMirdalNoSection ? PlatSettingsString(s, "MirdalPath", "DataCommon", "null")
                                     : PlatSettingsString(s, section, "Data", "null");
}

bool MirdalWideVoice(const PlatSettings& s, const std::string& section) {
  return PlatSettingsDword(s, section, "DicoFreq", PlatSettingsDword(s, "SpeechParam", "DicoFreq", 0)) == 16;
}

std::vector<std::string> MirdalBuildCommandLine(const PlatSettings& s, const std::string& section,
                                                uint32_t start_flags) {
  const bool no_section = section == kMirdalNoSection;
  const std::string dir = MirdalDataDirectory(s, section);
  const std::string custom = PlatSettingsString(s, no_section ? "Mirdal" : section, "CustomCmdLine", "");
  const std::string error = PlatSettingsString(s, "MirdalPath", "Error", "null");
  const bool wide = MirdalWideVoice(s, section);

  std::vector<std::string> line = {
      "WSYC32", "/c", dir + (wide ? "/canaux16.dsc" : "/canaux.dsc"),
      "/v",     dir + (wide ? "/voix16.dsc" : "/voix.dsc"),
      "/e",     error, "/m", "/r", dir, "/a", ""};
  std::vector<std::string> words = MirdalSplitWords(custom);
  if (words.empty()) return line;

  if (words.size() > kMirdalCmdLineMax - 1) words.resize(kMirdalCmdLineMax - 1);
  line.assign(1, "WSYC32");
  bool image = false, has_m = false;
  for (const std::string& w : words) {
    line.push_back(w);
    if (SameNoCase(w, "/d")) image = true;
    if (SameNoCase(w, "/m")) has_m = true;
  }
  if (image) {
    if (!has_m) line.push_back("/m");
    line.push_back("/mmdo");
    line.push_back(std::to_string((start_flags >> 2) & 3u));
  }
  return line;
}

std::vector<std::string> MirdalImageCommandLine(const std::vector<std::string>& line) {
  std::string channel, voice;
  for (size_t i = 1; i < line.size(); ++i) {
    if (SameNoCase(line[i], "/d") || SameNoCase(line[i], "/s")) return {};
    if (SameNoCase(line[i], "/c") && i + 1 < line.size()) channel = line[i + 1];
    if (SameNoCase(line[i], "/v") && i + 1 < line.size()) voice = line[i + 1];
  }
  const std::string ext = ".dsc";
  auto stem = [&](const std::string& path) {  // the path without ".dsc", or "" for another name
    const bool dsc = path.size() > ext.size() && SameNoCase(path.substr(path.size() - ext.size()), ext.c_str());
    return dsc ? path.substr(0, path.size() - ext.size()) : std::string();
  };
  const std::string channel_stem = stem(channel);
  if (channel_stem.empty()) return {};
  // The image of this channel and voice file first, then the channel's own
  // (made with its default voice file).
  std::vector<std::string> candidates;
  const std::string voice_stem = stem(voice);
  if (!voice_stem.empty())
    candidates.push_back(channel_stem + "-" + voice_stem.substr(voice_stem.find_last_of('/') + 1) + ".dat");
  candidates.push_back(channel_stem + ".dat");
  std::string image;
  for (const std::string& c : candidates) {
    struct stat st;
    if (stat(c.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The image holds the voices of the voice file it was made from: a line
    // naming another voice file (another voice beside the same channel
    // file) does not take it. An image without a readable stamp is left to
    // the kernel, which refuses it with its reason.
    std::string image_channel, image_voice;
    if (!voice.empty() && SycImageDescriptionFiles(c.c_str(), &image_channel, &image_voice) &&
        OtherVoiceFile(voice, image_voice))
      continue;
    image = c;
    break;
  }
  if (image.empty()) return {};
  std::vector<std::string> out = {line[0], "/d", image};
  for (size_t i = 1; i < line.size(); ++i) {
    if ((SameNoCase(line[i], "/c") || SameNoCase(line[i], "/v")) && i + 1 < line.size()) {
      ++i;  // the image holds the channel and the voices
      continue;
    }
    out.push_back(line[i]);
  }
  return out;
}

void MirdalNameResources(std::vector<std::string>* line, const std::string& data_dir) {
  if (line->empty()) return;
  for (size_t i = 1; i < line->size(); ++i) {
    if (SameNoCase((*line)[i], "/m")) break;
    if (SameNoCase((*line)[i], "/r")) return;
  }
  line->insert(line->begin() + 1, {"/r", data_dir + "/rsrc.dsc"});
}
