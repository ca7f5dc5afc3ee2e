/*
 * Tests the static-data allocator through its modes: SycStaticDataStart with neither name gives
 * direct mode, a save name alone gives saving mode, and both names together are refused. In direct
 * mode, blocks are 16-aligned, freed blocks are reused, allocations are capped by range and by
 * count, and files can be mapped into blocks. In saving mode, offsets are packed in multiples of
 * four within fixed capacities. Refusals are checked both by a zero offset and by the text written
 * to the trace.
 */
#include "kernel/static_data.h"

#include <fcntl.h>

#include <cstring>
#include <fstream>
#include <set>

#include "kernel/static_test_util.h"

namespace {

using StaticData = StaticFixture;

TEST_F(StaticData, AllocationBeforeStartIsRefused) {
  // Before any start the allocator refuses; offset 0 is its failure value and never a block.
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_EXEC, 8), 0u);
  EXPECT_NE(Trace().find("\tATTENTION      \tTentative de SycStaticDataMalloc sur base de donnees "
                         "pre-chargee\n"),
            std::string::npos);
}

TEST_F(StaticData, DirectBlocksAreAlignedDistinctAndReused) {
  ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  EXPECT_EQ(SycStaticDataState(), SYC_STATIC_DIRECT);
  for (int area : {SYC_AREA_EXEC, SYC_AREA_INIT}) {
    std::set<SycOff> seen;
    SycOff a = SycStaticDataMalloc(area, 100);
    SycOff b = SycStaticDataMalloc(area, 3000);
    SycOff c = SycStaticDataCalloc(area, 10, 10);
    for (SycOff o : {a, b, c}) {
      ASSERT_NE(o, 0u);
      // Every block is 16-aligned and no two live blocks share an offset.
      EXPECT_EQ(o % 16, 0u);
      EXPECT_TRUE(seen.insert(o).second);
    }
    std::memset(SycStaticPtr<char>(area, a), 'x', 100);
    EXPECT_TRUE(SycStaticValid(area, a, 100));
    // Validity ends at the block's own size: 100 bytes pass, 101 fail.
    EXPECT_FALSE(SycStaticValid(area, a, 101));
    // 2000 + 1000 reaches exactly the end of the 3000-byte block b.
    EXPECT_TRUE(SycStaticValid(area, b + 2000, 1000));
    EXPECT_FALSE(SycStaticValid(area, 0, 1));
    // A freed block is taken again by a block of its size class, zeroed by calloc.
    SycStaticDataFree(area, a);
    EXPECT_FALSE(SycStaticValid(area, a, 1));
    // A 97-byte request lands on the freed 100-byte block, and calloc must clear the 'x' bytes
    // left there.
    SycOff d = SycStaticDataCalloc(area, 1, 97);
    EXPECT_EQ(d, a);
    for (int i = 0; i < 97; ++i) ASSERT_EQ(SycStaticPtr<char>(area, d)[i], 0);
  }
  // An offset no block holds is reported, not freed.
  SycStaticDataFree(SYC_AREA_EXEC, 12345);
  // The trace names area #0, the execution area, and the offset it could not find.
  EXPECT_NE(Trace().find("SycStaticDataFree: pas de bloc a l'offset 12345 en #0"), std::string::npos);
}

TEST_F(StaticData, BlocksStayWithin32BitsOfTheBase) {
  ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  // A 200 MiB block (209,715,200 bytes) in the initialisation area.
  SycOff big = SycStaticDataMalloc(SYC_AREA_INIT, 200u << 20);
  ASSERT_NE(big, 0u);
  SycStaticPtr<char>(SYC_AREA_INIT, big)[(200u << 20) - 1] = 1;  // committed to its end
  // The initialisation range is 256 MiB: the next big block does not fit.
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_INIT, 100u << 20), 0u);
  EXPECT_NE(Trace().find("SycStaticDataMalloc, fichier "), std::string::npos);
  EXPECT_NE(Trace().find(": malloc impossible\n"), std::string::npos);
  // SIZE_MAX / 2 times 4 overflows size_t, so calloc must refuse rather than wrap to a small size.
  EXPECT_EQ(SycStaticDataCalloc(SYC_AREA_EXEC, SIZE_MAX / 2, 4), 0u);
  EXPECT_NE(Trace().find(": calloc impossible\n"), std::string::npos);
}

// A file mapped into a block: its bytes after the head, on a page boundary,
// writable without touching the file; the block is freed and reused like any
// other. An area to be saved, or a file shorter than asked, is refused.
TEST_F(StaticData, MappedFileBlock) {
  std::string bytes(3 * 4096 + 100, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  const std::string path = Write("sig.ana", bytes);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  // Moving the top first shows that the page alignment below comes from the mapping and not from
  // where the area happened to start.
  SycStaticDataMalloc(SYC_AREA_EXEC, 100);  // the top is anywhere
  const SycOff off = SycStaticDataMapFile(SYC_AREA_EXEC, fd, bytes.size(), 8);
  ASSERT_NE(off, 0u);
  uint8_t* p = SycStaticPtr<uint8_t>(SYC_AREA_EXEC, off);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p + 8) % 4096, 0u);
  // The block spans the 8-byte head plus 12,388 file bytes: 12,396 are valid and 12,397 are not.
  EXPECT_TRUE(SycStaticValid(SYC_AREA_EXEC, off, 8 + bytes.size()));
  EXPECT_FALSE(SycStaticValid(SYC_AREA_EXEC, off, 9 + bytes.size()));
  EXPECT_EQ(std::memcmp(p + 8, bytes.data(), bytes.size()), 0);
  std::memset(p, 1, 8);
  p[8] = 'X';  // copy on write: the file keeps its byte
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[0]));
  const SycOff next = SycStaticDataMalloc(SYC_AREA_EXEC, 40);  // after the block
  EXPECT_GE(next, off + 8 + bytes.size());
  SycStaticDataFree(SYC_AREA_EXEC, off);
  // A malloc of the same total size takes back the mapped block's offset.
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_EXEC, 8 + bytes.size()), off);
  // Asking for one byte more than the file holds is refused.
  EXPECT_EQ(SycStaticDataMapFile(SYC_AREA_EXEC, fd, bytes.size() + 1, 8), 0u);
  SycStaticDataReset();
  ASSERT_TRUE(SycStaticDataStart(nullptr, "x.dat", 0, 0));
  // In saving mode a mapped file is refused, because the area would be written to an image.
  EXPECT_EQ(SycStaticDataMapFile(SYC_AREA_EXEC, fd, bytes.size(), 8), 0u);
  close(fd);
}

