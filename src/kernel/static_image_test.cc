#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/static_test_util.h"

namespace {

// Loader: copies the text given as argument into the execution area.
int calls = 0;
int LoadString(void* arg, SycStadFile* rec, void*) {
  ++calls;
  const char* text = static_cast<const char*>(arg);
  if (!text) return 0;
  SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, std::strlen(text) + 1);
  if (!off) return 0;
  std::memcpy(SycStaticPtr<char>(SYC_AREA_EXEC, off), text, std::strlen(text) + 1);
  rec->data = off;
  return 1;
}

// The sample data: in area 0 a loaded record, one never loaded and one that
// failed; in area 1 a loaded record and a plain block.
SycOff BuildSample() {
  SycLoadStad(LoadString, const_cast<char*>("alpha"),
              SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "dict/alpha.txt", {}), nullptr);
  SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "dict/never.txt", {});
  SycLoadStad(LoadString, nullptr, SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "bad.txt", {}),
              nullptr);
  SycLoadStad(LoadString, const_cast<char*>("beta"),
              SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE_ASIS, "voix.dsc", {}), nullptr);
  SycOff block = SycStaticDataCalloc(SYC_AREA_INIT, 3, 4);
  SycStaticPtr<uint32_t>(SYC_AREA_INIT, block)[2] = 0xC0FFEE;
  return block;
}

