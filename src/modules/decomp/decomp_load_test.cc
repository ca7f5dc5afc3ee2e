/*
 * Tests the loader on files written to a test directory. LoadWith writes SmallFiles with one text
 * optionally replaced, then locates, loads and releases. Further tests cover a missing file, a
 * descriptor kept past its area, a second dictionary over loaded records, how DecompTokens reads
 * numbers, and a start from a saved image. Most of them end in DecompInit and DecodeFrames.
 */
#include "modules/decomp/decomp_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "appl/appl_test_util.h"

namespace {

// The small tables of decomp_test_util.h as files.
std::map<std::string, std::string> SmallFiles() {
  // The descriptor's first line names the nine table files that DecompLocate looks up in the test
  // directory. Its second line holds the numbers DecompLoad turns into the MLT length, 16 here, as
  // the first test checks.
  return {{"d.dcp", "qmlt qnf qrms hmlt hrms qv1 qv2 noise seq\n8 1000 1000 16 0 0 0 0 2 4\n"},
          {"seq", "2 1 0 0 0 0 119"},
          {"qmlt", "1\n2 0 1\n0.5\n"},
          {"qrms", "2 0 20 10\n"},
          {"hrms", "2\n2 1 1 0 1 0 1\n2 1 1 0 1 0 1\n"},
          {"hmlt", "1\n4  2 2 2 2  0 1 2 3\n"},
          {"noise", "8 0 0 0 0 0 0 0 0.5\n"},
          {"qv1", "1 0\n"},
          {"qv2", "1 2 2\n"},
          {"qnf", "2 0.5 0.25\n"}};
}

class DecompLoadTest : public ApplTest {
 protected:
  // Writes the files with one replaced, then locates and loads them.
  bool LoadWith(const std::string& name, const std::string& text, DecompState* st) {
    for (auto& [n, t] : SmallFiles()) Write(n, n == name ? text : t);
    DecompEntries e;
    // DecompRelease runs whether or not the load succeeded. DecompLocate cleared the entries
    // first, and any it did not find stay null.
    bool ok = DecompLocate("d.dcp", (dir_ + "/").c_str(), "tds", &e) && DecompLoad(&e, st);
    DecompRelease(&e);
    return ok;
  }
};

TEST_F(DecompLoadTest, SmallTablesLoadAndInitialise) {
  DecompState st;
  // An empty name matches no file, so every file is written unchanged.
  ASSERT_TRUE(LoadWith("", "", &st)) << Trace();
  std::string why;
  ASSERT_TRUE(DecompInit(&st, &why)) << why;
  EXPECT_EQ(st.length, 16);
  EXPECT_EQ(st.coded, 8);
  EXPECT_EQ(st.tables.desc.p9, 2);
  EXPECT_EQ(st.quant[0].vectors, 2);
  EXPECT_DOUBLE_EQ(st.tables.qrms.centroids[1], 10.0);
  EXPECT_EQ(st.tables.sequence[1], 119);
  EXPECT_EQ(st.tables.transform.length, 16);
}

// Each file with a fault is refused with its own message.
TEST_F(DecompLoadTest, FaultyFilesAreRefusedWithTheirMessage) {
  const struct {
    const char* file;
    const char* text;
    const char* message;
  } cases[] = {
      {"seq", "5 1 0 0 0 0 1", "Impossible de lire le fichier sequence de decompression "},
      {"seq", "2 1 0 0 0 0 256", "Impossible de lire le fichier sequence de decompression "},
      {"qmlt", "1\n33 0 1\n", "impossible number centroid is more\n"},
      {"qmlt", "1\n2 0 1\n", "Impossible de lire le fichier QMLT de decompression "},
      {"qrms", "2 0 x 10\n", "Impossible de lire le fichier QRms de decompression "},
      {"hrms", "1\n1 1 0 0\n", "Impossible de lire le fichier Huffman RMS de decompression "},
      {"hmlt", "1\n2 1 1 0 2\n", "CnvCod: Depassement memoire"},
      {"noise", "9 1 2\n", "Impossible de lire le fichier noise de decompression "},
      {"qv1", "2 0 0\n", "Impossible de lire le fichier QVec de decompression "},
      {"qv2", "1 2\n", "Impossible de lire le fichier QVec de decompression "},
      {"qnf", "-1\n", "Impossible de lire le fichier QNF de decompression "},
      {"d.dcp", "qmlt qnf qrms\n", "Impossible de lire le descripteur de decompression d.dcp, "},
  };
  for (const auto& c : cases) {
    DecompState st;
    // Each case starts a fresh static-data store. Otherwise the records of the previous case, with
    // the same names, would be found loaded and only checked, and this case's text would never be
    // compiled.
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    trace_.Take();
    EXPECT_FALSE(LoadWith(c.file, c.text, &st)) << c.file << ": " << c.text;
    const std::string t = trace_.Take();
    // Some expected messages are parsers' own reasons, the others a file's read-failure text. A
    // refused file leaves both kinds in the trace.
    EXPECT_NE(t.find(c.message), std::string::npos) << c.file << ": " << t;
  }
}

TEST_F(DecompLoadTest, AMissingTableIsNotLocated) {
  for (auto& [n, t] : SmallFiles())
    if (n != "qnf") Write(n, t);
  DecompEntries e;
  // qnf is the last name in DecompLocate's loop, so the other files are found first and qnf is
  // reported as not located, not as a failed read.
  EXPECT_FALSE(DecompLocate("d.dcp", (dir_ + "/").c_str(), "tds", &e));
  EXPECT_NE(Trace().find("Impossible de localiser les sequences de decompression qnf, descripteur d.dcp, "),
            std::string::npos)
      << Trace();
  // A descriptor that does not exist stops the search at its first step, with the descriptor's own
  // message.
  EXPECT_FALSE(DecompLocate("none.dcp", (dir_ + "/").c_str(), "tds", &e));
  EXPECT_NE(Trace().find("Impossible de localiser le descripteur de decompression none.dcp, module tds.\n"),
            std::string::npos)
      << Trace();
}

// Tables the decoder cannot use are refused at initialisation.
TEST_F(DecompLoadTest, UnusableTablesFailInitialisation) {
  const struct {
    const char* file;
    const char* text;
    const char* why;
  } cases[] = {
      {"d.dcp", "qmlt qnf qrms hmlt hrms qv1 qv2 noise seq\n8 1000 1000 24 0 0 0 0 2 4\n", "power of two"},
      {"d.dcp", "qmlt qnf qrms hmlt hrms qv1 qv2 noise seq\n8 1000 1000 16 0 0 0 0 3 4\n", "bands"},
      {"seq", "2 1 0 0 0 0 17", "category 1 without"},
      {"seq", "2 1 0 0 0 0 136", "category 8"},
      {"noise", "7 0 0 0 0 0 0 0\n", "category 7 without a noise level"},
      {"hrms", "1\n2 1 1 0 1 0 1\n", "fewer energy trees"},
  };
  for (const auto& c : cases) {
    DecompState st;
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    // These tables load, each block passing its own check. Only DecompInit refuses them, with
    // reasons that tie the tables to the descriptor and to one another.
    ASSERT_TRUE(LoadWith(c.file, c.text, &st)) << c.file << " " << Trace();
    std::string why;
    EXPECT_FALSE(DecompInit(&st, &why)) << c.file << ": " << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    // Tried again, the tables give the same verdict.
    std::string again;
    // A second DecompInit on the same state gives the same reason, so a refused initialisation
    // leaves nothing behind that would change the verdict.
    EXPECT_FALSE(DecompInit(&st, &again)) << c.file << ": " << c.text;
    EXPECT_EQ(again, why);
  }
}

}  // namespace

