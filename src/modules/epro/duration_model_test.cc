/*
 * Tests the duration model reader, the block checks, lookups and loading. Each case compiles model
 * text through Compile, which feeds the string to EproModelCompile as a file and keeps the block
 * and every trace message. The result is then checked through EproModelView, EproModelWeight and
 * EproModelLookup. The tests cover weights placed by column name, statistics sorted into a tree
 * and searched for the deepest match, refused parameter counts, refused files reported with name
 * and line, damaged blocks refused before use, and the three results of loading: read, refused,
 * empty.
 */
#include "modules/epro/duration_model.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "modules/epro/epro_state.h"

namespace {

// The non-final location codes run over two lines and come in reverse order, so a weight lands by
// its code, not by its column. Cso, location 0, is the last column here, so its non-final strength
// weight is -13.
const char* kWeights =
    ":start duration_weights\n"
    "2\n"
    "final\n"
    "Cso cSo csO No nO Cl cL Clo cLo clO Cs cS N\n"
    "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.1 1.2 1.3\n"
    "1 1 2 3 4 5 6 7 8 9 10 11 12 13\n"
    "non-final\n"
    "N cS Cs clO cLo Clo\n"
    "cL Cl nO No csO cSo Cso\n"
    "0 -1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12 -13\n"
    "1 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    ":end\n";

// The root table, keyed by parameter 0, holds a keyless entry, coda and open. Coda's table, keyed
// by parameter 1, holds t and k, and t's table is keyed by parameter 3. No table uses parameter 2,
// so a lookup never reads its string.
const char* kStatistics =
    ":start duration_phone   the rest of this line is ignored\n"
    "parameter{0}3\n"
    "(null) 1 1\n"
    "coda 70 20\n"
    "[\n"
    "parameter{1}2\n"
    "t 70 20\n"
    "[\n"
    "parameter{3}2\n"
    "final 90 20\n"
    "non-final 60 20\n"
    "]\n"
    "k 89 34\n"  // out of order: reported, put in its place
    "]\n"
    "open 110 40\n"
    "]\n"
    ":end\n";

// model() checks the block again on every call, so it gives null when the compile left an empty or
// invalid block.
struct Compiled {
  bool ok;
  std::string trace;
  std::vector<uint8_t> block;
  const EproModel* model() const { return EproModelView(block.data(), block.size()); }
};

// The TraceCapture is built first so that every message of the compile lands in c.trace. fmemopen
// takes a char*, hence the const_cast; in mode "r" the buffer is only read.
Compiled Compile(const std::string& text) {
  TraceCapture trace;
  Compiled c;
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  c.ok = EproModelCompile(f, "m.mdl", &c.block);
  std::fclose(f);
  c.trace = trace.Text();
  return c;
}

TEST(DurationModel, ReadsWeightsByColumnNameAndStatisticsAsASortedTree) {
  const Compiled c = Compile(std::string("# two sections\n\n") + kWeights + "# between\n" + kStatistics);
  ASSERT_TRUE(c.ok) << c.trace;
  EXPECT_NE(c.trace.find("m.mdl (line 28): models not in correct order\n"), std::string::npos) << c.trace;
  const EproModel* m = c.model();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(EproModelSections(m), EPRO_MODEL_WEIGHTS | EPRO_MODEL_STATISTICS);
  // The index is p*26 + l*2 + d = 0*26 + 3*2 + 0 = 6, which is the fourth value of the final
  // strength row, 0.4.
  EXPECT_DOUBLE_EQ(EproModelWeight(m, 0, 3, 0), 0.4);   // final, "No", strength
  EXPECT_DOUBLE_EQ(EproModelWeight(m, 0, 12, 1), 13);   // final, "N", lengthening
  // "N" (location 12) is the first non-final column, so its strength weight is -1.
  EXPECT_DOUBLE_EQ(EproModelWeight(m, 1, 12, 0), -1);   // columns in another order
  EXPECT_DOUBLE_EQ(EproModelWeight(m, 1, 0, 0), -13);

  // Traced: coda leads to the parameter-1 table, which finds "t" and then "final" in the
  // parameter-3 table, giving 90/20. "medial" is absent, so t's own 70/20 stands. "x" stops at
  // coda's 70/20. Open has no sub-table. An unknown first key leaves the root's own values, 100
  // and 0.
  const struct {
    std::vector<const char*> params;
    double mean, deviation;
  } cases[] = {
      {{"coda", "t", "1/1", "final"}, 90, 20},
      {{"coda", "t", "1/1", "non-final"}, 60, 20},
      {{"coda", "t", "1/1", "medial"}, 70, 20},  // deepest match
      {{"coda", "k", "1/1", "final"}, 89, 34},   // the entry moved into place
      {{"coda", "x", "1/1", "final"}, 70, 20},
      {{"open", "a", "0", "final"}, 110, 40},
      {{"onset", "t", "1/1", "final"}, 100, 0},  // only the root
      {{"(null)", "t", "1/1", "final"}, 100, 0}, // a keyless entry matches nothing
  };
  for (const auto& k : cases) {
    // Both outputs start at -1, so a lookup that never writes them fails the comparison.
    double mean = -1, deviation = -1;
    EXPECT_TRUE(EproModelLookup(m, k.params.data(), 4, &mean, &deviation)) << k.params[0];
    EXPECT_DOUBLE_EQ(mean, k.mean) << k.params[0] << " " << k.params[1] << " " << k.params[3];
    EXPECT_DOUBLE_EQ(deviation, k.deviation) << k.params[0] << " " << k.params[1];
  }
}

// A count outside 1..32 is refused. Count 3 fails only when the descent reaches a table keyed by
// parameter 3, which is not below 3.
TEST(DurationModel, LookupsRefuseTooFewOrTooManyParameters) {
  const Compiled c = Compile(kStatistics);
  ASSERT_TRUE(c.ok) << c.trace;
  // The array is 33 long so that count 33 stays inside it; the strings after the fourth are null.
  const char* params[33] = {"coda", "t", "1/1", "final"};
  double mean, deviation;
  const struct {
    int count;
    const char* message;
  } cases[] = {
      {0, "how many (> 32 or < 1) parameter names passed\n"},
      {33, "how many (> 32 or < 1) parameter names passed\n"},
      {3, "too few parameter names passed\n"},  // the "final" table is parameter 3
  };
  for (const auto& k : cases) {
    TraceCapture trace;
    EXPECT_FALSE(EproModelLookup(c.model(), params, k.count, &mean, &deviation)) << k.count;
    EXPECT_NE(trace.Text().find(k.message), std::string::npos) << k.count << trace.Text();
  }
  // With "k" the descent ends at an entry without a sub-table. The deepest table read is keyed by
  // parameter 1, so count 2 suffices.
  params[1] = "k";  // an entry without a sub-table needs no more strings
  EXPECT_TRUE(EproModelLookup(c.model(), params, 2, &mean, &deviation));
  const Compiled weights_only = Compile(kWeights);
  // A weights-only model has no statistics, so every lookup is refused.
  EXPECT_FALSE(EproModelLookup(weights_only.model(), params, 4, &mean, &deviation));
}

TEST(DurationModel, RefusesMalformedFilesWithNameAndLine) {
  const std::string w = ":start duration_weights\n2\nfinal\nCso cSo csO No nO Cl cL Clo cLo clO Cs cS N\n";
  const std::string row = " 1 1 1 1 1 1 1 1 1 1 1 1 1\n";
  const std::string s = ":start duration_phone\n";
  const struct {
    std::string text, message;
  } cases[] = {
      {"#ok\njunk here\n", "m.mdl (line 2): bad format \"junk\"\n"},
      {":start\n", "m.mdl (line 1): bad format \":start\"\n"},
      {":start durations\n", "m.mdl (line 1): bad format \"durations\"\n"},
      {":start duration_weights\n3\n", "m.mdl (line 2): number of positions mismatch\n"},
      {":start duration_weights\n2\nmedial\n", "m.mdl (line 3): unknown position 'medial'\n"},
      {":start duration_weights\n2\nfinal\nCso cSo\n", "m.mdl (line 4): unexpected end of file\n"},
      {":start duration_weights\n2\nfinal\nCso cSo\n0 1 1\n", "m.mdl (line 5): number of locations mismatch\n"},
      {":start duration_weights\n2\nfinal\nCso cSo csO No nO Cl\ncL Clo cLo clO Cs cS N Cso\n",
       "m.mdl (line 5): number of locations mismatch\n"},
      {w + "zero" + row, "m.mdl (line 5): domain value incorrect\n"},
      {w + "1" + row, "m.mdl (line 5): bad format (1 != 0)\n"},
      {w + "0" + row + "1 1 1 nan 1 1 1 1 1 1 1 1 1 1\n", "m.mdl (line 6): weight unreadable\n"},
      {w + "0 1 1\n", "m.mdl (line 5): weight unreadable\n"},
      {w + "0" + row + "1" + row, "m.mdl (line 6): unexpected end of file\n"},
      {s + "parameter{0}1\na 1 1\n]\n", "m.mdl (line 4): unexpected end of file\n"},
      {s + "parameter{0}1\na 1 1\n]\n:start\n", "m.mdl (line 5): bad format \":start\"\n"},
      {s + "parameter{0}1\na 1 1\nb 2 2\n", "m.mdl (line 4): specified model size insufficient\n"},
      {s + "parameter{0}2\na 1 1\n]\n", "m.mdl (line 4): incompatible model size\n"},
      {s + "parameter{0}2\na 1 1\na 2 2\n]\n", "m.mdl (line 5): incompatible model size\n"},
      {s + "parameter{0}1\na 1\n", "m.mdl (line 3): bad format \"a 1\"\n"},
      {s + "parameter{0}1\na 1 inf\n", "m.mdl (line 3): bad format \"a 1 inf\"\n"},
      {s + "parameter{-1}1\n", "m.mdl (line 2): bad format \"parameter{-1}1\"\n"},
      {s + "parameter{0}1\n[\n", "m.mdl (line 3): bad format \"[\"\n"},
      {s + "parameter{0}1\na 1 1\n[\na 1 1\n", "m.mdl (line 5): bad format \"a 1 1\"\n"},
      {s + "a 1 1\n", "m.mdl (line 2): bad format \"a 1 1\"\n"},
      {s + "parameter{0}1\na 1 1\n]\nmore\n", "m.mdl (line 5): bad format \"more\"\n"},
      {s + "parameter{0}1\n" + std::string(1100, 'a') + " 1 1\n", "m.mdl (line 3): bad format"},
  };
  // Refusal alone is not enough: the expected message, with its line, must also appear in the
  // trace.
  for (const auto& k : cases) {
    const Compiled c = Compile(k.text);
    EXPECT_FALSE(c.ok) << k.text;
    EXPECT_NE(c.trace.find(k.message), std::string::npos) << k.text << "\n--\n" << c.trace;
  }
  // A repeated entry replaces the reals, and an unknown location is reported
  // and its column ignored: neither refuses the file.
  const Compiled repeated = Compile(s + "parameter{0}2\na 1 1\nb 1 1\na 5 6\n]\n:end\n");
  EXPECT_TRUE(repeated.ok);
  EXPECT_NE(repeated.trace.find("m.mdl (line 5): repeated model\n"), std::string::npos) << repeated.trace;
  const char* a[] = {"a"};
  double mean = 0, deviation = 0;
  EXPECT_TRUE(EproModelLookup(repeated.model(), a, 1, &mean, &deviation));
  // 5 + 6/10 = 5.6 checks both replaced values in one comparison.
  EXPECT_EQ(mean + deviation / 10, 5.6);
  // The first "Cso", in the final codes, becomes "Xyz". Final location 0 is then never set and
  // reads 0, while cSo keeps its column value of 0.2.
  const Compiled odd = Compile(std::string(kWeights).replace(std::string(kWeights).find("Cso cSo"), 3, "Xyz"));
  EXPECT_TRUE(odd.ok) << odd.trace;
  EXPECT_NE(odd.trace.find("m.mdl (line 4): unknown location 'Xyz'\n"), std::string::npos) << odd.trace;
  EXPECT_DOUBLE_EQ(EproModelWeight(odd.model(), 0, 0, 0), 0);
  EXPECT_DOUBLE_EQ(EproModelWeight(odd.model(), 0, 1, 0), 0.2);
}

// Each case copies a good block, overwrites one field and expects EproModelView to refuse it with
// the given text. An empty text means the view must accept the damaged block.
TEST(DurationModel, DamagedBlocksAreRefusedBeforeUse) {
  const Compiled c = Compile(std::string(kWeights) + kStatistics);
  ASSERT_TRUE(c.ok);
  ASSERT_NE(c.model(), nullptr);
  const uint32_t stats = c.model()->stats;
  constexpr uint32_t kEntry = sizeof(EproStatEntry), kTable = sizeof(EproStatTable);
  // The root entry sits at offset 0 of the statistics, so its table starts one entry later, at 24.
  // Adding stats turns these offsets into positions in the block.
  const uint32_t root_table = kEntry;  // the root entry's table follows it
  const struct {
    const char* what;
    size_t at;       // a 32-bit field set to value
    uint64_t value;  // (a double's bits at a weight)
    const char* why;
  } cases[] = {
      {"size", offsetof(SycDataHead, total), c.block.size() + 8, "block announces"},
      {"magic", 0, 0x5858, "not a EPRODUR block"},
      {"sections", offsetof(EproModel, sections), 4, "unknown sections 4"},
      {"statistics not announced", offsetof(EproModel, sections), EPRO_MODEL_WEIGHTS,
       "statistics announced and held differ"},
      {"statistics outside", offsetof(EproModel, stats), c.block.size(), "outside the block"},
      {"statistics inside the head", offsetof(EproModel, stats), 16, "outside the block"},
      {"statistics longer than the block", offsetof(EproModel, stats_size), c.block.size(), "outside the block"},
      {"weight not finite", offsetof(EproModel, weights) + 8 * 5, 0x7ff0000000000000, "weight 5 not finite"},
      {"root table outside", stats + offsetof(EproStatEntry, table), 0x7fffffff, "past the end of the statistics"},
      {"a root without table", stats + offsetof(EproStatEntry, table), 0, ""},
      {"parameter number", stats + root_table, 40, "parameter 40 not below 32"},
      {"entry count", stats + root_table + 4, 1000000, "1000000 entries past the end"},
      {"key outside", stats + root_table + kTable + kEntry, 0x7ffffff0, "key not ending inside"},
      // The second entry of the root table leads back to that table.
      {"loop", stats + root_table + kTable + kEntry + offsetof(EproStatEntry, table), root_table,
       "does not follow its entry"},
  };
  for (const auto& k : cases) {
    std::vector<uint8_t> b = c.block;
    // A weight is 8 bytes; every other field written here is 4.
    std::memcpy(b.data() + k.at, &k.value, k.what == std::string("weight not finite") ? 8 : 4);
    std::string why;
    // An empty why text marks the one case where the block must still pass.
    EXPECT_EQ(EproModelView(b.data(), b.size(), &why) != nullptr, *k.why == 0) << k.what;
    EXPECT_NE(why.find(k.why), std::string::npos) << k.what << ": " << why;
  }
}

// Loading through static data: read, refused, empty.
TEST(DurationModel, LoadsThroughStaticData) {
  // Static data is started here only when it is off, so a run where it is already started keeps
  // its own state.
  if (SycStaticDataState() == SYC_STATIC_OFF) ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  // The files are written to a scratch directory and removed at the end.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "talivo_duration_model_test";
  std::filesystem::create_directories(dir);
  const struct {
    const char* name;
    std::string text;
    int result;
  } cases[] = {
      {"good.mdl", std::string(kWeights) + kStatistics, 1},
      {"bad.mdl", ":start duration_phone\n", 0},
      {"empty.mdl", "# nothing but comments\n  # here\n", -1},
  };
  for (const auto& k : cases) {
    const std::string path = (dir / k.name).string();
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(k.text.c_str(), f);
    std::fclose(f);
    TraceCapture trace;
    const EproModel* m = nullptr;
    // A result of 1 must come with a model; 0 (refused) and -1 (nothing but comments) must leave m
    // null.
    EXPECT_EQ(EproModelLoad(path.c_str(), &m), k.result) << k.name << trace.Text();
    EXPECT_EQ(m != nullptr, k.result == 1) << k.name;
  }
  const EproModel* missing = nullptr;
  // A file that does not exist counts as refused, not as empty.
  EXPECT_EQ(EproModelLoad((dir / "missing.mdl").string().c_str(), &missing), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
