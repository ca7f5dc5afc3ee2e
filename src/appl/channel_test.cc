/*
 * Checks SycLoadChannelDesc on description texts written to a file and loaded against a 15-entry
 * module table and four voices. Each test loads through Load, which by default restarts static
 * data so that the file is read again, and then reads the three sets' task lists, scheduling,
 * external lines and voice marks from the returned record. Refused texts must return null and
 * leave a fatal message in the trace. The fixture rebuilds the module table before each test,
 * because a load rewrites its names and methods, and frees the module versions after each test,
 * which gives the table's names back.
 */
#include "appl/channel.h"

#include <array>

#include "appl/appl_test_util.h"
#include "kernel/plain.h"

namespace {

// Stub module functions. They are compared by address only: load and release show whether a module
// kept its entries, and OwnOpen shows that a method a module already has is not replaced by a
// plain one.
int ModLoad(const int*, int, char**, void*) { return 1; }
void Release(int) {}
void* OwnOpen(const char*) { return nullptr; }

// The module table of the engine, with the name texts it is compiled with.
constexpr const char* kNames[] = {
    "wininput", "predoc", "ini", "abrev", "except",
    "appr\t1.0.5 26/11/96 (apparieur psolav1)", "rgl 1.0.3 16/04/97 (regulateur psolav1)",
    "tds 1.0.3 24/02/97 (trait. psola - psolav1)", "waveout",
    "enlp   2.0     21/04/98 (parser - english)", "epro\t2.0\t21/04/98 (prosody - english)",
    "etag   2.0     21/04/98 (tagger - english)", "exsc\t2.0     21/04/98 (transcriber - english)",
    "etkz   1.0     02/02/99 pre-processing - english us)", "null"};
constexpr int kCount = 15;
// Indices into kNames; NUL is the entry named "null" at position 14.
enum { WININPUT = 0, PREDOC = 1, APPR = 5, TDS = 7, WAVEOUT = 8, NUL = 14 };

class ChannelTest : public ApplTest {
 protected:
  // The table is rebuilt for every test, because each load cuts the names down to their first word
  // and fills in methods.
  void SetUp() override {
    ApplTest::SetUp();
    for (int i = 0; i < kCount; ++i) {
      modules_[i] = SycModule{};
      modules_[i].name = kNames[i];
      // The null module gets no load or release.
      if (i != NUL) {
        modules_[i].load = ModLoad;
        modules_[i].release = Release;
      }
    }
    // Only tds gets a method of its own, so the tests can tell which methods the loader filled in.
    modules_[TDS].methods.open_input = OwnOpen;
    // Every Vox vector holds one mark per voice, in this order: kal, ann, bob, eve.
    SycVoiceNamesSet({"kal", "ann", "bob", "eve"});
  }
  void TearDown() override {
    SycModuleVersionsFree();
    ApplTest::TearDown();
  }
  // Loads the text as the description file, in static data started anew
  // unless told otherwise (a loaded file is otherwise not read again).
  const SycChannelDesc* Load(const std::string& text, const char* process = nullptr,
                             bool fresh = true) {
    // Without the reset, a file that was loaded before comes back as its old record and is not
    // read again (see LoadedRecordIsReused).
    if (fresh) {
      SycStaticDataReset();
      EXPECT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    }
    std::string path = Write("canaux.dsc", text);
    return SycLoadChannelDesc(process, path.c_str(), modules_.data(), kCount);
  }
  // Copies the task indices of the single channel in the given set.
  static std::vector<int> Tasks(const SycChannelDesc* d, int set) {
    const SycChannelSpec& c = d->sets[set].channel;
    return std::vector<int>(c.tasks, c.tasks + c.task_count);
  }
  static std::vector<int> Vox(const SycChannelDesc* d, int set) {
    return std::vector<int>(d->sets[set].channel.vox, d->sets[set].channel.vox + 4);
  }
  std::array<SycModule, kCount> modules_;
};

TEST_F(ChannelTest, TwoTasksInTheSynchronousSet) {
  // The backslash carries the mdl line on to the next one, so both modules land in one task list;
  // a file holding only mdl lines defines the synchronous set alone.
  const SycChannelDesc* d = Load("// canal\nmdl wininput \\\n  predoc\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Tasks(d, SYC_SET_SYN), (std::vector<int>{WININPUT, PREDOC}));
  // A set the file does not define gets the null module as its only task.
  EXPECT_EQ(Tasks(d, SYC_SET_IN), (std::vector<int>{NUL}));
  EXPECT_EQ(d->sets[SYC_SET_IN].scheduling, SYC_SCHED_EXTERN);
  EXPECT_EQ(d->sets[SYC_SET_SYN].scheduling, SYC_SCHED_STANDARD);
  EXPECT_EQ(d->sets[SYC_SET_OUT].scheduling, SYC_SCHED_PASSED);
  EXPECT_TRUE(d->sets[SYC_SET_SYN].defined);
  EXPECT_FALSE(d->sets[SYC_SET_IN].defined);
  // Default lines: "-" for the input and output sets, which becomes empty.
  EXPECT_STREQ(SycChannelText(d->sets[SYC_SET_IN].channel.line_name), "");
  // A handle of 0 stands for no line at all, while the default "-" of the input set yields a real
  // handle to an empty text.
  EXPECT_NE(d->sets[SYC_SET_IN].channel.line_name, 0u);
  EXPECT_EQ(d->sets[SYC_SET_SYN].channel.line_name, 0u);
  EXPECT_EQ(d->sets[SYC_SET_SYN].channel.line_method, SYC_LINE_BUFFER);
  // Without a vox line, the first voice is marked 1 and every other voice 3, which the listing
  // shows as "kal ; ann bob eve".
  EXPECT_EQ(Vox(d, SYC_SET_SYN), (std::vector<int>{1, 3, 3, 3}));
}

TEST_F(ChannelTest, ModuleTableIsCompleted) {
  // The loader cuts each name at its first blank or tab and splits what follows into a version and
  // a remainder. For example, "etkz   1.0     02/02/99 ..." gives the name "etkz" and the rest
  // "02/02/99 ...", with the runs of blanks skipped; a bare name like "wininput" gets an empty
  // version.
  ASSERT_NE(Load("mdl wininput predoc appr tds\n"), nullptr);
  EXPECT_STREQ(modules_[APPR].name, "appr");
  EXPECT_STREQ(SycModuleVersionOf(APPR)->version, "1.0.5");
  EXPECT_STREQ(SycModuleVersionOf(APPR)->rest, "26/11/96 (apparieur psolav1)");
  EXPECT_STREQ(modules_[13].name, "etkz");
  EXPECT_STREQ(SycModuleVersionOf(13)->rest, "02/02/99 pre-processing - english us)");
  EXPECT_STREQ(SycModuleVersionOf(WININPUT)->version, "");
  // Used modules keep their entries and get the plain methods where empty.
  EXPECT_NE(modules_[APPR].load, nullptr);
  // A used module's empty methods are filled from kSycPlainMethods; tds keeps its own open_input
  // but gets the plain write_item.
  EXPECT_EQ(modules_[APPR].methods.read_item, kSycPlainMethods.read_item);
  EXPECT_EQ(modules_[TDS].methods.open_input, OwnOpen);
  EXPECT_EQ(modules_[TDS].methods.write_item, kSycPlainMethods.write_item);
  EXPECT_EQ(modules_[NUL].methods.read_item, kSycPlainMethods.read_item);
  // Unused ones lose load and release.
  EXPECT_EQ(modules_[WAVEOUT].load, nullptr);
  EXPECT_EQ(modules_[WAVEOUT].release, nullptr);
  EXPECT_EQ(modules_[WAVEOUT].methods.read_item, nullptr);
  SycModuleVersionsFree();
  EXPECT_STREQ(modules_[APPR].name, kNames[APPR]);  // the table's own text is given back
}

// Each case reads the set's header word and its optional value: a number is a period in ms,
// standard or polled gives the standard code, externe or no gives the extern code, passed gives
// the passed code, and no value gives standard. The IN, INPUT and IN_SET spellings all name the
// same set. The last two cases show that the synchronous set is standard when the input set is
// periodic and passed when it is standard.
TEST_F(ChannelTest, SetsAndScheduling) {
  struct Case {
    const char* text;
    int set;
    int scheduling;
  } cases[] = {
      {"IN 1000\nmdl wininput\n", SYC_SET_IN, 1000},
      {"IN 50\nmdl wininput\n", SYC_SET_IN, 50},
      {"INPUT standard\nmdl wininput\n", SYC_SET_IN, SYC_SCHED_STANDARD},
      {"IN_SET polled\nmdl wininput\n", SYC_SET_IN, SYC_SCHED_STANDARD},
      {"IN externe\nmdl wininput\n", SYC_SET_IN, SYC_SCHED_EXTERN},
      {"OUT_SET passed\nmdl waveout\n", SYC_SET_OUT, SYC_SCHED_PASSED},
      {"OUT no\nmdl waveout\n", SYC_SET_OUT, SYC_SCHED_EXTERN},
      {"IN\nmdl wininput\n", SYC_SET_IN, SYC_SCHED_STANDARD},  // null first task no more
      {"IN 200\nSYN\nmdl predoc\n", SYC_SET_SYN, SYC_SCHED_STANDARD},  // periodic input
      {"IN\nmdl wininput\nSYN\nmdl predoc\n", SYC_SET_SYN, SYC_SCHED_PASSED},
  };
  for (const Case& c : cases) {
    const SycChannelDesc* d = Load(c.text);
    ASSERT_NE(d, nullptr) << c.text;
    EXPECT_EQ(d->sets[c.set].scheduling, c.scheduling) << c.text;
  }
}

TEST_F(ChannelTest, ExternalLines) {
  // An i/o line gives the set its line method and name; "stdin" selects the SYC method with an
  // empty name.
  const SycChannelDesc* d =
      Load("IN\nmdl wininput\ni/o stdin\nOUT\nmdl waveout\ni/o plain essai.txt\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->sets[SYC_SET_OUT].channel.line_method, SYC_LINE_PLAIN);
  EXPECT_STREQ(SycChannelText(d->sets[SYC_SET_OUT].channel.line_name), "essai.txt");
  EXPECT_EQ(d->sets[SYC_SET_IN].channel.line_method, SYC_LINE_SYC);
  EXPECT_STREQ(SycChannelText(d->sets[SYC_SET_IN].channel.line_name), "");

  struct Case {
    const char* io;
    int method;
    const char* name;
  } cases[] = {{"i/o stdout", SYC_LINE_SYC, ""},
               {"i/o SYC_NBLK out.items", SYC_LINE_SYC_NBLK, "out.items"},
               {"i/o Null", SYC_LINE_NULL, ""},  // no name: the standard one
               {"i/o plain -", SYC_LINE_PLAIN, ""},
               {"i/o syc x y", SYC_LINE_SYC, "x"}};
  // Each i/o variant gets a fresh load: "stdout" acts like "stdin", "-" gives an empty name, and
  // words after the name are ignored ("syc x y" gives the name x).
  for (const Case& c : cases) {
    d = Load(std::string("OUT\nmdl waveout\n") + c.io + "\n");
    ASSERT_NE(d, nullptr) << c.io;
    EXPECT_EQ(d->sets[SYC_SET_OUT].channel.line_method, c.method) << c.io;
    EXPECT_STREQ(SycChannelText(d->sets[SYC_SET_OUT].channel.line_name), c.name) << c.io;
  }
  // A 128-character line name is kept whole, but the load traces an intervention about its length.
  std::string longname(128, 'n');
  d = Load("OUT\ni/o " + longname + "\n");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(SycChannelText(d->sets[SYC_SET_OUT].channel.line_name), longname.c_str());
  EXPECT_NE(Trace().find("\tINTERVENTION   \tNom de ligne externe tres long dans "),
            std::string::npos);
  EXPECT_NE(Trace().find("\tDanger uniquement pour fonction interactive\n"), std::string::npos);
}

TEST_F(ChannelTest, VoiceMarks) {
  struct Case {
    const char* vox;
    // Reading of the cases: the first name in a group gets 1, each further name 2, and each name
    // after ";" gets 3. "all" or "toutes" gives 2 to every voice not named, the default voice
    // included, and "+" after ";" gives 3 to the rest.
    std::vector<int> marks;  // of kal, ann, bob, eve
  } cases[] = {
      {"vox all", {1, 2, 2, 2}},
      {"vox ann ; bob", {0, 1, 3, 0}},
      {"vox ann, bob", {0, 1, 2, 0}},
      {"vox ann ; +", {3, 1, 3, 3}},
      {"vox ; bob", {0, 0, 3, 0}},
      {"vox", {1, 0, 0, 0}},
      {"vox nobody bob", {1, 0, 2, 0}},  // unknown first: the default voice instead
      {"vox bob nobody", {0, 0, 1, 0}},  // unknown later: skipped
      {"vox bob toutes", {2, 2, 1, 2}},  // after a name the others get 2, the default too
  };
  for (const Case& c : cases) {
    const SycChannelDesc* d = Load(std::string("mdl predoc\n") + c.vox + "\n");
    ASSERT_NE(d, nullptr) << c.vox;
    EXPECT_EQ(Vox(d, SYC_SET_SYN), c.marks) << c.vox;
  }
  // Unknown voice names are only warned about; the load still succeeds.
  EXPECT_NE(Trace().find("\tATTENTION      \tUnknown voice in "), std::string::npos);
}

TEST_F(ChannelTest, ModuleMarksAreTheSmallestOverSets) {
  const SycChannelDesc* d =
      Load("IN\nmdl wininput predoc\nvox ann ; bob\nSYN\nmdl predoc tds\nvox bob kal\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::vector<int>(d->module_vox[PREDOC], d->module_vox[PREDOC] + 4),
            (std::vector<int>{2, 1, 1, 0}));
  EXPECT_EQ(std::vector<int>(d->module_vox[WININPUT], d->module_vox[WININPUT] + 4),
            (std::vector<int>{0, 1, 3, 0}));
  // tds is used because the synchronous set names it, while waveout is named by no set.
  EXPECT_EQ(d->module_used[TDS], 1);
  EXPECT_EQ(d->module_used[WAVEOUT], 0);
}

TEST_F(ChannelTest, ProcessSections) {
  const char* text =
      "PROCESS one\nmdl predoc\nPROCESS two\nmdl tds\nprm /x 1 # note\nPROCESS three\nmdl appr\n";
  const SycChannelDesc* d = Load(text, "two");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Tasks(d, SYC_SET_SYN), (std::vector<int>{TDS}));
  EXPECT_STREQ(SycChannelText(d->sets[SYC_SET_SYN].channel.params), "/x 1 # note");
  d = Load(text);  // without a process: the first section
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Tasks(d, SYC_SET_SYN), (std::vector<int>{PREDOC}));
  // A process the file does not declare is refused, with a fatal message naming it.
  EXPECT_EQ(Load(text, "four"), nullptr);
  EXPECT_NE(Trace().find("\tERREUR FATALE  \t Undeclared process four in "), std::string::npos);
}

// The description is read in place: one that lies off its alignment is
// refused.
TEST_F(ChannelTest, AMisalignedDescriptionIsRefused) {
  ASSERT_NE(Load("mdl wininput predoc\n"), nullptr);
  // SycLoadChannelDesc is then called directly rather than through Load, which would reset static
  // data and throw away the shifted record.
  const std::string path = dir_ + "/canaux.dsc";
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, path.c_str(), {""});
  ASSERT_NE(rec, nullptr);
  // The record must be in the loaded state, so the second call reads it in place instead of
  // compiling the file again.
  ASSERT_EQ(rec->state, SYC_STAD_LOADED);
  Misalign(rec, sizeof(SycChannelDesc));
  EXPECT_EQ(SycLoadChannelDesc(nullptr, path.c_str(), modules_.data(), kCount), nullptr);
  EXPECT_NE(Trace().find("\tERREUR FATALE  \timpossible to read channel definition file " + path),
            std::string::npos);
}