namespace {

// A module that loads its tables after the tasks are initialised (a voice
// loaded on demand) keeps the descriptor at locate time: the
// initialisation area is gone when the tables are loaded.
TEST_F(DecompLoadTest, AKeptDescriptorOutlivesTheInitialisationArea) {
  for (auto& [n, t] : SmallFiles()) Write(n, t);
  DecompEntries e;
  DecompState st;
  ASSERT_TRUE(DecompLocate("d.dcp", (dir_ + "/").c_str(), "tds", &e)) << Trace();
  // The descriptor is copied into st->tables and its entry is freed before SycStaticDataRelease
  // drops the area below. DecompLoad must then take the desc_kept path instead of reading the
  // freed offset.
  ASSERT_TRUE(DecompKeepDesc(&e, &st));
  EXPECT_EQ(e.desc, nullptr);
  EXPECT_FALSE(DecompKeepDesc(&e, &st));  // nothing left to keep
  SycStaticDataRelease(SYC_AREA_INIT);
  ASSERT_TRUE(DecompLoad(&e, &st)) << Trace();
  EXPECT_EQ(st.tables.desc.p9, 2);
  std::string why;
  EXPECT_TRUE(DecompInit(&st, &why)) << why;
  DecompRelease(&e);
}

}  // namespace

