/*
 * Tests how the engine's command line is built. MirdalBuildCommandLine turns settings text into a
 * default or custom argument vector. MirdalStartBlockSection and MirdalVoiceSection pick the voice
 * section from a client's start block. MirdalImageCommandLine swaps /c and /v for a saved image
 * file, and MirdalNameResources puts a resource file path into the line. Settings come from inline
 * text, while the image tests write real files in a temporary directory and save images through
 * the SycStaticData calls. Each table case reports its name when it fails.
 */
#include "server/engine_cmdline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/static_data.h"

namespace {

using Line = std::vector<std::string>;

// Parses the given text under the name test.reg, so each case writes its settings inline.
PlatSettings Settings(const std::string& text) { return PlatSettingsParse(text, "test.reg"); }

// Builds a start block of `size` bytes: a 4-byte length in host byte order, then the name, then
// zeros. For example, Block(324, "Kal8") holds 324 in bytes 0 to 3, "Kal8" in bytes 4 to 7, and
// zeros after that.
std::vector<uint8_t> Block(uint32_t length, const std::string& name, size_t size = 324) {
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), &length, 4);
  // The min keeps the copy inside the buffer. With size 8 only "Kal8" fits, which leaves no zero
  // after the name and a block shorter than its own length field.
  std::memcpy(b.data() + 4, name.data(), std::min(name.size(), size - 4));
  return b;
}

// The data directory is the voice section's Data, else DataCommon under MirdalPath, else "null",
// which then prefixes the file names as "null/canaux.dsc". DicoFreq 16 picks the canaux16/voix16
// names, and a non-number falls back to the plain names. A section's own DicoFreq wins over
// SpeechParam's: Kal8 gives canaux.dsc under a global 16. /e is MirdalPath's Error, else "null".
TEST(EngineCmdLine, DefaultLineFromTheSettings) {
  const struct {
    const char* name;
    std::string settings;
    std::string section;
    Line line;
  } cases[] = {
      {"common data, 8 kHz",
       "[MirdalPath]\nDataCommon = /data\nError = /t/err.txt\n",
       "NO_VOICE_SECTION",
       {"WSYC32", "/c", "/data/canaux.dsc", "/v", "/data/voix.dsc", "/e", "/t/err.txt", "/m", "/r", "/data", "/a", ""}},
      {"DicoFreq 16",
       "[MirdalPath]\nDataCommon = /data\n[SpeechParam]\nDicoFreq = 16\n",
       "NO_VOICE_SECTION",
       {"WSYC32", "/c", "/data/canaux16.dsc", "/v", "/data/voix16.dsc", "/e", "null", "/m", "/r", "/data", "/a", ""}},
      {"DicoFreq not a number",
       "[MirdalPath]\nDataCommon = /data\n[SpeechParam]\nDicoFreq = sixteen\n",
       "NO_VOICE_SECTION",
       {"WSYC32", "/c", "/data/canaux.dsc", "/v", "/data/voix.dsc", "/e", "null", "/m", "/r", "/data", "/a", ""}},
      {"voice section",
       "[MirdalPath]\nDataCommon = /data\n[Kal16]\nData = /kal\n",
       "Kal16",
       {"WSYC32", "/c", "/kal/canaux.dsc", "/v", "/kal/voix.dsc", "/e", "null", "/m", "/r", "/kal", "/a", ""}},
      {"the section's own DicoFreq 8",
       "[SpeechParam]\nDicoFreq = 16\n[Kal8]\nData = /kal\nDicoFreq = 8\n",
       "Kal8",
       {"WSYC32", "/c", "/kal/canaux.dsc", "/v", "/kal/voix.dsc", "/e", "null", "/m", "/r", "/kal", "/a", ""}},
      {"the section's own DicoFreq 16",
       "[Kal16]\nData = /kal\nDicoFreq = 16\n",
       "Kal16",
       {"WSYC32", "/c", "/kal/canaux16.dsc", "/v", "/kal/voix16.dsc", "/e", "null", "/m", "/r", "/kal", "/a", ""}},
      {"nothing set", "", "NO_VOICE_SECTION",
       {"WSYC32", "/c", "null/canaux.dsc", "/v", "null/voix.dsc", "/e", "null", "/m", "/r", "null", "/a", ""}},
  };
  // Start flags 0 throughout, so no flag-dependent arguments are added to these default lines.
  for (const auto& c : cases) EXPECT_EQ(MirdalBuildCommandLine(Settings(c.settings), c.section, 0), c.line) << c.name;
}

