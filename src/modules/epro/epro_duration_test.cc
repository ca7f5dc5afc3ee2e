// Stage 4: connected-speech rules and durations on structures built from
// transcriptions (stage 1), with the syllables' strength, lengthening,
// accents and tones set by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/trace_capture_test_util.h"
#include "modules/epro/duration_model.h"
#include "modules/epro/epro_connected.h"
#include "modules/epro/epro_duration.h"
#include "modules/epro/epro_test_util.h"

namespace {

using epro_test::Harness;

// A model compiled from text, kept for the test's life.
struct Model {
  std::vector<uint8_t> block;
  explicit Model(const std::string& text) {
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_TRUE(EproModelCompile(f, "test.mdl", &block)) << text;
    std::fclose(f);
  }
  const EproModel* get() const { return EproModelView(block.data(), block.size()); }
};

std::string Weights(const std::string& final_strength, const std::string& final_lengthen,
                    const std::string& strength) {
  const std::string codes = "Cso cSo csO No nO Cl cL Clo cLo clO Cs cS N\n";
  return ":start duration_weights\n2\nfinal\n" + codes + "0 " + final_strength + "\n1 " + final_lengthen +
         "\nnon-final\n" + codes + "0 " + strength + "\n1 0 0 0 0 0 0 0 0 0 0 0 0 0\n:end\n";
}
const std::string kOnes = "1 1 1 1 1 1 1 1 1 1 1 1 1";

// Syllables in order, and their phonemes.
std::vector<DlistNode*> Syllables(Harness& h) {
  std::vector<DlistNode*> out;
  EproChildren(h.st()->syllables->root, &out);
  return out;
}
// "label:duration" of every phoneme of the phonemes root, in order.
std::string Durations(Harness& h) {
  std::vector<DlistNode*> ph;
  EproChildren(h.st()->phonemes->root, &ph);
  std::string out;
  for (DlistNode* n : ph) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s:%g", out.empty() ? "" : " ", CellGetText(ATOM_LABEL, n->data),
                  CellGetDouble(ATOM_DURATION, n->data));
    out += buf;
  }
  return out;
}

TEST(EproConnectedSpeech, Rules) {
  const struct {
    int voice;  // 0 American, 1 British
    const char* sentence;
    const char* phonemes;
  } cases[] = {
      {0, "(S better/JJR/b_*_e_._t_@_r )", "b e d^ @ r"},
      {0, "(S water/NN/w_*_oo_._t_@_r )", "w oo d^ @ r"},
      {0, "(S attack/VB/@_._t_*_a_k )", "@ t a k"},  // before a stressed vowel
      {0, "(S little/JJ/l_*_i_._t_l )", "l i d^ l="},
      {0, "(S get/VB/g_*_e_t it/PRP/*_i_t )", "g e d^ i t"},  // the next word's vowel
      {0, "(S anti/NN/*_a_n_._t_i )", "a n d^ i"},
      {0, "(S anti/NN/*_a_n_+_t_i )", "a n t i"},  // a morpheme boundary keeps the t
      {0, "(S so/RB/s_*_ou today/NN/t_@_._d_*_ei )", "s ou t @ d ei"},  // after another word
      {0, "(S the/DT/dh_ii dog/NN/d_*_o_g )", "dh @ d o g"},
      {0, "(S the/DT/dh_ii apple/NN/*_a_._p_l )", "dh ii a p l="},
      {0, "(S The/DT/dh_ii dog/NN/d_*_o_g )", "dh @ d o g"},
      {0, "(S to/TO/t_uu go/VB/g_*_ou )", "t @ g ou"},
      {0, "(S to/TO/t_uu eat/VB/*_ii_t )", "t uu ii t"},
      {0, "(S and/CC/*_a_n_d so/RB/s_*_ou )", "@ n d s ou"},
      {0, "(S a/DT/*_ei cat/NN/k_*_a_t )", "@ k a t"},
      {0, "(S a/LS/*_ei )", "ei"},
      {0, "(S button/NN/b_*_uh_._t_n )", "b uh t n="},  // a nucleus n
      {0, "(S button/NN/b_*_uh_t_n )", "b uh t n="},    // a coda n after t
      {0, "(S barn/NN/b_*_aa_r_n )", "b aa r n"},
      {0, "(S bells/NNS/b_*_e_l_z )", "b e l z"},
      {0, "(S an/DT/*_a_n hour/NN/*_au_@ )", "@ n #10 au @"},
      {0, "(S for/IN/f_*_oo_r honor/NN/*_o_._n_@_r )", "f @ r o n @ r"},  // not after r
      {0, "(S x/NN/*_a_k_ng )", "a k @ ng"},
      {0, "(S hmm/UH/h_m )", "h @ m="},
      {1, "(S better/JJR/b_*_e_._t_@_r dog/NN/d_*_o_g )", "b e t @@ d o g"},
      {1, "(S better/JJR/b_*_e_._t_@_r apple/NN/*_a_._p_l )", "b e t @ r a p l="},
      {1, "(S car/NN/k_*_aa_r park/NN/p_*_aa_r_k )", "k aa p aa r k"},
      {1, "(S there/EX/dh_*_e@_r is/VBZ/*_i_z )", "dh e@ r i z"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sentence);
    Harness h;
    EproSetVoice(h.st(), k.voice, false);
    h.Stock(k.sentence);
    h.Stages(1);
    EproConnectedSpeech(h.st());
    EXPECT_EQ(h.Phonemes(), k.phonemes);
  }
}