namespace {

// The first load compiles each file as it reads it; a second dictionary on
// the same records checks and views their blocks: both decode alike.
TEST_F(DecompLoadTest, TablesCompiledByTheLoaderDecodeLikeTheBlocksFoundLoaded) {
  // The second locate and load run on records the first load already compiled, so their blocks are
  // only checked and viewed.
  for (auto& [n, t] : SmallFiles()) Write(n, t);
  DecompEntries e[2];
  DecompState st[2];
  std::vector<int16_t> out[2];
  const uint8_t frames[2 * DECOMP_FRAME_BYTES] = {0x9c, 0x5a, 0x33, 0xf0, 0x0f, 0xa5, 0x42, 0x81,
                                                   0x7e, 0x18, 0xc3, 0x3c, 0x66, 0x99, 0x24, 0xdb};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(DecompLocate("d.dcp", (dir_ + "/").c_str(), "tds", &e[i])) << Trace();
    ASSERT_TRUE(DecompLoad(&e[i], &st[i])) << Trace();
    std::string why;
    ASSERT_TRUE(DecompInit(&st[i], &why)) << why;
    // Two energy trees and one MLT tree, as the hrms and hmlt texts declare.
    ASSERT_EQ(st[i].tables.trees[0].size(), 2u);
    ASSERT_EQ(st[i].tables.trees[1].size(), 1u);
    // The transform and noise state are reset before each decode so both start alike, and equal
    // outputs then come from the tables alone.
    DecompResetTransform(st[i].length);
    DecompSetNoiseState(1);
    out[i].assign(16, 0);
    EXPECT_EQ(DecodeFrames(&st[i], frames, 0, 2, out[i].data(), 16), 16);
  }
  EXPECT_EQ(out[0], out[1]);
  // A non-silent output keeps the equality from holding merely because both decodes gave zeros.
  EXPECT_NE(out[0], std::vector<int16_t>(16, 0));
  for (DecompEntries& x : e) DecompRelease(&x);
}

}  // namespace