TEST_F(ChannelTest, Refusals) {
  std::string many = "mdl";
  // 33 tasks, one more than the limit of 32 that the message states.
  for (int i = 0; i < 33; ++i) many += " predoc";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"IN 20\n", "Periodicite d'appel ( 20) incorrecte dans @, ensemble IN_SET. ( entre 50 et "
                  "1000 ms.)\n"},
      {"OUT 1001\n", "Periodicite d'appel ( 1001) incorrecte dans @, ensemble OUT_SET."},
      {"mdl predoc foo\n", "Tache inconnue dans @, ensemble SYN_SET, canal #1: foo\n"},
      {many + "\n", "Trop de taches declarees dans @, ensemble SYN_SET, canal #1. (max 32)\n"},
      {"i/o x\n", "Ligne de communication externe dans l'ensemble SYN dans @, canal #1.)\n"},
      {"canal\n", "lignes \"canal\" interdites pour SYC_1, dans @\n"},
      {"channel 2\n", "lignes \"canal\" interdites pour SYC_1, dans @\n"},
      {"CONNECT a b\n", "lignes \"CONNECT\" interdites pour SYC_1, dans @\n"},
      {"mdll predoc\n", "Cle de ligne (mdll) inconnue dans @\n"},
      {"mdl " + std::string(520, 'x') + "\n", "impossible to read channel definition file @\n"},
  };
  std::string path = dir_ + "/canaux.dsc";
  for (const Case& c : cases) {
    // Taking the trace clears it, so each message is searched for only in the output of its own
    // case.
    trace_.Take();
    EXPECT_EQ(Load(c.text), nullptr) << c.text;
    std::string m = c.message;
    m.replace(m.find('@'), 1, path);
    EXPECT_NE(trace_.Take().find("\tERREUR FATALE  \t" + m),
              std::string::npos)
        << c.text;
  }
  // GROUP and GROUPE lines are accepted.
  EXPECT_NE(Load("GROUP x\nGROUPE\nmdl predoc\n"), nullptr);
  // A missing file gives a different message ("find" rather than "read").
  EXPECT_EQ(SycLoadChannelDesc(nullptr, (dir_ + "/none.dsc").c_str(), modules_.data(), kCount),
            nullptr);
  EXPECT_NE(Trace().find("\tERREUR FATALE  \timpossible to find channel definition file "),
            std::string::npos);
}