// A custom line is split on blanks and tabs; quotes keep "/my data/img.dat" whole, and runs of
// blanks give no empty argument. With /d or /D present, /m is added if missing, followed by /mmdo
// and a number. Here that number is the flags shifted right by two (0x0C gives 3, 0x04 gives 1).
// Without /d nothing is added, whatever the flags.
TEST(EngineCmdLine, CustomCommandLine) {
  const struct {
    const char* name;
    std::string custom;
    uint32_t flags;
    Line line;
  } cases[] = {
      {"/d without /m", "/D \"/my data/img.dat\" /e -", 0x0C,
       {"WSYC32", "/D", "/my data/img.dat", "/e", "-", "/m", "/mmdo", "3"}},
      {"/d with /m", "/d\t/m /x", 0x04, {"WSYC32", "/d", "/m", "/x", "/mmdo", "1"}},
      {"no /d", "/c a.dsc  /v b.dsc", 0x0C, {"WSYC32", "/c", "a.dsc", "/v", "b.dsc"}},
  };
  for (const auto& c : cases) {
    const PlatSettings s = Settings("[Mirdal]\nCustomCmdLine = " + c.custom + "\n");
    EXPECT_EQ(MirdalBuildCommandLine(s, "NO_VOICE_SECTION", c.flags), c.line) << c.name;
  }
  // Twenty-five words w0 to w24 in the voice section's own CustomCmdLine.
  std::string many;
  for (int i = 0; i < 25; ++i) many += " w" + std::to_string(i);
  const Line line = MirdalBuildCommandLine(Settings("[V]\nCustomCmdLine =" + many + "\n"), "V", 0);
  // The line is capped at 20 entries: WSYC32 plus w0 to w18, so w19 to w24 are dropped.
  ASSERT_EQ(line.size(), 20u);
  EXPECT_EQ(line.back(), "w18");
}

// A start block names a section only when its length field is 324 or 260, the block really holds
// that many bytes, and the name has at most 48 characters. Otherwise, and for an empty name or
// "DeFault" in any case, the section is Mirdal's DefVoice.
TEST(EngineCmdLine, VoiceSectionFromTheStartBlock) {
  const PlatSettings s = Settings("[Mirdal]\nDefVoice = Kal16\n");
  // Forty-nine characters is one more than the longest name taken; the next case drops one to hit
  // the limit.
  const std::string too_long(49, 'a');
  const struct {
    const char* name;
    std::vector<uint8_t> block;
    std::string section;
  } cases[] = {
      {"named, 324", Block(324, "Kal8"), "Kal8"},
      {"named, 260", Block(260, "Kal8", 260), "Kal8"},
      {"default", Block(324, "DeFault"), "Kal16"},
      {"empty name", Block(324, ""), "Kal16"},
      {"other length", Block(100, "Kal8"), "Kal16"},
      {"49 characters", Block(324, too_long), "Kal16"},
      {"48 characters", Block(324, too_long.substr(1)), too_long.substr(1)},
      {"cut short", Block(324, "Kal8", 8), "Kal16"},
      {"no block", {}, "Kal16"},
  };
  for (const auto& c : cases) {
    // An empty vector stands for no block at all: null data and size 0.
    const std::string in_block = MirdalStartBlockSection(c.block.empty() ? nullptr : c.block.data(), c.block.size());
    EXPECT_EQ(MirdalVoiceSection(s, in_block), c.section) << c.name;
  }
  // With neither a name nor a DefVoice the section is the NO_VOICE_SECTION marker used by the
  // other tests.
  EXPECT_EQ(MirdalVoiceSection(Settings(""), ""), "NO_VOICE_SECTION");
}

}  // namespace

