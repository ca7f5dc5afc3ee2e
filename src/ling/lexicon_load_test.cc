/*
 * Tests LexiconLoad against files written in a scratch directory and LexiconView against compiled
 * blocks. Fixture builds a three-word lexicon with MemLexicon and returns the four files' texts. A
 * case may damage these before Install writes them twice: once under names the transcriber's
 * resources point to, and once under the tagger's defaults. The looping tests give each case a
 * fresh directory and fresh static data, then check the trace for the expected messages. A final
 * test checks that the block fuzz target's seeds are sound blocks of every kind.
 */
#include "ling/lexicon_load.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "appl/appl_test_util.h"
#include "appl/data_file.h"
#include "ling/lexicon_test_util.h"

namespace {

// The four files written in the scratch directory, the transcriber's
// section naming them through the resource file (the tagger's defaults).
class LexiconLoading : public ApplTest {
 protected:
  struct Texts {
    std::string entries, model, groups, offsets;
  };
  // "record" carries two tagged pronunciations, so a lookup must choose between them by tag.
  Texts Fixture() {
    MemLexicon lex;
    std::string why;
    EXPECT_TRUE(lex.Build({{"a", {{{"DT"}, {"@"}}}},
                           {"record", {{{"NN"}, {"r * e . k @ r d"}}, {{"VB"}, {"r @ . k * oo r d"}}}},
                           {"the", {{{"DT"}, {"dh @"}}}}},
                          &why))
        << why;
    return {std::string(lex.files.entries.begin(), lex.files.entries.end()),
            LexiconModelText(lex.files.model), LexiconGroupsText(lex.files.groups),
            LexiconOffsetsText(lex.files.offsets)};
  }
  // New offsets, all counted as blocks of keys of length 1.
  static void OneGroup(Texts& t, const std::string& offsets) {
    t.offsets = offsets;
    // "1" makes key length 1 the largest. No blocks have length 0, and all the blocks have length
    // 1, one per newline. For this reason each offset must end with a newline.
    t.groups = "1\n0 " + std::to_string(std::count(offsets.begin(), offsets.end(), '\n')) + "\n";
  }
  void Install(const Texts& t) {
    Write("lex.bin", t.entries);
    Write("lex.mdl", t.model);
    Write("lex.grp", t.groups);
    Write("lex.off", t.offsets);
    // The tagger's defaults are copies of the transcriber's files, so both sections can load the
    // same contents.
    for (auto [name, file] : {std::pair{"totals.all", "lex.mdl"}, {"adr_fin_groupe.all", "lex.grp"},
                              {"offset_fin_grp.all", "lex.off"}, {"lexicon.all", "lex.bin"}})
      Write(name, Read(file));
    const std::string rsrc = Write("rsrc.dsc",
                                   "Syc.English.Transcriber.Lexicon_cmp : lex.bin\n"
                                   "Syc.English.Transcriber.Total_cmp   : lex.mdl\n"
                                   "Syc.English.Transcriber.Adresse_cmp : lex.grp\n"
                                   "Syc.English.Transcriber.Offset_cmp  : lex.off\n");
    // The transcriber's keys name the lex.* files, and the tagger finds its defaults by search.
    ASSERT_TRUE(SycLoadResources(rsrc.c_str()));
  }
  // Starts a case afresh in a directory of its own.
  void Fresh(int n) {
    // Clears static data and resources, so a case cannot find blocks or names left by the one
    // before.
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    SycResourcesForget();
    dir_ = base_ + "/" + std::to_string(n);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Points dir_ back at the base directory the looping tests set, before ApplTest's teardown
    // runs.
    if (!base_.empty()) dir_ = base_;
    ApplTest::TearDown();
  }
  std::string base_;
  size_t Count(const std::string& text) {
    const std::string t = Trace();
    size_t n = 0;
    // The search restarts one past each hit, so overlapping matches count too.
    for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1)) ++n;
    return n;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(LexiconLoading, BothSectionsLoadAndShareTheEntryFile) {
  Install(Fixture());
  Lexicon xsc, tag;
  ASSERT_TRUE(LexiconLoad(LEXICON_TRANSCRIBER, "exsc", &xsc)) << Trace();
  ASSERT_TRUE(LexiconLoad(LEXICON_TAGGER, "etag", &tag)) << Trace();
  LexiconRecord rec;
  ASSERT_EQ(LexiconFind(xsc, "record", &rec), 1);
  // 850 is passed as the accent. The "VB" tag selects the second pronunciation.
  EXPECT_STREQ(LexiconPronunciation(&rec, "VB", 850), "r @ . k * oo r d");
  ASSERT_EQ(LexiconFind(tag, "the", &rec), 1);
  EXPECT_STREQ(LexiconTags(&rec), "DT");
  // A word missing from the lexicon returns 0.
  EXPECT_EQ(LexiconFind(tag, "thee", &rec), 0);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("\ttranscription lexicon:\t" + dir_ + "/lex.bin\n"), std::string::npos) << trace;
  // The tagger has no resource keys, so it finds the default lexicon.all.
  EXPECT_NE(trace.find("\ttagger lexicon:\t\t" + dir_ + "/lexicon.all\n"), std::string::npos) << trace;
  LexiconRelease(&xsc);
  LexiconRelease(&tag);
  EXPECT_EQ(xsc.entries, nullptr);
}

