#include "client/install_layout.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/install_dirs.h"

namespace fs = std::filesystem;

namespace {

// A scratch tree under the test's directory; TALIVO_REGISTRY unset while
// it lives, restored after.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per process: CTest runs the cases in parallel.
    root_ = fs::absolute("install_layout_scratch_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    root_ = fs::canonical(root_);
    if (const char* env = getenv("TALIVO_REGISTRY")) saved_ = env, had_env_ = true;
    unsetenv("TALIVO_REGISTRY");
  }
  void TearDown() override {
    if (had_env_) setenv("TALIVO_REGISTRY", saved_.c_str(), 1);
    fs::remove_all(root_);
  }
  void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  // The file a relative path reaches, made canonical.
  static std::string Canon(const std::string& p) { return fs::weakly_canonical(p).string(); }

  fs::path root_;
  std::string saved_;
  bool had_env_ = false;
};

TEST_F(LayoutTest, InstalledProgramFindsDataAndServerFromBindir) {
  // The relative paths point from bindir into the prefix, never out of it.
  const fs::path prefix = root_ / "p";
  const fs::path bin = prefix / "bin";
  fs::create_directories(bin);
  const fs::path data = fs::weakly_canonical(bin / kTalivoBinToData);
  const fs::path server = fs::weakly_canonical(bin / kTalivoBinToServer);
  for (const fs::path& p : {data, server}) EXPECT_EQ(p.string().rfind(prefix.string() + "/", 0), 0u) << p;
  Touch(data / "talivo.reg");
  Touch(server / "mirsrv");
  const TalivoLayout l = TalivoLayoutFrom(bin.string(), TalivoSelf::kProgram);
  EXPECT_EQ(Canon(l.settings), (data / "talivo.reg").string());
  EXPECT_EQ(Canon(l.server), (server / "mirsrv").string());
}

TEST_F(LayoutTest, InstalledLibraryFindsTheSameFilesFromItsLibdir) {
  // The library sits as deep below the prefix as the configured libdir
  // (lib, or Debian's lib/x86_64-linux-gnu): one directory per ".." of its
  // path to the data.
  const fs::path prefix = root_ / "p";
  fs::path self = prefix;
  size_t depth = 0;
  for (const auto& part : fs::path(kTalivoLibToData))
    if (part == "..") self /= "lib" + std::to_string(depth++);
  ASSERT_GE(depth, 1u);
  fs::create_directories(self);
  Touch(prefix / "share/talivo/talivo.reg");
  Touch(prefix / "libexec/talivo/mirsrv");
  const TalivoLayout l = TalivoLayoutFrom(self.string(), TalivoSelf::kLibrary);
  EXPECT_EQ(Canon(l.settings), (prefix / "share/talivo/talivo.reg").string());
  EXPECT_EQ(Canon(l.server), (prefix / "libexec/talivo/mirsrv").string());
}

TEST_F(LayoutTest, BuildTreeComesBeforeTheInstalledLayoutAndTheVariableBeforeBoth) {
  // A build tree's bin/ with its data beside it, and an installed layout
  // around it as well: the build tree wins; $TALIVO_REGISTRY wins over both.
  const fs::path bin = root_ / "bin";
  Touch(bin / "mirsrv");
  Touch(root_ / "data/talivo.reg");
  Touch(fs::weakly_canonical(bin / kTalivoBinToData) / "talivo.reg");
  Touch(fs::weakly_canonical(bin / kTalivoBinToServer) / "mirsrv");
  TalivoLayout l = TalivoLayoutFrom(bin.string(), TalivoSelf::kProgram);
  EXPECT_EQ(Canon(l.settings), (root_ / "data/talivo.reg").string());
  EXPECT_EQ(Canon(l.server), (bin / "mirsrv").string());

  setenv("TALIVO_REGISTRY", "/elsewhere/my.reg", 1);
  l = TalivoLayoutFrom(bin.string(), TalivoSelf::kProgram);
  EXPECT_EQ(l.settings, "/elsewhere/my.reg");
  setenv("TALIVO_REGISTRY", "", 1);  // empty: as if unset
  l = TalivoLayoutFrom(bin.string(), TalivoSelf::kProgram);
  EXPECT_EQ(Canon(l.settings), (root_ / "data/talivo.reg").string());
}

TEST_F(LayoutTest, NothingFoundNamesTheInstalledPlaces) {
  // With neither layout present the caller is given the installed paths to
  // report as missing.
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  const TalivoLayout l = TalivoLayoutFrom(bin.string(), TalivoSelf::kProgram);
  EXPECT_EQ(Canon(l.settings), (fs::weakly_canonical(bin / kTalivoBinToData) / "talivo.reg").string());
  EXPECT_EQ(Canon(l.server), (fs::weakly_canonical(bin / kTalivoBinToServer) / "mirsrv").string());
}

}  // namespace