// The image line: the channel file's image in place of /c and /v, only when
// the image exists and the line asks for none.
TEST(EngineCmdLine, ImageLineWhenTheChannelHasAnImage) {
  // Removing any image left by an earlier run makes the first check see none.
  const std::string dir = ::testing::TempDir() + "cmdline_image";
  std::remove((dir + "/canaux16.dat").c_str());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  const std::vector<std::string> line = {"WSYC32", "/c", dir + "/canaux16.dsc", "/v", dir + "/voix16.dsc",
                                         "/e", "null", "/m", "/r", dir, "/a", ""};
  EXPECT_TRUE(MirdalImageCommandLine(line).empty());  // no image yet
  // An empty file is enough here. The voice file on the line does not exist, and in that case the
  // next test also takes the image.
  std::FILE* f = std::fopen((dir + "/canaux16.dat").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // /c, /v and their arguments are dropped, /d and the image path follow WSYC32, and the rest is
  // kept in order.
  EXPECT_EQ(MirdalImageCommandLine(line),
            (std::vector<std::string>{"WSYC32", "/d", dir + "/canaux16.dat", "/e", "null", "/m", "/r", dir,
                                      "/a", ""}));
  // A line that already names an image with /D gets no image line, even though the image file
  // exists.
  std::vector<std::string> has_image = {"WSYC32", "/D", "x.dat", "/c", dir + "/canaux16.dsc"};
  EXPECT_TRUE(MirdalImageCommandLine(has_image).empty());
  // A channel file that does not end in .dsc has no image to look for.
  EXPECT_TRUE(MirdalImageCommandLine({"WSYC32", "/c", dir + "/canaux16.txt"}).empty());
  std::remove((dir + "/canaux16.dat").c_str());
}

// An image made from a channel file and a voice file stands for a line that
// names that voice file (or one not on disk: the image holds its voices), not
// for one that names another voice file beside that channel.
TEST(EngineCmdLine, ImageLineOnlyForTheVoiceFileItWasMadeFrom) {
  const std::string dir = ::testing::TempDir() + "cmdline_image_voice";
  // Starts from an empty directory so that no file from another run changes the cases.
  ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir + "/other").c_str()), 0);
  for (const char* f : {"/canaux16.dsc", "/voix16.dsc", "/voixa.dsc", "/other/voix16.dsc"})
    std::fclose(std::fopen((dir + f).c_str(), "w"));
  const std::string image = dir + "/canaux16.dat";
  // Saves an image that records canaux16.dsc and voix16.dsc as its sources; Reset clears the
  // static data before the lookups.
  ASSERT_TRUE(SycStaticDataStart(nullptr, image.c_str(), 0, 0));
  SycStaticSetDescriptionFiles((dir + "/canaux16.dsc").c_str(), (dir + "/voix16.dsc").c_str());
  ASSERT_TRUE(SycStaticDataSave(nullptr));
  SycStaticDataReset();
  const struct {
    const char* name;
    bool image_voice_gone;  // the voice file the image was made from removed first
    std::string voice;
    bool image;
  } cases[] = {
      {"its own voice file", false, dir + "/voix16.dsc", true},
      {"its own, by another name", false, dir + "/./voix16.dsc", true},
      {"another voice file", false, dir + "/voixa.dsc", false},
      {"another file of the same name", false, dir + "/other/voix16.dsc", false},
      {"a voice file not on disk", false, dir + "/voixz.dsc", true},
      {"its own gone, one of the same name", true, dir + "/other/voix16.dsc", true},
      {"its own gone, another voice file", true, dir + "/voixa.dsc", false},
  };
  for (const auto& c : cases) {
    // Once removed, voix16.dsc stays gone for the cases after it, so the two "gone" cases must
    // come last in the table.
    if (c.image_voice_gone) std::remove((dir + "/voix16.dsc").c_str());
    const std::vector<std::string> line = {"WSYC32", "/c", dir + "/canaux16.dsc", "/v", c.voice, "/m"};
    const std::vector<std::string> expected =
        c.image ? std::vector<std::string>{"WSYC32", "/d", image, "/m"} : std::vector<std::string>{};
    EXPECT_EQ(MirdalImageCommandLine(line), expected) << c.name;
  }
}