// Each rule left out by its letter of the option /X leaves the phonemes it
// would have changed, and only those; a letter that names no rule is refused.
TEST(EproConnectedSpeech, RulesLeftOutOneByOne) {
  const char* sentence = "(S an/DT/*_a_n hour/NN/*_au_@ water/NN/w_*_oo_._t_@_r x/NN/*_a_k_ng button/NN/b_*_uh_._t_n )";
  const struct {
    const char* off;
    const char* phonemes;
  } cases[] = {
      {"", "@ n #10 au @ w oo d^ @ r a k @ ng b uh t n="},
      {"h", "@ n au @ w oo d^ @ r a k @ ng b uh t n="},
      {"w", "a n #10 au @ w oo d^ @ r a k @ ng b uh t n="},
      {"f", "@ n #10 au @ w oo t @ r a k @ ng b uh t n="},
      {"e", "@ n #10 au @ w oo d^ @ r a k ng b uh t n="},
      {"s", "@ n #10 au @ w oo d^ @ r a k @ ng b uh t n"},
      {"hwfes", "a n au @ w oo t @ r a k ng b uh t n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.off);
    Harness h;
    ASSERT_TRUE(EproConnectedRulesOff(k.off, &h.st()->connected_off));
    h.Stock(sentence);
    h.Stages(1);
    EproConnectedSpeech(h.st());
    EXPECT_EQ(h.Phonemes(), k.phonemes);
  }
  unsigned off = 7;
  EXPECT_FALSE(EproConnectedRulesOff("fx", &off));
  EXPECT_FALSE(EproConnectedRulesOff(nullptr, &off));
  EXPECT_EQ(off, 7u);
}

// An accented "a" keeps its vowel, and "to" before a full boundary too.
TEST(EproConnectedSpeech, AccentsAndTonesKeepFullForms) {
  const struct {
    const char* sentence;
    int word;  // whose syllable gets the attribute
    Atom key;
    int value;
    const char* phonemes;
  } cases[] = {
      {"(S a/DT/*_ei cat/NN/k_*_a_t )", 0, ATOM_ACCENT, 1, "ei k a t"},
      {"(S to/TO/t_uu go/VB/g_*_ou )", 0, ATOM_BOUNDARY, 4, "t uu g ou"},
      {"(S to/TO/t_uu go/VB/g_*_ou )", 0, ATOM_BOUNDARY, 2, "t @ g ou"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sentence);
    Harness h;
    h.Stock(k.sentence);
    h.Stages(1);
    CellSetInt(k.key, k.value, Syllables(h)[static_cast<size_t>(k.word)]->data);
    EproConnectedSpeech(h.st());
    EXPECT_EQ(h.Phonemes(), k.phonemes);
  }
}

// A label missing from the phone table is reported, kept, and neither a
// vowel nor a consonant: "q" does not make the "t" a flap.
TEST(EproConnectedSpeech, UnknownLabels) {
  TraceCapture trace;
  Harness h;
  h.Stock("(S x/NN/*_q_._t_@ )");
  h.Stages(1);
  EproConnectedSpeech(h.st());
  EXPECT_EQ(h.Phonemes(), "q t @");
  EXPECT_NE(trace.Text().find("KESTRANE3\\PROSODY\\T_PHONES (line "), std::string::npos) << trace.Text();
  EXPECT_NE(trace.Text().find("): MRPA label \"q\" not recognised\n"), std::string::npos) << trace.Text();
}

// The context of every phoneme: each slot's mean is its own thousand, and
// the strength weight of each location is its number + 1, so that the
// duration tells both.
TEST(EproDurations, SlotAndLocationOfEachPhoneme) {
  std::string w;
  for (int l = 1; l <= EPRO_LOCATIONS; ++l) w += std::to_string(l) + " ";
  const Model m(Weights(w, kOnes, w) +
                ":start duration_phone\nparameter{0}5\ncoda 1000 100\nlong 2000 100\nonset 3000 100\n"
                "open 4000 100\nshort 5000 100\n]\n:end\n");
  const struct {
    const char* transcription;
    const char* durations;
  } cases[] = {
      {"s_t_*_e_m_z", "s:3010 t:3010 e:2009 m:1008 z:1008"},  // long closed, with onset
      {"s_*_i_t", "s:3003 i:5002 t:1001"},                    // short closed, with onset
      {"m_*_a", "m:3005 a:4004"},                             // open, with onset
      {"*_a", "a:4013"},                                      // open, without onset
      {"*_a_m", "a:2007 m:1006"},                             // long closed, without onset
      {"*_a_t", "a:5012 t:1011"},                             // short closed, without onset
      {"*_a_v", "a:2007 v:1006"},                             // "v" closes a long syllable
      {"*_a_s", "a:5012 s:1011"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.transcription);
    Harness h;
    h.st()->model = m.get();
    h.Stock(std::string("(S x/NN/") + k.transcription + " )");
    h.Stages(1);
    CellSetDouble(ATOM_STRENGTH, 0.01, Syllables(h)[0]->data);
    EproDurations(h.st());
    EXPECT_EQ(Durations(h), k.durations);
  }
}

// The lookup strings: slot, label, count ("k/n" or the number of coda
// phonemes), position ("final" with a lengthening).
TEST(EproDurations, LookupByLabelCountAndPosition) {
  const Model m(Weights(kOnes, kOnes, kOnes) +
                ":start duration_phone\nparameter{0}5\ncoda 61 0\nlong 62 0\n[\nparameter{1}1\ne 90 0\n[\n"
                "parameter{2}1\n2 91 0\n]\n]\nonset 63 0\n[\nparameter{1}1\ns 70 0\n[\nparameter{2}2\n"
                "1/2 71 0\n2/2 72 0\n[\nparameter{3}2\nfinal 81 0\nnon-final 82 0\n]\n]\n]\nopen 64 0\n"
                "short 65 0\n]\n:end\n");
  const struct {
    const char* transcription;
    bool final;
    const char* durations;
  } cases[] = {
      {"s_t_*_e_m_z", true, "s:71 t:63 e:91 m:61 z:61"},
      {"s_t_*_e_m", false, "s:71 t:63 e:90 m:61"},
      {"t_s_*_a", true, "t:63 s:81 a:64"},
      {"t_s_*_a", false, "t:63 s:82 a:64"},
      {"t_s_*_e_k", false, "t:63 s:82 e:65 k:61"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.transcription);
    Harness h;
    h.st()->model = m.get();
    h.Stock(std::string("(S x/NN/") + k.transcription + " )");
    h.Stages(1);
    if (k.final) CellSetDouble(ATOM_LENGTHEN, 0, Syllables(h)[0]->data);
    EproDurations(h.st());
    EXPECT_EQ(Durations(h), k.durations);
  }
}

// z = w0 strength + w1 lengthening; beyond 2.5 deviations the duration
// is mean +- 2 deviations, and never below 30 ms there.
TEST(EproDurations, ZScoresAndClamps) {
  const Model m(Weights(kOnes, kOnes, kOnes) +
                ":start duration_phone\nparameter{0}1\nopen 100 20\n[\nparameter{1}1\ni 40 20\n]\n]\n:end\n");
  const struct {
    const char* vowel;
    double strength;
    bool final;
    double lengthen;
    double duration;
  } cases[] = {
      {"a", 0.5, false, 0, 110},  {"a", 0.5, true, 1, 130},   {"a", 0.5, true, -1, 90},
      {"a", 2.4, false, 0, 148},  {"a", 2.6, false, 0, 140},  // mean + 2 deviations
      {"a", -2.4, false, 0, 52},  {"a", -2.6, false, 0, 60},  // mean - 2 deviations
      {"i", -1, false, 0, 20},    // within 2.5 deviations: kept under 30 ms
      {"i", -3, false, 0, 30},    // mean - 2 deviations is 0: 30 ms
      {"i", -1.9, true, -0.1, 30},  // 0 ms within 2.5 deviations: as far too short
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.vowel) + " " + std::to_string(k.strength));
    Harness h;
    h.st()->model = m.get();
    h.Stock(std::string("(S x/NN/*_") + k.vowel + " )");
    h.Stages(1);
    Cell* syl = Syllables(h)[0]->data;
    CellSetDouble(ATOM_STRENGTH, k.strength, syl);
    if (k.final) CellSetDouble(ATOM_LENGTHEN, k.lengthen, syl);
    EproDurations(h.st());
    std::vector<DlistNode*> ph;
    EproChildren(h.st()->phonemes->root, &ph);
    EXPECT_NEAR(CellGetDouble(ATOM_DURATION, ph[0]->data), k.duration, 1e-9);
  }
}