// Loaded into a saved image, the lexicon is found in the image when it is
// mapped again: nothing is read from the files, which may be gone.
TEST_F(LexiconLoading, AMappedImageHoldsTheLexicon) {
  const std::string image = dir_ + "/lex.dat";
  SycStaticDataReset();
  // Starts static data with the image as the file it will be saved to.
  ASSERT_TRUE(SycStaticDataStart(nullptr, image.c_str(), 0, 0));
  Install(Fixture());
  Lexicon lex;
  ASSERT_TRUE(LexiconLoad(LEXICON_TRANSCRIBER, "exsc", &lex)) << Trace();
  ASSERT_TRUE(SycStaticDataSave(image.c_str())) << Trace();
  SycResourcesForget();
  SycStaticDataReset();
  // Removing the sources shows that the second load cannot read them.
  for (const char* f : {"lex.bin", "lex.mdl", "lex.grp", "lex.off"}) std::filesystem::remove(dir_ + "/" + f);

  // This time the image is the one to map.
  ASSERT_TRUE(SycStaticDataStart(image.c_str(), nullptr, 0, 0)) << Trace();
  ASSERT_TRUE(SycLoadResources((dir_ + "/rsrc.dsc").c_str()));
  const size_t loads = Count("\tChargement de");
  ASSERT_TRUE(LexiconLoad(LEXICON_TRANSCRIBER, "exsc", &lex)) << Trace();
  // An equal count of load lines shows that every file came from the mapped image.
  EXPECT_EQ(Count("\tChargement de"), loads);
  LexiconRecord rec;
  ASSERT_EQ(LexiconFind(lex, "record", &rec), 1);
  EXPECT_STREQ(LexiconPronunciation(&rec, "VB", 850), "r @ . k * oo r d");
  LexiconRelease(&lex);
}

