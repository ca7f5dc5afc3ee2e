#include "durmodel/durmodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "modules/epro/duration_model.h"

namespace {

const char* kKal = "/usr/share/festival/voices/english/kal_diphone/festvox/kaldurtreeZ.scm";
const char* kKlatt = "/usr/share/festival/klatt_durs.scm";

durmodel::Sources Sources() {
  durmodel::Sources s;
  s.kal = durmodel::ReadSchemeList(kKal, "kal_durs", 1000);
  s.klatt = durmodel::ReadSchemeList(kKlatt, "duration_klatt_params", 1);
  s.cmu_to_phone = durmodel::ReadPhoneMap(TALIVO_SOURCE_DIR "/data/cmu_phones.txt");
  return s;
}

TEST(Durmodel, ReadsTheSpeakerKlattAndTheMapping) {
  const durmodel::Sources s = Sources();
  EXPECT_DOUBLE_EQ(s.kal.at("t").mean, 70);
  EXPECT_DOUBLE_EQ(s.kal.at("l").mean, 66);  // the line commented out is skipped
  EXPECT_DOUBLE_EQ(s.kal.at("dx").deviation, 16);
  EXPECT_DOUBLE_EQ(s.klatt.at("e@").mean, 270);
  EXPECT_EQ(s.cmu_to_phone.at("ax"), "@");  // over unstressed "ah"
  EXPECT_EQ(s.cmu_to_phone.at("ah"), "uh");
  EXPECT_EQ(s.cmu_to_phone.at("hh"), "h");
  EXPECT_EQ(s.cmu_to_phone.count("er"), 1u);
  EXPECT_EQ(s.cmu_to_phone.count("axr"), 0u);  // two phones
}

// Both models are read without a message, and their lookups give the
// speaker's figures with the documented effects.
TEST(Durmodel, ModelsReadBackWithTheirContexts) {
  const durmodel::Sources s = Sources();
  const struct {
    bool american;
    std::vector<const char*> params;
    double mean;
  } cases[] = {
      {true, {"onset", "t", "1/1", "non-final"}, 70},
      {true, {"onset", "w", "2/2", "final"}, 54 - 0.765994 * 23},  // after a consonant
      {true, {"coda", "s", "2/2", "non-final"}, 0.95 * (102 - 0.914974 * 37)},
      {true, {"coda", "dh", "2/2", "non-final"}, 20},  // the floor
      {true, {"coda", "n", "1/1", "final"}, 1.1 * 59},
      {true, {"open", "ii", "0", "final"}, 0.8 * 1.2 * 1.1 * 97},  // a full vowel x 0.8
      {true, {"short", "a", "1", "non-final"}, 0.8 * 0.85 * 0.95 * 120},
      {true, {"open", "@", "0", "final"}, 1.4 * 1.2 * 1.1 * 46},  // the reduced one x 1.4
      {true, {"long", "l=", "2", "final"}, 1.1 * 1.1 * 111},
      {true, {"onset", "d^", "1/1", "final"}, 31},
      {true, {"onset", "o", "1/1", "final"}, -1},  // not a consonant of this model
      {false, {"onset", "d^", "1/1", "final"}, -1},
      {false, {"long", "t", "1", "final"}, -1},     // consonants are no nuclei
      {true, {"coda", "dh", "1/1", "final"}, 1.1 * 31},
  };
  std::vector<uint8_t> blocks[2];
  for (const bool american : {false, true}) {
    const std::string text = durmodel::ModelText(s, american);
    TraceCapture trace;
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_TRUE(EproModelCompile(f, "m.mdl", &blocks[american]));
    std::fclose(f);
    EXPECT_EQ(trace.Text(), "");
  }
  for (const auto& c : cases) {
    const std::vector<uint8_t>& b = blocks[c.american];
    const EproModel* m = EproModelView(b.data(), b.size());
    double mean = 0, deviation = 0, slot = 0;
    ASSERT_TRUE(EproModelLookup(m, c.params.data(), 4, &mean, &deviation));
    if (c.mean < 0) {  // stops at the slot's average
      std::vector<const char*> none = c.params;
      none[1] = "none";
      ASSERT_TRUE(EproModelLookup(m, none.data(), 4, &slot, &deviation));
      EXPECT_EQ(mean, slot) << c.params[0] << " " << c.params[1];
    } else {
      EXPECT_NEAR(mean, c.mean, 0.051) << c.params[0] << " " << c.params[1];
    }
  }
  // British: the phones kal lacks come from Klatt's, all with one scale.
  const std::map<std::string, durmodel::Stat> british = durmodel::PhoneStats(s, false);
  EXPECT_NEAR(british.at("e@").mean / 270, british.at("o").mean / 240, 1e-9);
  EXPECT_GT(british.at("e@").mean, british.at("ei").mean);
  EXPECT_EQ(durmodel::PhoneStats(s, true).count("e@"), 0u);
}

}  // namespace
