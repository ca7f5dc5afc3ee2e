/*
 * Checks the resource loader end to end: how a line is split into key and value, first-match
 * lookup over joined words, the limits on line and key length, the fallback when the file is
 * absent, reuse of an already compiled record, the order in which the resource directory is
 * chosen, and SycDirectoryOf. Each test writes its file under the fixture's dir_ and checks both
 * the results and the text sent to the trace.
 */
#include "appl/resource.h"

#include "appl/appl_test_util.h"

namespace {

using ResourceTest = ApplTest;

// A key may be followed by ":" with spaces around it or by bare whitespace. The value keeps any
// later ":" ("/opt/voices/ : x") but loses trailing spaces, and a key standing alone gets the
// empty value.
TEST_F(ResourceTest, KeysAndValues) {
  std::string path = Write("rsrc.dsc",
                           "// resources\n"
                           "Syc.CanauxDsc   :   canaux16.dsc\n"
                           "Syc.CanauxDsc : second.dsc\n"
                           "Syc.VoxDsc voix16.dsc  \n"
                           "Syc.Synthe.DescDir : /opt/voices/ : x\n"
                           "Syc.Empty\n");
  ASSERT_TRUE(SycLoadResources(path.c_str()));
  EXPECT_STREQ(SycResource(nullptr, {"Syc", "CanauxDsc"}), "canaux16.dsc");  // first one wins
  // A single word that already holds the dots matches the same entry as the split words.
  EXPECT_STREQ(SycResource(nullptr, {"Syc.VoxDsc"}), "voix16.dsc");
  EXPECT_STREQ(SycResource(nullptr, {"Syc", "Synthe", "DescDir"}), "/opt/voices/ : x");
  EXPECT_STREQ(SycResource(nullptr, {"Syc", "Empty"}), "");
  EXPECT_EQ(SycResource(nullptr, {"Syc", "Missing"}), nullptr);
  // A prefix of a key matches nothing, because lookup compares the whole joined key.
  EXPECT_EQ(SycResource(nullptr, {"Syc"}), nullptr);
  const char* dir = nullptr;
  // With no words the header entry answers: the file's directory with its "/", which is also
  // written through dir.
  EXPECT_STREQ(SycResource(&dir, {}), (dir_ + "/").c_str());
  EXPECT_STREQ(dir, (dir_ + "/").c_str());
  EXPECT_STREQ(SycResourceDirectory(), (dir_ + "/").c_str());
  EXPECT_NE(Trace().find("Ressources in\t\t\t" + path + "\n"), std::string::npos);
}

// The entries are read in place: a list whose entry lies off its
// alignment is refused.
TEST_F(ResourceTest, AMisalignedEntryIsRefused) {
  const std::string path = Write("rsrc.dsc", "Syc.VoxDsc : voix16.dsc\nSyc.CanauxDsc : canaux16.dsc\n");
  ASSERT_TRUE(SycLoadResources(path.c_str()));
  // The compiled record for this path lives in the initialisation area; a second load of the same
  // path reads that record in place rather than the file.
  SycStadFile* rec = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, path.c_str(), {""});
  ASSERT_NE(rec, nullptr);
  Misalign(rec, sizeof(SycResourceEntry));
  // The disturbed list is refused, and the resources loaded before are no longer found either.
  EXPECT_FALSE(SycLoadResources(path.c_str()));
  EXPECT_NE(Trace().find("Impossible read of ressources file "), std::string::npos);
  EXPECT_EQ(SycResource(nullptr, {"Syc", "VoxDsc"}), nullptr);
}

TEST_F(ResourceTest, KeyOf319CharactersAndNoMore) {
  std::string half(150, 'k');
  // 150 + 1 + 150 = 301 characters, which fits within the 320-byte line.
  std::string path = Write("rsrc.dsc", half + "." + half + " : v\n");
  ASSERT_TRUE(SycLoadResources(path.c_str()));
  EXPECT_STREQ(SycResource(nullptr, {half.c_str(), half.c_str()}), "v");
  std::string a(159, 'a');
  // 159 + "." + 159 = 319 characters, exactly SYC_RESOURCE_KEY: the key is looked up, found
  // nowhere, and no warning is traced.
  EXPECT_EQ(SycResource(nullptr, {a.c_str(), a.c_str()}), nullptr);  // 319: looked up
  EXPECT_EQ(Trace().find("Ressource request"), std::string::npos);
  // 159 + "." + 160 = 320 characters, one over the limit: refused with an ATTENTION line.
  EXPECT_EQ(SycResource(nullptr, {a.c_str(), (a + "a").c_str()}), nullptr);  // 320: refused
  EXPECT_NE(Trace().find("\tATTENTION      \tRessource request for too much long properties list\n"),
            std::string::npos);
}

TEST_F(ResourceTest, MissingFileIsNoError) {
  EXPECT_TRUE(SycLoadResources((dir_ + "/none.dsc").c_str()));
  EXPECT_EQ(SycResource(nullptr, {"Syc", "CanauxDsc"}), nullptr);
  // With no file, the directory falls back to the default one, given with its final "/".
  EXPECT_STREQ(SycResourceDirectory(), "/usr/local/lib/synth/");
}

TEST_F(ResourceTest, OverLongLineFailsTheLoad) {
  // 400 characters exceed the 320-byte line, so the whole load fails even though the first line is
  // good.
  std::string path = Write("rsrc.dsc", "a : b\n" + std::string(400, 'x') + "\n");
  EXPECT_FALSE(SycLoadResources(path.c_str()));
  EXPECT_NE(Trace().find("\tPERTE DE CANAL \tImpossible read of ressources file " + path),
            std::string::npos);
}

TEST_F(ResourceTest, LoadedRecordIsReusedWithoutParsing) {
  std::string path = Write("rsrc.dsc", "Syc.A : one\n");
  ASSERT_TRUE(SycLoadResources(path.c_str()));
  // The file now says "two", but the record compiled for this path is reused, so "one" is still
  // returned.
  Write("rsrc.dsc", "Syc.A : two\n");
  ASSERT_TRUE(SycLoadResources(path.c_str()));
  EXPECT_STREQ(SycResource(nullptr, {"Syc", "A"}), "one");
}

TEST_F(ResourceTest, ImageDirectoryComesFirst) {
  std::string path = Write("rsrc.dsc", "Syc.A : one\n");
  // Set before the load, the image directory wins for SycResourceDirectory, while the header entry
  // still names the file's own directory.
  SycSetImageDirectory("/var/images");
  ASSERT_TRUE(SycLoadResources(path.c_str()));
  EXPECT_STREQ(SycResourceDirectory(), "/var/images/");
  EXPECT_STREQ(SycResource(nullptr, {}), (dir_ + "/").c_str());  // the header keeps the file's
  // Reset so that later tests see the file's directory again.
  SycSetImageDirectory(nullptr);
}

TEST(ResourceDirectory, DirectoryOf) {
  char buf[64];
  // A bare name gives "./"; a file at the root keeps the single "/".
  EXPECT_STREQ(SycDirectoryOf("rsrc.dsc", buf, sizeof buf), "./");
  EXPECT_STREQ(SycDirectoryOf("/a/b/rsrc.dsc", buf, sizeof buf), "/a/b/");
  EXPECT_STREQ(SycDirectoryOf("/rsrc.dsc", buf, sizeof buf), "/");
}

}  // namespace