TEST_F(LexiconLoading, DamagedFilesAreRefusedWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(Texts&)> damage;
    std::vector<std::string> messages;
  } cases[] = {
      {"truncated entry file", [](Texts& t) { t.entries.resize(t.entries.size() / 3); },
       {"is past the end of the entry file", "cannot load transcription lexicon from \""}},
      {"offset past the end",
       [](Texts& t) { OneGroup(t, t.offsets + std::to_string(t.entries.size() + 7) + "\n"); },
       {"past the end of the entry file"}},
      {"offsets not increasing", [](Texts& t) { OneGroup(t, "5\n" + t.offsets); },
       {"does not follow block"}},
      {"group table against offsets", [](Texts& t) { t.offsets += "0\n"; },
       {"the group table counts"}},
      {"group table count", [](Texts& t) { t.groups = "3\n0 1 1\n"; },
       {"announces 4 counts and holds 3", "TRANSCRIBER: Erreur SycLoadStad pour le fichier "}},
      {"model not increasing",
       [](Texts& t) { t.model = "0 5 4" + t.model.substr(t.model.find(' ', t.model.find(' ', 2) + 1)); },
       {"the totals decrease at symbol 1", "TRANSCRIBER: Erreur SycLoadStad pour le fichier "}},
      {"model too short", [](Texts& t) { t.model = "0 1 2\n"; }, {"3 totals instead of 258"}},
      {"model not numbers", [](Texts& t) { t.model[0] = 'x'; }, {"not a decimal integer at \"x"}},
      {"model total too large",
       [](Texts& t) { t.model = t.model.substr(0, t.model.rfind(' ')) + " 70000\n"; },
       {"is not a 16-bit count"}},
      {"model total beyond the coder",
       [](Texts& t) { t.model = t.model.substr(0, t.model.rfind(' ')) + " 16384\n"; },
       {"the total 16384 is above 16383"}},
  };
  // Fresh makes numbered subdirectories under this base.
  base_ = dir_;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(++n);
    Texts t = Fixture();
    c.damage(t);
    Install(t);
    Lexicon lex;
    EXPECT_FALSE(LexiconLoad(LEXICON_TRANSCRIBER, "exsc", &lex));
    // A failed load leaves lex cleared.
    EXPECT_EQ(lex.entries, nullptr);
    const std::string trace = Trace();
    for (const std::string& m : c.messages) EXPECT_NE(trace.find(m), std::string::npos) << m << "\n" << trace;
  }
}

TEST_F(LexiconLoading, MissingFilesAreNamedByEachModule) {
  struct Case {
    LexiconSection section;
    const char* remove;
    const char* message;
  } cases[] = {
      {LEXICON_TRANSCRIBER, "lex.bin", "cannot find \"lex.bin\" (transcription lexicon)\n"},
      {LEXICON_TRANSCRIBER, "lex.off", "cannot get \"lex.off\" for Main Lexicon.\n"},
      {LEXICON_TAGGER, "lexicon.all", "cannot find \"lexicon.all\" (tagger lexicon)\n"},
      {LEXICON_TAGGER, "totals.all",
       "Module etag, loadfile : impossible de trouver le fichier des statistiques de la compression "
       "du lexique totals.all\n"},
      {LEXICON_TAGGER, "adr_fin_groupe.all",
       "Module etag, loadfile : impossible de trouver le fichier des offset du lexique compresse "
       "adr_fin_groupe.all\n"},
  };
  base_ = dir_;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    Fresh(++n);
    Install(Fixture());
    // The file is removed after Install, so the resource file still names it.
    std::filesystem::remove(dir_ + "/" + c.remove);
    Lexicon lex;
    EXPECT_FALSE(LexiconLoad(c.section, c.section == LEXICON_TAGGER ? "etag" : "exsc", &lex));
    // The tagger's model and group table get the module-named wordings from SayTaggerTable.
    EXPECT_NE(Trace().find(c.message), std::string::npos) << Trace();
  }
}

TEST_F(LexiconLoading, UnreadableFilesGiveTheOpenMessage) {
  Install(Fixture());
  // A socket is found by the search but cannot be opened.
  std::filesystem::remove(dir_ + "/lex.mdl");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = dir_ + "/lex.mdl";
  // sun_path holds a limited number of bytes, including the terminating NUL.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  Lexicon lex;
  // The bound socket makes the search find lex.mdl, but the load cannot open it.
  EXPECT_FALSE(LexiconLoad(LEXICON_TRANSCRIBER, "exsc", &lex));
  EXPECT_NE(Trace().find("EXCEPT: Erreur ouverture fichier " + dir_ + "/lex.mdl\n"), std::string::npos)
      << Trace();
  close(fd);
}

