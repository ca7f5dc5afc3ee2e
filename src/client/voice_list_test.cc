/*
 * Tests voice discovery and description against settings parsed from a string, whose Data
 * directories do not exist.
 */
#include "client/voice_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only First and second have Data. DefVoice names Second in another case, and NoData has keys but
// no Data.
const PlatSettings kSettings = PlatSettingsParse(
    "[Mirdal]\nDefVoice = Second\n"
    "[First]\nData = /nonexistent/first\n"
    "[MirdalPath]\nDataCommon = /nonexistent\n"
    "[SpeechParam]\nDicoFreq = 16\n"
    "[second]\nData = /nonexistent/second\nDicoFreq = 8\n"
    "[NoData]\nDicoFreq = 8\n",
    "test");

TEST(VoiceList, TheVoicesAreTheSectionsWithADataDirectory) {
  EXPECT_EQ(TalivoVoiceSections(kSettings), (std::vector<std::string>{"First", "second"}));
  const struct {
    const char* section;
    bool known;
  } cases[] = {{"", true}, {"First", true}, {"FIRST", true}, {"Second", true},
               {"NoData", false}, {"Mirdal", false}, {"Third", false}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(TalivoVoiceKnown(kSettings, c.section, &error), c.known) << c.section;
    if (!c.known) EXPECT_NE(error.find("(its voices: First, second)"), std::string::npos) << error;
  }
}

// A voice whose files are missing is described by the reason, not by
// values made up.
TEST(VoiceList, AVoiceWithoutItsFilesSaysWhy) {
  // The voice file comes from the command line built for second, under its Data directory. Loading
  // it fails, so rate stays 0 and language stays empty.
  const TalivoVoiceInfo v = TalivoDescribeVoice(kSettings, "second");
  EXPECT_TRUE(v.is_default);
  EXPECT_NE(v.error.find("cannot read the voice file /nonexistent/second/voix.dsc"), std::string::npos) << v.error;
  EXPECT_EQ(v.rate, 0);
  EXPECT_TRUE(v.language.empty());
}

}  // namespace