TEST_F(ChannelTest, FileNamedByResources) {
  Write("canaux16.dsc", "mdl tds\n");
  std::string rsrc = Write("rsrc.dsc", "Syc.CanauxDsc : canaux16.dsc\n");
  ASSERT_TRUE(SycLoadResources(rsrc.c_str()));
  // With empty process and path, the file is named by the resource Syc.CanauxDsc; the bare name
  // canaux16.dsc is still found.
  const SycChannelDesc* d = SycLoadChannelDesc("", "", modules_.data(), kCount);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Tasks(d, SYC_SET_SYN), (std::vector<int>{TDS}));
}

TEST_F(ChannelTest, LoadedRecordIsReused) {
  const SycChannelDesc* first = Load("mdl predoc\n");
  ASSERT_NE(first, nullptr);
  // fresh is false, so the record of the first load comes back with its own tasks, not the new
  // file's.
  const SycChannelDesc* again = Load("mdl tds\n", nullptr, false);  // same file: not read again
  EXPECT_EQ(again, first);
  EXPECT_EQ(Tasks(again, SYC_SET_SYN), (std::vector<int>{PREDOC}));
}

TEST_F(ChannelTest, Listing) {
  // Trace level 1 makes the loader list the description it read.
  SycTraceSetLevel(1);
  ASSERT_NE(Load("IN 100\nmdl wininput predoc\ni/o essai.txt\nvox ann ; bob\nprm /a b\n"
                 "OUT\nmdl waveout\n"),
            nullptr);
  std::string t = Trace();
  // The listing also shows the defaults of sets the file leaves out: the null task, standard
  // scheduling for the synchronous set, the "-" line and the default voice marks.
  const std::string listing =
      "IN_SET\t100 ms periodic scheduling\t\t\t// 1 canaux\n"
      "\tcanal\t// #1\n"
      "\t\tmdl\twininput predoc \t// taches\n"
      "\t\ti/o\tessai.txt\t// lignes externes\n"
      "\t\tvox\tann ; bob \t// voix traitees\n"
      "\t\tprm\t/a b\t// parametres des taches\n"
      "SYN_SET\tstandard syc scheduling\t\t\t// 1 canaux\n"
      "\tcanal\t// #1\n"
      "\t\tmdl\tnull \t// taches\n"
      "\t\tvox\tkal ; ann bob eve \t// voix traitees\n"
      "OUT_SET\tpassed by standard syc scheduling\t\t\t// 1 canaux\n"
      "\tcanal\t// #1\n"
      "\t\tmdl\twaveout \t// taches\n"
      "\t\ti/o\t-\t// lignes externes\n"
      "\t\tvox\tkal ; ann bob eve \t// voix traitees\n";
  EXPECT_NE(t.find("Channel definition in\t" + dir_ + "/canaux.dsc\n"), std::string::npos) << t;
  EXPECT_NE(t.find(listing), std::string::npos) << t;
}

}  // namespace