// Each file's block, compiled from the fixture's text, is viewed whole;
// damaged copies are refused with what is wrong.
TEST_F(LexiconLoading, DamagedBlocksAreRefusedWhenViewed) {
  const Texts t = Fixture();
  const std::string* text[LEXICON_FILES] = {&t.entries, &t.model, &t.groups, &t.offsets};
  std::vector<uint8_t> good[LEXICON_FILES];
  for (int k = 0; k < LEXICON_FILES; ++k) {
    std::string why;
    // Every sound block must pass its view, so each refusal below comes from the one damaged
    // field.
    ASSERT_TRUE(LexiconCompile(LexiconFile(k), *text[k], &good[k], &why)) << k << why;
    ASSERT_NE(LexiconView(LexiconFile(k), good[k].data(), good[k].size(), &why), nullptr) << k << why;
  }
  // Byte offset of the loaded form, just past the block head.
  constexpr size_t kForm = sizeof(SycDataHead);
  // The offsets block's byte size, written later as a count. It claims far more values than the
  // block holds.
  const uint32_t entry_bytes = uint32_t(t.entries.size()), offsets = uint32_t(good[LEXICON_OFFSETS].size());
  const struct {
    const char* what;
    LexiconFile kind;
    size_t at;  // a 32-bit field set to value
    int64_t value;
    const char* why;
  } cases[] = {
      {"another file's magic", LEXICON_GROUPS, 3, 0x544e45, "not a LEXGRP block"},
      {"entry file longer", LEXICON_ENTRIES, kForm, entry_bytes + 8, "an entry file of"},
      {"entry file shorter", LEXICON_ENTRIES, kForm, entry_bytes > 8 ? entry_bytes - 8 : 0, "an entry file of"},
      {"model totals", LEXICON_MODEL, kForm, 5, "the first total is not 0"},
      {"more offsets", LEXICON_OFFSETS, kForm, offsets, "a table of offsets of"},
      {"group past the blocks", LEXICON_GROUPS, kForm + 4 * 3, 1 << 20, "key length 3"},
      {"negative count", LEXICON_GROUPS, kForm + 4 * (LEXICON_MAX_KEY + 1) + 4 * 2, -1, "key length 2"},
      {"fewer blocks", LEXICON_GROUPS, kForm + offsetof(LexiconGroups, blocks), 0, "are not among its 0 blocks"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = good[c.kind];
    const int32_t v = int32_t(c.value);
    // Each case writes one 32-bit value at byte at of a copy of the sound block. It then expects
    // the view to refuse the copy with the given words.
    std::memcpy(b.data() + c.at, &v, sizeof v);
    std::string why;
    EXPECT_EQ(LexiconView(c.kind, b.data(), b.size(), &why), nullptr) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

// The block fuzz target starts from sound blocks of each file (the first
// byte picks the file): its seeds pass their views.
TEST(LexiconBlocks, FuzzSeedsAreSoundBlocks) {
  // Seeds live in the source tree beside the fuzz target.
  const std::filesystem::path dir = std::filesystem::path(TALIVO_SOURCE_DIR) / "src/ling/fuzz/lexicon_blocks_fuzz";
  bool kinds[LEXICON_FILES] = {};
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1u) << e.path();
    // Copies the bytes after the kind byte into 64-bit words, so LexiconView reads an
    // 8-byte-aligned block.
    std::vector<uint64_t> room(bytes.size() / 8 + 1);
    std::memcpy(room.data(), bytes.data() + 1, bytes.size() - 1);
    // The first byte, modulo the number of files, picks the kind.
    const auto kind = LexiconFile(static_cast<uint8_t>(bytes[0]) % LEXICON_FILES);
    std::string why;
    EXPECT_NE(LexiconView(kind, reinterpret_cast<const uint8_t*>(room.data()), bytes.size() - 1, &why), nullptr)
        << e.path() << ": " << why;
    kinds[kind] = true;
  }
  // Every file kind must have at least one seed.
  for (bool k : kinds) EXPECT_TRUE(k);
}

}  // namespace