// Every record of both areas: offset, name, kind, state, data, uses.
std::string Fingerprint() {
  std::ostringstream out;
  for (int area : {0, 1}) {
    for (const SycStadFile* r = SycStadNext(area, nullptr); r; r = SycStadNext(area, r)) {
      out << area << ":" << reinterpret_cast<const uint8_t*>(r) - SycStaticBase(area) << " "
          << r->name << " k" << r->kind << " s" << r->state << " d" << r->data << " u" << r->uses;
      if (r->state == SYC_STAD_LOADED) out << " =" << SycStaticPtr<char>(SYC_AREA_EXEC, r->data);
      out << "\n";
    }
  }
  return out.str();
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

bool MapsMention(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string text((std::istreambuf_iterator<char>(maps)), {});
  return text.find(path) != std::string::npos;
}

class StaticImage : public StaticFixture {
 protected:
  // Builds the sample in saving state with the default names and saves it.
  std::string SaveSample() {
    SycTraceSetName((dir_ + "/img").c_str());
    EXPECT_TRUE(SycStaticDataStart(nullptr, "", 0, 0));
    block_ = BuildSample();
    EXPECT_TRUE(SycStaticDataSave(nullptr));
    saved_ = Fingerprint();
    SycStaticDataReset();
    return dir_ + "/img.dat";
  }
  std::string saved_;
  SycOff block_ = 0;
};

TEST_F(StaticImage, SavedImageLayout) {
  std::string path = SaveSample();
  std::vector<uint8_t> b = ReadFile(path);
  ASSERT_GE(b.size(), 16u + 33u);
  uint32_t s0 = Get32(b, 0), s1 = Get32(b, 4);
  EXPECT_EQ(Get32(b, 8), 16u);
  EXPECT_EQ(Get32(b, 12), 16u + s0);
  EXPECT_EQ(b.size(), 16u + s0 + s1 + 33u);
  EXPECT_EQ(std::string(b.end() - 33, b.end()), "Signature ZEVA Sonotechnica #1995");
  EXPECT_NE(Get32(b, 16), 0u);  // list heads in the first word of each area
  EXPECT_NE(Get32(b, 16 + s0), 0u);
  EXPECT_NE(Trace().find("MESSAGE\tSauvegarde des donnees statiques dans\t" + path + "\n"),
            std::string::npos);
  EXPECT_NE(Trace().find("\tecriture des statiques d'execution     :\toffset=     16, size="),
            std::string::npos);
  EXPECT_NE(Trace().find("\tecriture des statiques d'initialisation:\toffset="), std::string::npos);
  EXPECT_NE(Trace().find("\tINTERVENTION   \tDonnees statiques dict/never.txt non chargees.\n"),
            std::string::npos);
  EXPECT_NE(Trace().find("\tINTERVENTION   \tLes donnees statiques bad.txt n'ont pas pu etre "
                         "chargees.\n"),
            std::string::npos);
}

TEST_F(StaticImage, MappedAgainGivesTheSameRecordsAtTheSameOffsets) {
  std::string path = SaveSample();
  ASSERT_TRUE(SycStaticDataStart("", nullptr, 0, 0));
  EXPECT_EQ(SycStaticDataState(), SYC_STATIC_MAPPED);
  EXPECT_EQ(Fingerprint(), saved_);
  EXPECT_EQ(std::string(SycStaticImagePath()), path);
  EXPECT_EQ(std::string(SycStaticImageDir()), dir_ + "/");

  calls = 0;
  SycStadFile* alpha = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "alpha.txt", {});
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(SycLoadStad(LoadString, const_cast<char*>("other"), alpha, nullptr), 1);
  EXPECT_EQ(calls, 0);  // nothing is parsed again
  EXPECT_STREQ(SycStaticPtr<char>(SYC_AREA_EXEC, alpha->data), "alpha");
  SycFreeStad(true, nullptr, SYC_AREA_EXEC, alpha, nullptr);  // image records stay
  EXPECT_EQ(Fingerprint(), saved_);

  // A record the image never loaded is copied into a record of our own.
  SycStadFile* never = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "/dict/never.txt", {});
  ASSERT_NE(never, nullptr);
  SycOff never_off = static_cast<SycOff>(reinterpret_cast<uint8_t*>(never) - SycStaticBase(0));
  std::vector<uint8_t> b = ReadFile(path);
  EXPECT_GE(never_off, Get32(b, 0));
  EXPECT_STREQ(never->name, "dict/never.txt");
  EXPECT_EQ(SycLoadStad(LoadString, const_cast<char*>("late"), never, nullptr), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(SycStaticValid(SYC_AREA_EXEC, never->data, 5));
  EXPECT_EQ(SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "dict/never.txt", {}), never);

  SycStadFile* bad = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "bad.txt", {});
  EXPECT_EQ(SycLoadStad(LoadString, const_cast<char*>("x"), bad, nullptr), 0);
  EXPECT_NE(Trace().find("Acces denie pour le chargement de bad.txt\n"), std::string::npos);

  // The init area's block is where it was, and new blocks are reached from
  // the same base.
  ASSERT_TRUE(SycStaticValid(SYC_AREA_INIT, block_, 12));
  EXPECT_EQ(SycStaticPtr<uint32_t>(SYC_AREA_INIT, block_)[2], 0xC0FFEEu);
  SycOff fresh = SycStaticDataCalloc(SYC_AREA_INIT, 1, 64);
  EXPECT_GE(fresh, Get32(b, 4));
  EXPECT_TRUE(SycStaticValid(SYC_AREA_INIT, fresh, 64));

  SycStaticDataRelease(SYC_AREA_INIT);
  SycStaticDataRelease(SYC_AREA_EXEC);
  EXPECT_FALSE(MapsMention(path));
}

TEST_F(StaticImage, MappedInANewProcessWithoutParsing) {
  std::string path = SaveSample();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    SycStaticDataReset();
    calls = 0;
    std::string out;
    if (SycStaticDataStart(path.c_str(), nullptr, 0, 0)) {
      SycLoadStad(LoadString, nullptr,
                  SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "dict/alpha.txt", {}), nullptr);
      SycLoadStad(LoadString, nullptr, SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE_ASIS, "voix.dsc", {}),
                  nullptr);
      out = "calls=" + std::to_string(calls) + "\n" + Fingerprint();
    }
    ssize_t w = write(fds[1], out.data(), out.size());
    _exit(w == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, "calls=0\n" + saved_);
}