namespace {

// Numbers of a table text: plain decimals and what strtod alone reads.
TEST(DecompTokens, RealsReadAsStrtodReadsThem) {
  // Overflow (1e400), nan and trailing text are refused. A subnormal, hex, and a leading dot or
  // plus sign are read.
  const struct {
    std::string text;
    bool ok;
    double value;
  } cases[] = {
      {"0.25", true, 0.25},        {"-1.5e2", true, -150.0}, {".5", true, 0.5},
      {"+2", true, 2.0},           {"0x10", true, 16.0},     {"0.1", true, 0.1},
      {"1e-310", true, 1e-310},    {"1e400", false, 0},      {"nan", false, 0},
      {"1.5x", false, 0},          {"-", false, 0},          {std::string("7\0 8", 4), true, 7.0},
      {std::string("\0 8", 3), false, 0},
  };
  for (const auto& c : cases) {
    DecompTokens tk(c.text);
    double v = -99;
    EXPECT_EQ(tk.Real(&v), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(v, c.value) << c.text;
  }
  // Bounds are -5 to 255, so 256 and -6 are refused. Integral values written as reals or in hex
  // (2.0, 1e2, 0x1F) pass, and 2.5 does not.
  const struct {
    const char* text;
    bool ok;
    long value;
  } ints[] = {
      {"255", true, 255}, {"256", false, 0}, {"-3", true, -3}, {"-6", false, 0},  {"007", true, 7},
      {"2.0", true, 2},   {"2.5", false, 0}, {"0x1F", true, 31}, {"1e2", true, 100}, {"-", false, 0},
  };
  for (const auto& c : ints) {
    DecompTokens tk(c.text);
    long n = -99;
    EXPECT_EQ(tk.Int(-5, 255, &n), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(n, c.value) << c.text;
  }
  // A NUL ends a token and then reads as an empty one.
  DecompTokens tk(std::string_view("7\0 8", 4));
  double v;
  EXPECT_TRUE(tk.Real(&v));
  EXPECT_FALSE(tk.Real(&v));
}

}  // namespace

namespace {

// An image saved after the tables were compiled holds their blocks: a start
// from it, without the table files, compiles nothing and decodes the same.
TEST_F(DecompLoadTest, AStartFromAnImageLoadsNoTableAndDecodesTheSame) {
  for (auto& [n, t] : SmallFiles()) Write(n, t);
  // The first run passes the image as the second argument and saves to it. The second run passes
  // it as the first argument and starts from it.
  const std::string image = dir_ + "/decomp.dat", where = dir_ + "/";
  const uint8_t frames[2 * DECOMP_FRAME_BYTES] = {0x9c, 0x5a, 0x33, 0xf0, 0x0f, 0xa5, 0x42, 0x81,
                                                   0x7e, 0x18, 0xc3, 0x3c, 0x66, 0x99, 0x24, 0xdb};
  std::vector<int16_t> out[2];
  for (int run = 0; run < 2; ++run) {
    SycStaticDataReset();
    ASSERT_TRUE(run == 0 ? SycStaticDataStart(nullptr, image.c_str(), 0, 0)
                         : SycStaticDataStart(image.c_str(), nullptr, 0, 0))
        << Trace();
    // Only messages logged after this point are searched on the second run.
    const size_t before = Trace().size();
    DecompEntries e;
    DecompState st;
    std::string why;
    ASSERT_TRUE(DecompLocate("d.dcp", where.c_str(), "tds", &e)) << Trace();
    ASSERT_TRUE(DecompKeepDesc(&e, &st));
    ASSERT_TRUE(DecompLoad(&e, &st)) << Trace();
    ASSERT_TRUE(DecompInit(&st, &why)) << why;
    DecompResetTransform(st.length);
    DecompSetNoiseState(1);
    out[run].assign(16, 0);
    EXPECT_EQ(DecodeFrames(&st, frames, 0, 2, out[run].data(), 16), 16);
    if (run == 0) {
      EXPECT_NE(Trace().find("\tChargement de\t\t" + where + "hmlt\n"), std::string::npos) << Trace();
      ASSERT_TRUE(SycStaticDataSave(nullptr)) << Trace();
      // With the table files removed, the second run can get its blocks only from the image.
      for (auto& [n, t] : SmallFiles()) std::filesystem::remove(where + n);
    } else {
      EXPECT_EQ(Trace().find("Chargement de", before), std::string::npos) << Trace();
      EXPECT_EQ(st.tables.own[DECOMP_TRANSFORM].size(), 0u);  // the transform came from the image too
    }
    DecompRelease(&e);
  }
  EXPECT_EQ(out[0], out[1]);
  EXPECT_NE(out[0], std::vector<int16_t>(16, 0));
}

}  // namespace
