#include "modules/etag/etag_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "appl/appl_test_util.h"
#include "kernel/static_test_util.h"

namespace {

namespace fs = std::filesystem;

// The shipped rule files copied into a scratch directory, which the
// resource file makes the resource directory.
class EtagLoad : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    for (const char* f : {ETAG_SUFFIX_FILE, ETAG_LEXICAL_FILE, ETAG_CONTEXTUAL_FILE})
      fs::copy_file(fs::path(TALIVO_SOURCE_DIR) / "data" / f, fs::path(dir_) / f);
    ASSERT_TRUE(SycLoadResources(Write("rsrc.dsc", "// nothing\n").c_str()));
  }
};

TEST_F(EtagLoad, LoadsTheRulesOfTheResourceDirectory) {
  EtagTables r;
  ASSERT_TRUE(EtagLoadRules(&r)) << Trace();
  EXPECT_EQ(r.contextual.size(), 248u);
  EXPECT_NE(Trace().find("tagger rules:\t\t272 suffixes, 85 lexical, 248 contextual\n"),
            std::string::npos);
}

TEST_F(EtagLoad, AMalformedLineOrAMissingFileStopsTheLoad) {
  Write(ETAG_CONTEXTUAL_FILE, "// rules\nn NN->VB if 1:MD@-1\nn NN->VB if 1:MD@-9\n");
  EtagTables r;
  EXPECT_FALSE(EtagLoadRules(&r));
  EXPECT_TRUE(r.suffixes.empty());
  EXPECT_NE(Trace().find("ERREUR FATALE"), std::string::npos);
  EXPECT_NE(Trace().find("etag: tagger rules refused: " + dir_ + "/" + ETAG_CONTEXTUAL_FILE +
                         ", line 3: condition \"1:MD@-9\": position is not -3 to +3\n"),
            std::string::npos)
      << Trace();
  fs::remove(fs::path(dir_) / ETAG_LEXICAL_FILE);
  EXPECT_FALSE(EtagLoadRules(&r));
  EXPECT_NE(Trace().find("etag: cannot find the tagger rules \"etag_lexical.txt\"\n"),
            std::string::npos);
}

// A block already in static data (as a mapped image gives it) is checked,
// not trusted: the rule file's text where its compiled block belongs is
// refused, and no table is left.
TEST_F(EtagLoad, ABlockThatIsNotCompiledRulesIsRefused) {
  SycStadFile* rec = SycGetStadCompiled(SYC_AREA_EXEC, ETAG_LEXICAL_FILE, {dir_.c_str()});
  ASSERT_NE(rec, nullptr);
  TextLoader text;
  ASSERT_TRUE(SycLoadStad(LoadText, &text, rec, nullptr));
  EtagTables r;
  EXPECT_FALSE(EtagLoadRules(&r));
  EXPECT_TRUE(r.suffixes.empty() && r.lexical.empty() && r.contextual.empty());
  // Its first bytes, read as a size, reach past the block.
  EXPECT_NE(Trace().find("etag: tagger rules refused: " + dir_ + "/" + ETAG_LEXICAL_FILE + ": no block\n"),
            std::string::npos)
      << Trace();
}

}  // namespace