// Each voice file beside a channel has its own image, <channel>-<voice>.dat,
// taken before the channel's own; an image named for a voice file but made
// from another is passed over.
TEST(EngineCmdLine, ImageLineOfTheChannelAndVoiceFiles) {
  const std::string dir = ::testing::TempDir() + "cmdline_image_voices";
  ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
  for (const char* f : {"/canaux16.dsc", "/voix16.dsc", "/voixa.dsc", "/voixb.dsc", "/voixc.dsc"})
    std::fclose(std::fopen((dir + f).c_str(), "w"));
  // image file, voice file it is made from
  const std::pair<const char*, const char*> images[] = {
      {"/canaux16.dat", "/voix16.dsc"}, {"/canaux16-voixa.dat", "/voixa.dsc"}, {"/canaux16-voixb.dat", "/voixa.dsc"}};
  // The third image carries voixb's name but is made from voixa, so a voixb line must pass it
  // over.
  for (const auto& [image, voice] : images) {
    ASSERT_TRUE(SycStaticDataStart(nullptr, (dir + image).c_str(), 0, 0));
    SycStaticSetDescriptionFiles((dir + "/canaux16.dsc").c_str(), (dir + voice).c_str());
    ASSERT_TRUE(SycStaticDataSave(nullptr));
    SycStaticDataReset();
  }
  const struct {
    const char* voice;
    const char* image;  // "" for none
  } cases[] = {
      {"/voix16.dsc", "/canaux16.dat"},
      {"/voixa.dsc", "/canaux16-voixa.dat"},
      {"/voixb.dsc", ""},  // its image is voixa's, the channel's is voix16's
      {"/voixc.dsc", ""},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> line = {"WSYC32", "/c", dir + "/canaux16.dsc", "/v", dir + c.voice, "/m"};
    const std::vector<std::string> expected =
        *c.image ? std::vector<std::string>{"WSYC32", "/d", dir + c.image, "/m"} : std::vector<std::string>{};
    EXPECT_EQ(MirdalImageCommandLine(line), expected) << c.voice;
  }
}

// MirdalNameResources puts /r <dir>/rsrc.dsc right after WSYC32 unless a /R is already there. It
// leaves an existing /r later in the line and an empty line as they are.
TEST(EngineCmdLine, ResourcesNamedByPath) {
  const struct {
    const char* name;
    Line line, expected;
  } cases[] = {
      {"before the modules' part", {"WSYC32", "/c", "c.dsc", "/m", "/r", "/data"},
       {"WSYC32", "/r", "/data/rsrc.dsc", "/c", "c.dsc", "/m", "/r", "/data"}},
      {"an image line", {"WSYC32", "/d", "/data/x.dat", "/m"}, {"WSYC32", "/r", "/data/rsrc.dsc", "/d", "/data/x.dat", "/m"}},
      {"the kernel's own kept", {"WSYC32", "/R", "mine.dsc", "/m"}, {"WSYC32", "/R", "mine.dsc", "/m"}},
      {"no line", {}, {}},
  };
  for (const auto& c : cases) {
    Line line = c.line;
    MirdalNameResources(&line, "/data");
    EXPECT_EQ(line, c.expected) << c.name;
  }
}