TEST_F(StaticData, SavingOffsetsAreMultiplesOfFourFromFour) {
  // Capacities 1000 for the execution area and 64 for the initialisation area.
  ASSERT_TRUE(SycStaticDataStart(nullptr, "x.dat", 1000, 64));
  EXPECT_EQ(SycStaticDataState(), SYC_STATIC_SAVING);
  // The first offset is 4, and 3 bytes round up to 4, so the next offset is 8.
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_EXEC, 3), 4u);
  // 5 bytes round up to 8, taking 8..15, so the calloc starts at 16.
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_EXEC, 5), 8u);
  EXPECT_EQ(SycStaticDataCalloc(SYC_AREA_EXEC, 1, 1), 16u);
  // Each area counts from 4 on its own.
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_INIT, 7), 4u);
  // 64 bytes of capacity: 12 used, 52 left.
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_INIT, 53), 0u);
  EXPECT_NE(Trace().find("\tERREUR FATALE  \tSycStaticDataMalloc, fichier "), std::string::npos);
  EXPECT_NE(Trace().find(": manque de place d'allocation en #1\n"), std::string::npos);
  EXPECT_EQ(SycStaticDataCalloc(SYC_AREA_INIT, 53, 1), 0u);
  EXPECT_NE(Trace().find("SycStaticDataCalloc, fichier "), std::string::npos);
  // 52 bytes fit exactly, from offset 12 to the 64-byte capacity.
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_INIT, 52), 12u);
}

TEST_F(StaticData, DefaultArenaCapacities) {
  // An empty save name with zero capacities selects the default capacities.
  ASSERT_TRUE(SycStaticDataStart(nullptr, "", 0, 0));
  // Starting at offset 4, the default minus 4 fills the area exactly, so one more byte fails.
  EXPECT_NE(SycStaticDataMalloc(SYC_AREA_EXEC, SYC_STATIC_EXEC_DEFAULT - 4), 0u);
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_EXEC, 1), 0u);
  EXPECT_NE(SycStaticDataMalloc(SYC_AREA_INIT, SYC_STATIC_INIT_DEFAULT - 4), 0u);
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_INIT, 1), 0u);
}

TEST_F(StaticData, The32769thAllocationIsRefused) {
  ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  // SYC_DATA_NB is 32768 allocations per area; the next one in that area is refused.
  for (int i = 0; i < SYC_DATA_NB; ++i) ASSERT_NE(SycStaticDataMalloc(SYC_AREA_INIT, 4), 0u) << i;
  EXPECT_EQ(SycStaticDataMalloc(SYC_AREA_INIT, 4), 0u);
  EXPECT_NE(Trace().find(": SYC_DATA_NB insuffisant (32768)\n"), std::string::npos);
  EXPECT_NE(SycStaticDataMalloc(SYC_AREA_EXEC, 4), 0u);  // counted per area
}

TEST_F(StaticData, StartRefusesLoadingAndSavingTogether) {
  // Loading and saving at once is refused, and the state stays off.
  EXPECT_FALSE(SycStaticDataStart("a.dat", "b.dat", 0, 0));
  EXPECT_NE(Trace().find("\tERREUR FATALE  \tSaving already saved memory data base doesn't make "
                         "great sense!\n"),
            std::string::npos);
  EXPECT_EQ(SycStaticDataState(), SYC_STATIC_OFF);
}

TEST_F(StaticData, ReleaseEmptiesTheAreaAndResetStartsAgain) {
  ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  SycOff a = SycStaticDataMalloc(SYC_AREA_INIT, 40);
  SycStaticDataRelease(SYC_AREA_INIT);
  // Release invalidates the area's blocks but leaves the area open for new ones.
  EXPECT_FALSE(SycStaticValid(SYC_AREA_INIT, a, 1));
  EXPECT_NE(SycStaticDataMalloc(SYC_AREA_INIT, 40), 0u);  // usable again, empty
  SycStaticDataRelease(SYC_AREA_EXEC);
  EXPECT_NE(Trace().find("Freeing init static datas\n"), std::string::npos);
  EXPECT_NE(Trace().find("Freeing exec static datas\n"), std::string::npos);
  SycStaticDataReset();
  EXPECT_EQ(SycStaticDataState(), SYC_STATIC_OFF);
  // After a reset, a new start may pick another mode, here saving.
  EXPECT_TRUE(SycStaticDataStart(nullptr, "s.dat", 0, 0));
}

}  // namespace
