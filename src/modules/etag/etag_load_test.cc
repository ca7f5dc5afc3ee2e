#include "modules/etag/etag_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/trace_capture.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory made current for the test's life, holding copies of
// the shipped rule files.
class EtagLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("etag_load_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    for (const char* f : {ETAG_SUFFIX_FILE, ETAG_LEXICAL_FILE, ETAG_CONTEXTUAL_FILE})
      fs::copy_file(fs::path(TALIVO_SOURCE_DIR) / "data" / f, dir_ / f,
                    fs::copy_options::overwrite_existing);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

TEST_F(EtagLoad, LoadsTheRulesFoundInTheCurrentDirectory) {
  TraceCapture trace;
  EtagRules r;
  ASSERT_TRUE(EtagLoadRules(&r));
  EXPECT_EQ(r.contextual.size(), 202u);
  EXPECT_NE(trace.Text().find("tagger rules:\t\t272 suffixes, 85 lexical, 202 contextual\n"),
            std::string::npos);
}

TEST_F(EtagLoad, AMalformedLineOrAMissingFileStopsTheLoad) {
  {
    std::ofstream(ETAG_CONTEXTUAL_FILE) << "// rules\nn NN->VB if 1:MD@-1\nn NN->VB if 1:MD@-9\n";
    TraceCapture trace;
    EtagRules r;
    EXPECT_FALSE(EtagLoadRules(&r));
    EXPECT_NE(trace.Text().find("ERREUR FATALE"), std::string::npos);
    EXPECT_NE(trace.Text().find("etag: tagger rules refused: " + (dir_ / ETAG_CONTEXTUAL_FILE).string() +
                                ", line 3: condition \"1:MD@-9\": position is not -3 to +3\n"),
              std::string::npos)
        << trace.Text();
  }
  fs::remove(ETAG_LEXICAL_FILE);
  TraceCapture trace;
  EtagRules r;
  EXPECT_FALSE(EtagLoadRules(&r));
  EXPECT_NE(trace.Text().find("etag: cannot find the tagger rules \"etag_lexical.txt\"\n"),
            std::string::npos);
}

}  // namespace
