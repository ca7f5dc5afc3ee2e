/*
 * Tests the static-data file records. SycGetStad looks a name up in search directories and returns
 * one shared record per name, kind and area. SycLoadStad loads that record once and counts its
 * uses, and SycFreeStad unloads or closes it when the count gets back to zero. Each test starts
 * from reset static data and a fresh temporary directory, and checks the captured trace for the
 * message each step writes.
 */
#include <cstring>
#include <string>

#include "kernel/static_data.h"
#include "kernel/static_test_util.h"

namespace {

class StadRecords : public StaticFixture {
 protected:
  // Starts static data after the fixture's reset, so every test begins with an empty record list;
  // a failed start ends the test here.
  void SetUp() override {
    StaticFixture::SetUp();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  }
};

int unloads = 0;
// Unload callback for SycFreeStad: it counts its calls and gives the loaded text back to the EXEC
// area, where LoadText allocated it.
void CountUnload(void*, SycStadFile* rec) {
  ++unloads;
  SycStaticDataFree(SYC_AREA_EXEC, rec->data);
}

TEST_F(StadRecords, SameFileGivesSameRecordAndSuffixFindsIt) {
  // The file is only found through the second search directory, so the stored name must be the
  // full path of that hit.
  std::string full = Write("data/lex.txt", "abc");
  std::string data = dir_ + "/data";
  SycStadFile* r =
      SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "lex.txt", {"/nowhere", data.c_str()});
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, full.c_str());
  EXPECT_EQ(r->state, SYC_STAD_NOT_LOADED);
  EXPECT_EQ(r->uses, 0);
  EXPECT_EQ(SycStadArea(r), SYC_AREA_EXEC);
  EXPECT_EQ(SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "lex.txt", {data.c_str()}), r);
  // Not found on disk, the name is compared with the end of the stored names.
  EXPECT_EQ(SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "data/lex.txt", {"/nowhere"}), r);
  // Another kind, another area, or a name that only shares the end of a
  // component: other records.
  EXPECT_NE(SycGetStad(SYC_AREA_EXEC, SYC_STAD_TEXT, "data/lex.txt", {}), r);
  EXPECT_NE(SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, "data/lex.txt", {}), r);
  // The name ex.txt ends lex.txt but not at a slash, so it must not match; it is not on disk, so
  // it is stored as given, which the list check below relies on.
  EXPECT_NE(SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "ex.txt", {}), r);
  // The newest record heads the list.
  const SycStadFile* first = SycStadNext(SYC_AREA_EXEC, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "ex.txt");
}

TEST_F(StadRecords, LoadCountsUsesAndUnloadsAtZero) {
  Write("a.txt", "hello");
  TextLoader loader;
  SycStadFile* r = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "a.txt", {dir_.c_str()});
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(SycLoadStad(LoadText, &loader, r, nullptr), 1);
  EXPECT_EQ(r->state, SYC_STAD_LOADED);
  EXPECT_STREQ(SycStaticPtr<char>(SYC_AREA_EXEC, r->data), "hello");
  // The second load does not run the loader and only raises uses to 2.
  EXPECT_EQ(SycLoadStad(LoadText, &loader, r, nullptr), 1);
  EXPECT_EQ(loader.calls, 1);
  EXPECT_EQ(r->uses, 2);
  EXPECT_NE(Trace().find("\tChargement de\t\t" + dir_ + "/a.txt\n"), std::string::npos);
  unloads = 0;
  // The first free only drops uses to 1. The second reaches zero, calls CountUnload once and
  // resets data to 0, so a later load runs the loader again.
  SycFreeStad(true, CountUnload, SYC_AREA_EXEC, r, nullptr);
  EXPECT_EQ(r->state, SYC_STAD_LOADED);
  SycFreeStad(true, CountUnload, SYC_AREA_EXEC, r, nullptr);
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(r->state, SYC_STAD_NOT_LOADED);
  EXPECT_EQ(r->data, 0u);
  EXPECT_NE(Trace().find("\tDechargement de\t\t"), std::string::npos);
  EXPECT_EQ(SycLoadStad(LoadText, &loader, r, nullptr), 1);
  EXPECT_EQ(loader.calls, 2);
}