TEST_F(StaticImage, DamagedImagesAreRefused) {
  std::string path = SaveSample();
  const std::vector<uint8_t> good = ReadFile(path);
  uint32_t s0 = Get32(good, 0);
  uint32_t head0 = Get32(good, 16);
  size_t rec = 16 + head0;  // the newest record of area 0 in the file
  struct Case {
    const char* what;
    void (*mutate)(std::vector<uint8_t>&, uint32_t s0, size_t rec);
    const char* why;
  } cases[] = {
      {"flipped signature", [](auto& b, uint32_t, size_t) { b.back() ^= 1; }, "no signature"},
      {"truncated", [](auto& b, uint32_t, size_t) { b.pop_back(); }, "no signature"},
      {"header only", [](auto& b, uint32_t, size_t) { b.resize(20); }, "file too short"},
      {"area past the end", [](auto& b, uint32_t, size_t) { Put32(b, 0, 0x7fffffff); },
       "area past the end of the file, area (0)"},
      {"area 1 past the end", [](auto& b, uint32_t s, size_t) { Put32(b, 4, Get32(b, 4) + 4); },
       "area past the end of the file, area (1)"},
      {"misplaced area", [](auto& b, uint32_t, size_t) { Put32(b, 12, 18); }, "misplaced area (1)"},
      {"head outside", [](auto& b, uint32_t s, size_t) { Put32(b, 16, s); },
       "record outside area 0, offset"},
      {"next outside", [](auto& b, uint32_t s, size_t r) { Put32(b, r + 276, s - 8); },
       "record outside area 0, offset"},
      {"next unaligned", [](auto& b, uint32_t, size_t r) { Put32(b, r + 276, 6); },
       "record outside area 0, offset (6)"},
      {"cycle", [](auto& b, uint32_t, size_t r) { Put32(b, r + 276, static_cast<uint32_t>(r - 16)); },
       "cycle in the records"},
      {"name not terminated", [](auto& b, uint32_t, size_t r) { std::memset(&b[r], 'x', 260); },
       "record name not terminated"},
      {"unknown kind", [](auto& b, uint32_t, size_t r) { Put32(b, r + 260, 4); },
       "record of unknown kind"},
      {"unknown state", [](auto& b, uint32_t, size_t r) { Put32(b, r + 264, 0xffffffff); },
       "record in unknown state"},
      {"area 1 head outside",
       [](auto& b, uint32_t s, size_t) { Put32(b, 16 + s, Get32(b, 4)); },
       "record outside area 1"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.mutate(bad, s0, rec);
    std::string file = dir_ + "/bad.dat";
    WriteFile(file, bad);
    EXPECT_FALSE(SycStaticDataStart(file.c_str(), nullptr, 0, 0)) << c.what;
    EXPECT_EQ(SycStaticDataState(), SYC_STATIC_OFF) << c.what;
    EXPECT_FALSE(MapsMention(file)) << c.what;
    EXPECT_NE(Trace().find(std::string("\tERREUR FATALE  \tDamaged static data file ") + file + ": " +
                           c.why),
              std::string::npos)
        << c.what;
    SycStaticDataReset();
  }
  // The good image still maps.
  EXPECT_TRUE(SycStaticDataStart(path.c_str(), nullptr, 0, 0));
}

TEST_F(StaticImage, StartAndSaveFailures) {
  EXPECT_FALSE(SycStaticDataStart("nope.dat", nullptr, 0, 0));
  EXPECT_NE(Trace().find("\tERREUR FATALE  \tImpossible to find static data file  nope.dat\n"),
            std::string::npos);
  ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  EXPECT_FALSE(SycStaticDataSave("x.dat"));
  EXPECT_NE(Trace().find("\tINTERVENTION   \tErreur interne, sauvegarde de base de "
                         "donneesdemandee, mais non preparee, fichier "),
            std::string::npos);
  SycStaticDataReset();
  ASSERT_TRUE(SycStaticDataStart(nullptr, "x.dat", 0, 0));
  std::string unwritable = dir_ + "/no/such/dir/x.dat";
  EXPECT_FALSE(SycStaticDataSave(unwritable.c_str()));
  EXPECT_NE(Trace().find("Impossible d'ouvrir en ecriture le fichier de donnees statiques " +
                         unwritable + "\n"),
            std::string::npos);
}

TEST_F(StaticImage, ImageMemoryIsReadOnly) {
  std::string path = SaveSample();
  ASSERT_TRUE(SycStaticDataStart(path.c_str(), nullptr, 0, 0));
  auto* rec = const_cast<SycStadFile*>(SycStadNext(SYC_AREA_EXEC, nullptr));
  ASSERT_NE(rec, nullptr);
  EXPECT_DEATH(rec->uses = 7, "");
}

// An open file is closed at saving; the mapped image holds it as never
// loaded, and it is opened again through a record of our own.
TEST_F(StaticImage, OpenFilesAreClosedAtSavingAndOpenedAgain) {
  std::string bin = Write("open.bin", "BYTES");
  std::string image = dir_ + "/open.dat";
  ASSERT_TRUE(SycStaticDataStart(nullptr, image.c_str(), 0, 0));
  SycStadFile* r = SycGetStad(SYC_AREA_EXEC, SYC_STAD_BINARY, "open.bin", {dir_.c_str()});
  ASSERT_EQ(SycLoadStad(nullptr, nullptr, r, nullptr), 1);
  ASSERT_TRUE(SycStaticDataSave(nullptr));
  EXPECT_NE(Trace().find("Fermeture du fichier " + bin + "\n"), std::string::npos);
  EXPECT_EQ(SycStadStream(r), nullptr);
  SycStaticDataReset();

  ASSERT_TRUE(SycStaticDataStart(image.c_str(), nullptr, 0, 0));
  const SycStadFile* in_image = SycStadNext(SYC_AREA_EXEC, nullptr);
  ASSERT_NE(in_image, nullptr);
  EXPECT_EQ(in_image->state, SYC_STAD_NOT_LOADED);
  SycStadFile* mine = SycGetStad(SYC_AREA_EXEC, SYC_STAD_BINARY, "open.bin", {dir_.c_str()});
  ASSERT_NE(mine, in_image);
  ASSERT_EQ(SycLoadStad(nullptr, nullptr, mine, nullptr), 1);
  char buf[6] = {};
  ASSERT_NE(SycStadStream(mine), nullptr);
  EXPECT_EQ(std::fread(buf, 1, 5, SycStadStream(mine)), 5u);
  EXPECT_STREQ(buf, "BYTES");
}

// The stamp: an image is mapped only by the build that saved it and while
// the data files it was made from are unchanged (or gone: it holds them).
TEST_F(StaticImage, StampRefusesAnotherBuildAndChangedFiles) {
  const std::string data = Write("data.txt", "one");
  const std::string image = dir_ + "/stamped.dat";
  SycSetBuildId("build-a");
  ASSERT_TRUE(SycStaticDataStart(nullptr, image.c_str(), 0, 0));
  SycStadFile* r = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, data.c_str(), {});
  ASSERT_EQ(SycLoadStad(LoadString, const_cast<char*>("one"), r, nullptr), 1);
  SycStaticSetDescriptionFiles("/d/canaux16.dsc", "/d/voix16.dsc");
  ASSERT_TRUE(SycStaticDataSave(nullptr));
  SycStaticDataReset();
  // The description files are read back from the stamp without mapping; a
  // cut image or another file has none.
  std::string channel, voice;
  ASSERT_TRUE(SycImageDescriptionFiles(image.c_str(), &channel, &voice));
  EXPECT_EQ(channel, "/d/canaux16.dsc");
  EXPECT_EQ(voice, "/d/voix16.dsc");
  std::vector<uint8_t> bytes = ReadFile(image);
  bytes.resize(bytes.size() - 100);
  WriteFile(dir_ + "/cut.dat", bytes);
  for (const std::string& other : {dir_ + "/cut.dat", data, dir_ + "/none.dat"})
    EXPECT_FALSE(SycImageDescriptionFiles(other.c_str(), &channel, &voice)) << other;
  const struct {
    const char* what;
    const char* build;
    const char* contents;  // written to the data file first; null: file removed
    const char* refusal;   // null: mapped
  } cases[] = {
      {"same build and files", "build-a", "one", nullptr},
      {"another build", "build-b", "one", "was made by another build (build-a, this one build-b)"},
      {"file changed", "build-a", "two", "was made from other data files"},
      {"file gone", "build-a", nullptr, nullptr},
  };
  struct stat st;
  ASSERT_EQ(stat(data.c_str(), &st), 0);
  for (const auto& c : cases) {
    if (c.contents) {
      std::ofstream(data) << c.contents;
      if (std::string(c.contents) == "one") {  // the file as saved, time included
        timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
      }
    } else {
      std::remove(data.c_str());
    }
    SycSetBuildId(c.build);
    const bool mapped = SycStaticDataStart(image.c_str(), nullptr, 0, 0);
    EXPECT_EQ(mapped, c.refusal == nullptr) << c.what;
    if (c.refusal) {
      EXPECT_NE(std::string(SycStaticImageRefusal()).find(c.refusal), std::string::npos)
          << c.what << ": " << SycStaticImageRefusal();
    } else {
      EXPECT_STREQ(SycStaticImageRefusal(), "") << c.what;
      EXPECT_STREQ(SycStaticChannelFile(), "/d/canaux16.dsc") << c.what;
      EXPECT_STREQ(SycStaticVoiceFile(), "/d/voix16.dsc") << c.what;
    }
    SycStaticDataReset();
  }
  SycSetBuildId("");
}

