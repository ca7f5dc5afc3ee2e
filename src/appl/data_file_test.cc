/*
 * Exercises the data-file path. SycDataFileFind turns a resource key, or a default name, into a
 * file record through the search directories. SycDataFileLoad hands the file's text to a compile
 * callback and keeps the block it returns, and SycDataBlockOf with SycDataHeadOf serve that block
 * back after checking its head. Compile builds a block of a TestHead followed by the raw text, and
 * Served reads the text back, so each round trip shows exactly the loaded bytes. The tests cover
 * lookup, compiling once, refusals with their messages, serving from a saved static-data image
 * after the files are gone, and damaged or misaligned heads.
 */
#include "appl/data_file.h"

#include <filesystem>

#include "appl/resource.h"
#include "appl/appl_test_util.h"

namespace {

using DataFileTest = ApplTest;

// Written into every block by Compile and required by Served and the damaged-head checks; flipping
// a bit in it gives the "not a TESTBLK block" refusal.
constexpr const char* kMagic = "TESTBLK";

// sizeof(TestHead) is the head size handed to SycDataHeadOf, and the text is laid out directly
// after it, so Served finds it at h + 1.
struct TestHead {
  SycDataHead head;
  uint32_t bytes;  // of the text that follows
  uint32_t pad;
};

// Counts Compile calls, so a test can tell a fresh compilation from a block that was kept or came
// from the image.
int g_compiled = 0;

// The file's text after a TestHead; "refuse" is refused.
bool Compile(std::string_view text, const char*, const void*, std::vector<uint8_t>* block, std::string* why) {
  // Counted before the refusal check, so refused compilations are counted too.
  ++g_compiled;
  if (text == "refuse") {
    *why = "refused by the compiler";
    return false;
  }
  // Value-initialised, so pad and the library head are zero before the struct is handed to
  // SycDataStart.
  TestHead h{};
  h.bytes = static_cast<uint32_t>(text.size());
  SycDataStart(block, kMagic, h);
  block->insert(block->end(), text.begin(), text.end());
  // Called after the text is appended; for the text "text" the finished block is 32 bytes, which
  // the damaged-head cases rely on.
  SycDataFinish(block);
  return true;
}

// The text a loaded record's block holds, read through the head check.
std::string Served(const SycStadFile* rec) {
  uint32_t size = 0;
  const uint8_t* block = SycDataBlockOf(rec, &size);
  std::string why;
  // On a failed head check the reason is returned as the served text, so a failing EXPECT_EQ
  // prints why.
  if (!SycDataHeadOf(block, size, kMagic, sizeof(TestHead), &why)) return "refused: " + why;
  const auto* h = reinterpret_cast<const TestHead*>(block);
  // h->bytes bounds the copy to the text Compile appended, whatever follows it in the block.
  return std::string(reinterpret_cast<const char*>(h + 1), h->bytes);
}

// A key with a value gives that file, an empty or missing key falls back to the default name, an
// unfound default gives null, and a second load does not compile again.
TEST_F(DataFileTest, FindsByKeyOrDefaultNameAndServesTheCompiledBlockOnce) {
  Write("named.txt", "from the resource");
  Write("default.txt", "the default");
  ASSERT_TRUE(SycLoadResources(Write("rsrc.dsc", "Syc.English.Test.File : named.txt\nSyc.English.Test.Empty :\n").c_str()));
  const SycDataDirs dirs = SycDataFileDirs();
  // dir[0] is the test directory with a trailing separator, and dir[2] is the build's data
  // directory.
  EXPECT_STREQ(dirs.dir[0], (dir_ + "/").c_str());
  EXPECT_STREQ(dirs.dir[2], SYC_DATA_DIR);

  const char* wanted = nullptr;
  SycStadFile* named = SycDataFileFind({"Syc", "English", "Test", "File"}, "default.txt", &wanted);
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(wanted, "named.txt");
  EXPECT_EQ(std::string(named->name), dir_ + "/named.txt");
  // A key without a value, or no key, gives the default name.
  for (const char* key : {"Empty", "Missing"}) {
    SycStadFile* rec = SycDataFileFind({"Syc", "English", "Test", key}, "default.txt", &wanted);
    ASSERT_NE(rec, nullptr) << key;
    EXPECT_EQ(std::string(rec->name), dir_ + "/default.txt") << key;
  }
  // Null when neither the key nor the default name leads to a file, yet wanted still reports the
  // name that was searched.
  EXPECT_EQ(SycDataFileFind({"Syc", "English", "Test", "Missing"}, "absent.txt", &wanted), nullptr);
  EXPECT_STREQ(wanted, "absent.txt");

  // Reset so that the count covers only the two loads below.
  g_compiled = 0;
  std::string why;
  ASSERT_TRUE(SycDataFileLoad(named, Compile, nullptr, &why)) << why;
  ASSERT_TRUE(SycDataFileLoad(named, Compile, nullptr, &why)) << why;
  // The second load reuses the block from the first instead of calling Compile again.
  EXPECT_EQ(g_compiled, 1);
  EXPECT_EQ(Served(named), "from the resource");
}

// A compile refusal passes its reason through and leaves no block; a file removed between search
// and load is refused with a "cannot read" message naming its path.
TEST_F(DataFileTest, RefusalsSayWhy) {
  // Only the test directory is searched; the other two entries are empty.
  const SycDataDirs dirs{{dir_.c_str(), "", ""}};
  Write("bad.txt", "refuse");
  SycStadFile* bad = SycDataFileFind({"Syc", "Missing"}, "bad.txt", dirs);
  ASSERT_NE(bad, nullptr);
  std::string why;
  EXPECT_FALSE(SycDataFileLoad(bad, Compile, nullptr, &why));
  EXPECT_EQ(why, "refused by the compiler");
  // Preset to 1 so the check shows that SycDataBlockOf writes 0 when there is no block.
  uint32_t size = 1;
  EXPECT_EQ(SycDataBlockOf(bad, &size), nullptr);
  EXPECT_EQ(size, 0u);

  Write("gone.txt", "here at the search");
  SycStadFile* gone = SycDataFileFind({"Syc", "Missing"}, "gone.txt", dirs);
  ASSERT_NE(gone, nullptr);
  // The record was made while the file existed; only the read at load time fails.
  std::filesystem::remove(dir_ + "/gone.txt");
  EXPECT_FALSE(SycDataFileLoad(gone, Compile, nullptr, &why));
  EXPECT_EQ(why, "cannot read " + dir_ + "/gone.txt");
}

// Builds three blocks into static data, saves the image, restarts from it with the files deleted,
// and expects every block to be served without any compilation.
TEST_F(DataFileTest, AnImageServesItsBlocksWithoutTheFiles) {
  const std::string image = dir_ + "/test.dat";
  SycStaticDataReset();
  // No image to read and the image path second; the later start swaps the two so that it reads the
  // saved file.
  ASSERT_TRUE(SycStaticDataStart(nullptr, image.c_str(), 0, 0));
  const SycDataDirs dirs{{dir_.c_str(), "", ""}};
  std::string why;
  // Blocks of several sizes, each served on 8 bytes (Served checks it) from
  // a saved arena whose allocations lie on 4.
  for (const char* name : {"a.txt", "bb.txt", "ccc.txt"}) {
    Write(name, std::string(name) + " text");
    SycStadFile* rec = SycDataFileFind({"Syc", "Missing"}, name, dirs);
    ASSERT_NE(rec, nullptr) << name;
    ASSERT_TRUE(SycDataFileLoad(rec, Compile, nullptr, &why)) << why;
    EXPECT_EQ(Served(rec), std::string(name) + " text");
  }
  ASSERT_TRUE(SycStaticDataSave(image.c_str()));
  SycStaticDataReset();
  for (const char* name : {"a.txt", "bb.txt", "ccc.txt"}) std::filesystem::remove(dir_ + "/" + name);
  ASSERT_TRUE(SycStaticDataStart(image.c_str(), nullptr, 0, 0)) << SycStaticImageRefusal();
  g_compiled = 0;
  for (const char* name : {"a.txt", "bb.txt", "ccc.txt"}) {
    SycStadFile* rec = SycDataFileFind({"Syc", "Missing"}, name, dirs);
    ASSERT_NE(rec, nullptr) << name;
    ASSERT_TRUE(SycDataFileLoad(rec, Compile, nullptr, &why)) << why;
    EXPECT_EQ(Served(rec), std::string(name) + " text");
  }
  // Zero calls: every block in the second pass came from the image.
  EXPECT_EQ(g_compiled, 0);
  // A name that was never recorded and has no file still gives null after a start from the image.
  EXPECT_EQ(SycDataFileFind({"Syc", "Missing"}, "d.txt", dirs), nullptr);
}

// Copies a sound block into 8-byte-aligned storage at an offset, then shortens it or flips one
// bit, and checks both the verdict and the exact reason.
TEST_F(DataFileTest, DamagedHeadsAreRefused) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(Compile("text", "t", nullptr, &good, nullptr));
  // The aligned copies below are sized in 8-byte words.
  ASSERT_EQ(good.size() % 8, 0u);
  const struct {
    const char* what;
    size_t offset;  // the block placed this far past an 8-byte boundary
    size_t cut;     // bytes dropped from its end
    int byte;       // a byte changed (-1: none)
    const char* why;
  } cases[] = {
      {"sound", 0, 0, -1, ""},
      {"misaligned", 4, 0, -1, "block not aligned on 8 bytes"},
      {"other magic", 0, 0, 2, "not a TESTBLK block"},
      {"total past the end", 0, 8, -1, "block announces 32 bytes and holds 24"},
      {"shorter than its head", 0, 16, -1, "block too short (16 bytes)"},
      {"total changed", 0, 0, 9, "block announces 544 bytes and holds 32"},
  };
  for (const auto& c : cases) {
    // uint64_t storage is 8-byte aligned; the two spare words leave room for the 4-byte offset.
    std::vector<uint64_t> room(good.size() / 8 + 2);
    uint8_t* at = reinterpret_cast<uint8_t*>(room.data()) + c.offset;
    std::memcpy(at, good.data(), good.size());
    // XOR 2 flips one bit: at byte 2 it falls in the magic, and at byte 9 it turns the announced
    // total 32 into 544, that is 32 + (2 << 8).
    if (c.byte >= 0) at[c.byte] ^= 2;
    std::string why;
    // Only the case with an empty expected reason should pass the check.
    EXPECT_EQ(SycDataHeadOf(at, good.size() - c.cut, kMagic, sizeof(TestHead), &why), *c.why == 0) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

}  // namespace