TEST_F(StadRecords, AFailedLoadIsDeniedAfterwards) {
  TextLoader loader;
  loader.fail = true;
  SycStadFile* r = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, "missing.txt", {dir_.c_str()});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SycLoadStad(LoadText, &loader, r, nullptr), 0);
  EXPECT_EQ(r->state, SYC_STAD_FAILED);
  EXPECT_NE(Trace().find("\tATTENTION      \tEchec du chargement de missing.txt\n"), std::string::npos);
  loader.fail = false;
  // A record that once failed stays FAILED; even a loader that would now succeed is not called.
  EXPECT_EQ(SycLoadStad(LoadText, &loader, r, nullptr), 0);
  EXPECT_EQ(loader.calls, 1);
  EXPECT_NE(Trace().find("\tATTENTION      \tAcces denie pour le chargement de missing.txt\n"),
            std::string::npos);
}

TEST_F(StadRecords, OpenFilesAreKeptByHandle) {
  std::string path = Write("bin.dat", "BINARY");
  SycStadFile* r = SycGetStad(SYC_AREA_EXEC, SYC_STAD_BINARY, "bin.dat", {dir_.c_str()});
  SycStadFile* t = SycGetStad(SYC_AREA_EXEC, SYC_STAD_TEXT, "bin.dat", {dir_.c_str()});
  ASSERT_TRUE(r && t);
  // With no loader, binary and text kinds are opened as files instead of loaded, and data holds a
  // small handle numbered in opening order.
  ASSERT_EQ(SycLoadStad(nullptr, nullptr, r, nullptr), 1);
  ASSERT_EQ(SycLoadStad(nullptr, nullptr, t, nullptr), 1);
  EXPECT_EQ(r->state, SYC_STAD_OPEN_BINARY);
  EXPECT_EQ(t->state, SYC_STAD_OPEN_TEXT);
  EXPECT_EQ(r->data, 1u);  // a small handle, not an address
  EXPECT_EQ(t->data, 2u);
  char buf[7] = {};
  ASSERT_NE(SycStadStream(r), nullptr);
  EXPECT_EQ(std::fread(buf, 1, 6, SycStadStream(r)), 6u);
  EXPECT_STREQ(buf, "BINARY");
  EXPECT_NE(Trace().find("\tOuverture de\t\t" + path + "\n"), std::string::npos);
  EXPECT_NE(Trace().find("\tOuverture(f) de\t\t" + path + "\n"), std::string::npos);
  SycFreeStad(true, nullptr, SYC_AREA_EXEC, r, nullptr);
  EXPECT_EQ(SycStadStream(r), nullptr);
  EXPECT_EQ(r->state, SYC_STAD_NOT_LOADED);
  EXPECT_NE(Trace().find("\tFermeture de\t\t" + path + "\n"), std::string::npos);
  // Releasing the area closes what is still open.
  SycStaticDataRelease(SYC_AREA_EXEC);
  EXPECT_EQ(Count("\tFermeture de\t\t"), 2u);

  SycStadFile* gone = SycGetStad(SYC_AREA_EXEC, SYC_STAD_BINARY, "gone.dat", {dir_.c_str()});
  EXPECT_EQ(SycLoadStad(nullptr, nullptr, gone, nullptr), 0);
  EXPECT_EQ(gone->state, SYC_STAD_FAILED);
}

TEST_F(StadRecords, TooLongNameIsRefused) {
  std::string name(257, 'n');
  // A name of 257 characters is still stored; one more is refused with a fatal error quoting the
  // whole name.
  EXPECT_NE(SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, name.c_str(), {}), nullptr);
  name += 'n';
  EXPECT_EQ(SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, name.c_str(), {}), nullptr);
  EXPECT_NE(Trace().find("\tERREUR FATALE  \tSycGetStad, fichier "), std::string::npos);
  EXPECT_NE(Trace().find(": \nnom de fichier trop long pour stockage en acces:\n(" + name + ")\n"),
            std::string::npos);
}

}  // namespace