// The fuzz target's seed is this sample image. TALIVO_UPDATE_SEEDS=1 writes it.
TEST_F(StaticImage, FuzzSeedIsTheSampleImage) {
  std::string path = SaveSample();
  std::string seed = std::string(TALIVO_SOURCE_DIR) + "/src/kernel/fuzz/static_image_fuzz/sample.dat";
  if (getenv("TALIVO_UPDATE_SEEDS")) WriteFile(seed, ReadFile(path));
  EXPECT_EQ(ReadFile(seed), ReadFile(path));
}

}  // namespace

// A compiled data file is taken from the disk, or from a mapped image that
// holds it loaded when the disk no longer has it; never from nowhere.
TEST_F(StaticImage, CompiledRecordFromDiskOrFromTheImage) {
  const std::string lex = Write("lex.txt", "abc");
  Write("late.txt", "def");
  const char* dirs = dir_.c_str();
  SycTraceSetName((dir_ + "/img").c_str());
  ASSERT_TRUE(SycStaticDataStart(nullptr, "", 0, 0));
  EXPECT_EQ(SycGetStadCompiled(SYC_AREA_EXEC, "absent.txt", {dirs}), nullptr);
  SycStadFile* rec = SycGetStadCompiled(SYC_AREA_EXEC, "lex.txt", {dirs});
  ASSERT_NE(rec, nullptr);
  EXPECT_STREQ(rec->name, lex.c_str());
  ASSERT_EQ(SycLoadStad(LoadString, const_cast<char*>("lex"), rec, nullptr), 1);
  ASSERT_NE(SycGetStadCompiled(SYC_AREA_EXEC, "late.txt", {dirs}), nullptr);  // never loaded
  ASSERT_TRUE(SycStaticDataSave(nullptr));
  SycStaticDataReset();
  std::filesystem::remove(lex);
  std::filesystem::remove(dir_ + "/late.txt");

  ASSERT_TRUE(SycStaticDataStart("", nullptr, 0, 0));
  rec = SycGetStadCompiled(SYC_AREA_EXEC, "lex.txt", {dirs});
  ASSERT_NE(rec, nullptr);
  EXPECT_STREQ(SycStaticPtr<char>(SYC_AREA_EXEC, rec->data), "lex");
  EXPECT_EQ(SycGetStadCompiled(SYC_AREA_EXEC, "late.txt", {dirs}), nullptr);
  EXPECT_EQ(SycGetStadCompiled(SYC_AREA_EXEC, "absent.txt", {dirs}), nullptr);
}