namespace {

// The description files shipped with the engine load and name the chain.
TEST_F(ChannelTest, DataFilesOfTheEngine) {
  // Reads the resource, voice and channel files of the source tree's data directory.
  std::string data = std::string(TALIVO_SOURCE_DIR) + "/data/";
  ASSERT_TRUE(SycLoadResources((data + "rsrc.dsc").c_str()));
  EXPECT_STREQ(SycResource(nullptr, {"Syc", "VoxDsc"}), "voix.dsc");
  // voix16.dsc: the 16 kHz voices (voix.dsc holds the same voice at 8 kHz).
  ASSERT_TRUE(SycLoadVoices((data + "voix16.dsc").c_str()));
  ASSERT_EQ(SycVoiceCount(), 1);
  const SycVoice& kal = SycVoiceTable()[0];
  EXPECT_STREQ(SycVoiceName(0), "kal");
  EXPECT_EQ(kal.language, 4);
  EXPECT_EQ(kal.country, 850);
  EXPECT_EQ(kal.charset, 11);
  EXPECT_EQ(kal.sex, 1);
  EXPECT_STREQ(kal.rules, "kal.rgl");
  EXPECT_STREQ(kal.dico, "kal.dsc");
  EXPECT_EQ(kal.coding, 3);
  EXPECT_EQ(kal.coding_first, 16000);
  const SycChannelDesc* d =
      SycLoadChannelDesc(nullptr, (data + "canaux.dsc").c_str(), modules_.data(), kCount);
  ASSERT_NE(d, nullptr);
  std::vector<std::string> chain;
  // Sets are walked by index, so the chain lists the input, synchronous and output tasks in that
  // order.
  for (int s = 0; s < SYC_NB_SET; ++s)
    for (int t : Tasks(d, s)) chain.push_back(modules_[t].name);
  EXPECT_EQ(chain, (std::vector<std::string>{"wininput", "predoc", "ini", "abrev", "except", "etkz", "etag", "exsc", "enlp", "epro",
                                             "appr", "rgl", "tds", "waveout"}));
  EXPECT_EQ(d->sets[SYC_SET_IN].scheduling, SYC_SCHED_STANDARD);
  EXPECT_EQ(d->sets[SYC_SET_SYN].scheduling, SYC_SCHED_PASSED);
  EXPECT_EQ(d->sets[SYC_SET_OUT].channel.line_method, SYC_LINE_NULL);
  EXPECT_EQ(d->sets[SYC_SET_SYN].channel.vox[0], 1);
}

}  // namespace