// Without a model every phoneme takes 100 ms; pauses keep theirs.
TEST(EproDurations, NoModelAndPauses) {
  Harness h;
  h.st()->model = nullptr;
  h.Stock("(S go/VB/g_*_ou )");
  h.Stages(1);
  DlistNode* root = h.st()->phonemes->root;
  EproInsertPause(h.st(), root->ring, XLINK_BEFORE, "#", 500);
  EproDurations(h.st());
  EXPECT_EQ(Durations(h), "g:100 ou:100 #:500");
}

// The whole stage on the American model: stressed and final syllables
// longer than unstressed ones, flapped "t" shorter than "t".
TEST(EproDurations, AmericanModelThroughTheStages) {
  if (SycStaticDataState() == SYC_STATIC_OFF) ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  const EproModel* american = nullptr;
  ASSERT_EQ(EproModelLoad(TALIVO_BINARY_DIR "/data/american_duration.mdl", &american), 1);
  Harness h;
  h.st()->model = american;
  h.Stock("(S (NP the/DT/dh_@ water/NN/w_*_oo_._t_@_r ) (VP was/VBD/w_o_z (ADJP better/JJR/b_*_e_._t_@_r ) ) ./. )");
  h.Stages(4);
  std::vector<DlistNode*> ph;
  EproChildren(h.st()->phonemes->root, &ph);
  std::string labels;
  double oo = 0, flap = 0, final_e = 0, weak = 0;
  for (DlistNode* n : ph) {
    const std::string l = CellGetText(ATOM_LABEL, n->data);
    const double d = CellGetDouble(ATOM_DURATION, n->data);
    labels += (labels.empty() ? "" : " ") + l;
    EXPECT_GE(d, 10) << l;
    if (l == "oo") oo = d;
    if (l == "d^" && flap == 0) flap = d;
    if (l == "e") final_e = d;
    if (l == "@" && weak == 0) weak = d;
  }
  EXPECT_EQ(labels, "# dh @ w oo d^ @ r w @ z b e d^ @ r #");
  EXPECT_GT(oo, weak);
  EXPECT_GT(final_e, weak);
  EXPECT_LT(flap, 50);
}

}  // namespace