// An image moved with its data directory (an installed tree moved to another
// place) serves and checks the files of its new directory: the files left
// at the old place, changed or not, play no part.
TEST_F(StaticImage, MovedWithItsDirectoryServesAndChecksTheNewOne) {
  const std::string old_dir = dir_ + "/old", new_dir = dir_ + "/new";
  Write("old/canaux16.dsc", "chain");
  Write("old/lex.txt", "abc");
  SycSetBuildId("build-a");
  ASSERT_TRUE(SycStaticDataStart(nullptr, (old_dir + "/img.dat").c_str(), 0, 0));
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "lex.txt", {old_dir.c_str()});
  ASSERT_NE(rec, nullptr);
  ASSERT_STREQ(rec->name, (old_dir + "/lex.txt").c_str());
  ASSERT_EQ(SycLoadStad(LoadString, const_cast<char*>("abc"), rec, nullptr), 1);
  SycStadFile* chain = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, "canaux16.dsc", {old_dir.c_str()});
  ASSERT_EQ(SycLoadStad(LoadString, const_cast<char*>("chain"), chain, nullptr), 1);
  SycStaticSetDescriptionFiles(chain->name, (old_dir + "/voix16.dsc").c_str());
  ASSERT_TRUE(SycStaticDataSave(nullptr));
  SycStaticDataReset();
  ASSERT_EQ(rename(old_dir.c_str(), new_dir.c_str()), 0);  // times kept, as mv and cp -a do
  Write("old/lex.txt", "a file of the same name, changed, at the old place");

  // Read without mapping, the stamp names the files of the new directory.
  std::string channel, voice;
  ASSERT_TRUE(SycImageDescriptionFiles((new_dir + "/img.dat").c_str(), &channel, &voice));
  EXPECT_EQ(channel, new_dir + "/canaux16.dsc");
  EXPECT_EQ(voice, new_dir + "/voix16.dsc");
  ASSERT_TRUE(SycStaticDataStart((new_dir + "/img.dat").c_str(), nullptr, 0, 0)) << SycStaticImageRefusal();
  EXPECT_STREQ(SycStaticChannelFile(), (new_dir + "/canaux16.dsc").c_str());
  EXPECT_EQ(SycImageRelocated((old_dir + "/lex.txt").c_str()), new_dir + "/lex.txt");
  EXPECT_EQ(SycImageRelocated("/elsewhere/x.txt"), "/elsewhere/x.txt");
  // The file found in the new directory is the image's record, loaded.
  rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "lex.txt", {new_dir.c_str()});
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->state, SYC_STAD_LOADED);
  EXPECT_STREQ(SycStaticPtr<char>(SYC_AREA_EXEC, rec->data), "abc");
  // So is a name taken as it is from a record of the image (the old path).
  EXPECT_EQ(SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, (old_dir + "/lex.txt").c_str(), {}), rec);
  EXPECT_EQ(SycGetStadCompiled(SYC_AREA_EXEC, (old_dir + "/lex.txt").c_str(), {}), rec);
  EXPECT_EQ(SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "lex.txt", {old_dir.c_str()}), rec);
  EXPECT_EQ(SycFindFile("lex.txt", {old_dir.c_str()}), new_dir + "/lex.txt");
  SycStaticDataReset();

  // A channel file beside it that is not the one it was made with (a copy
  // with another time) means the image alone was copied there: the files
  // of the directory it was made in are the ones it checks.
  const std::string copied = dir_ + "/copied";
  std::filesystem::create_directories(copied);
  std::filesystem::copy_file(new_dir + "/img.dat", copied + "/img.dat");
  Write("copied/canaux16.dsc", "chain");
  ASSERT_TRUE(SycImageDescriptionFiles((copied + "/img.dat").c_str(), &channel, &voice));
  EXPECT_EQ(channel, old_dir + "/canaux16.dsc");
  EXPECT_FALSE(SycStaticDataStart((copied + "/img.dat").c_str(), nullptr, 0, 0));
  EXPECT_NE(std::string(SycStaticImageRefusal()).find(old_dir + "/lex.txt has changed"), std::string::npos)
      << SycStaticImageRefusal();
  SycStaticDataReset();

  // A changed file of the new directory is what refuses the image.
  { std::ofstream(new_dir + "/lex.txt") << "changed"; }
  EXPECT_FALSE(SycStaticDataStart((new_dir + "/img.dat").c_str(), nullptr, 0, 0));
  EXPECT_NE(std::string(SycStaticImageRefusal()).find(new_dir + "/lex.txt has changed"), std::string::npos)
      << SycStaticImageRefusal();
  SycStaticDataReset();
  SycSetBuildId("");
}