// The load entry reads the British and then the American model from the
// data directory, and fails on a model it refuses or one without content.
TEST(EproDurations, LoadEntry) {
  if (SycStaticDataState() == SYC_STATIC_OFF) ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "talivo_epro_load_test";
  const struct {
    const char* british;  // none: the build's data directory
    int result;
    const char* message;
  } cases[] = {
      {nullptr, 1, "\tAmerican durations:\t" TALIVO_BINARY_DIR "/data/american_duration.mdl\n"},
      {":start duration_weights\n3\n", 0, "british_duration.mdl (line 2): number of positions mismatch\n"},
      {"# nothing\n", 0, "no duration parameters loaded into static data\n"},
  };
  const std::filesystem::path back = std::filesystem::current_path();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    std::filesystem::path dir = TALIVO_BINARY_DIR "/data";
    if (k.british) {
      dir = scratch / std::to_string(&k - cases);
      std::filesystem::create_directories(dir);
      FILE* f = std::fopen((dir / "british_duration.mdl").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(k.british, f);
      std::fclose(f);
    }
    std::filesystem::current_path(dir);
    TraceCapture trace;
    EXPECT_EQ(EproModuleEntry().load(nullptr, 0, nullptr, nullptr), k.result);
    std::filesystem::current_path(back);
    EXPECT_NE(trace.Text().find(k.message), std::string::npos) << trace.Text();
  }
  std::filesystem::remove_all(scratch);
}
