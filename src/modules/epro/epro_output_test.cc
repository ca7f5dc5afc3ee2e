#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "modules/epro/epro_connected.h"
#include "modules/epro/epro_test_util.h"

namespace {

using epro_test::Harness;
using Lines = std::vector<std::string>;

// Runs the sentence through stages 1 to 6 with every phone 80 ms long
// (pauses as the phrasing made them, or `pause` for the inner ones) and
// emits it; one line per item written. The items of each batch in *batches.
Lines Emit(Harness& h, const char* sentence, double pause = 0, std::vector<long>* batches = nullptr) {
  h.Stock(sentence);
  h.Stages(3);
  EproConnectedSpeech(h.st());
  std::vector<DlistNode*> ph;
  EproChildren(h.st()->phonemes->root, &ph);
  for (DlistNode* n : ph) {
    if (n->owner != h.st()->phonemes) continue;
    const std::string l = CellGetText(ATOM_LABEL, n->data);
    if (l == "^" && pause) CellSetDouble(ATOM_DURATION, pause, n->data);
    if (l != "#" && l != "^") CellSetDouble(ATOM_DURATION, 80, n->data);
  }
  EproPitchTargets(h.st());
  EproAllophoneLabels(h.st());
  h.st()->stage = 0;
  XlinkMove(h.st()->phonemes->root, XLINK_HEAD);
  do {
    h.task().items_put = 0;
    EproEmit(h.st());
    if (batches) batches->push_back(h.task().items_put);
  } while (h.st()->process_now);
  return h.Run();
}

// Items in short: "code:duration ..." for phones, "sil:N", marks "MOT 1".
std::string Short(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) {
    std::string s;
    if (l.rfind("SYC_PHO", 0) == 0) {
      s = l.substr(17, 2);
      if (s[1] == ' ') s.resize(1);
      int total = 0;
      for (size_t at = 0; (at = l.find("] ", at)) != std::string::npos;) total += std::atoi(l.c_str() + (at += 2));
      s += ":" + std::to_string(total);
    } else if (l.rfind("SYC_SIL", 0) == 0) {
      s = "sil:" + std::to_string(std::atoi(l.c_str() + 17));
    } else if (l.rfind("SYC_SGM", 0) == 0) {
      s = l.substr(17);
    } else {
      s = l;
    }
    out += (out.empty() ? "" : " ") + s;
  }
  return out;
}

TEST(EproOutput, PhonesAndPauses) {
  const struct {
    const char* sentence;
    double pause;
    const char* items;
  } cases[] = {
      // American allophones: t e l as |t e lL; the 50 ms initial pause as a
      // silence then 20 ms, the 500 ms final one as 20 ms then a silence.
      {"(S (VP tell/VB/t_*_e_l ) ./. )", 0, "sil:30 #:20 |t:80 e:80 lL:80 #:20 sil:480"},
      // An inner pause of 300 ms: 20 ms, the silence, 20 ms; a short one stays.
      {"(S (NP red/JJ/r_*_e_d ,/, green/JJ/g_r_*_ii_n ) ./. )", 300,
       "sil:30 #:20 |r:80 e:80 d|:80 ^:20 sil:260 ^:20 |g:80 r:80 ee:80 n|:80 #:20 sil:480"},
      {"(S (NP red/JJ/r_*_e_d ,/, green/JJ/g_r_*_ii_n ) ./. )", 200,
       "sil:30 #:20 |r:80 e:80 d|:80 ^:200 |g:80 r:80 ee:80 n|:80 #:20 sil:480"},
      // A flap goes out as what it was: t^ for a t inside its word, d^ for a
      // d, and for a t at the end of its word before a vowel-initial word.
      {"(S (NP water/NN/w_*_oo_._t_@_r ) ./. )", 0, "sil:30 #:20 |w:80 aw:80 t^:80 a:80 rR:80 #:20 sil:480"},
      {"(S (VP get/VB/g_*_e_t (NP it/PRP/*_i_t ) ) ./. )", 0,
       "sil:30 #:20 |g:80 e:80 d^:80 i:80 t|:80 #:20 sil:480"},
      {"(S (NP ready/JJ/r_*_e_._d_ii ) ./. )", 0, "sil:30 #:20 |r:80 e:80 d^:80 ee:80 #:20 sil:480"},
      {"(S (NP window/NN/w_*_i_n_._d_ou ) ./. )", 0,
       "sil:30 #:20 |w:80 i:80 n:80 d^:80 oa:80 #:20 sil:480"},
  };
  for (const auto& c : cases) {
    Harness h;
    EXPECT_EQ(Short(Emit(h, c.sentence, c.pause)), c.items) << c.sentence;
  }
}

TEST(EproOutput, BritishVoice) {
  Harness h;
  EproSetVoice(h.st(), 1, false);
  // No word marks; an r before the pause becomes a schwa; a stop before a
  // word-initial vowel is marked.
  EXPECT_EQ(Short(Emit(h, "(S (NP that/DT/dh_a_t car/NN/k_*_aa_r ) ./. )")),
            "sil:30 #:20 dh:80 aa:80 t:80 k:80 ar:80 a:80 #:20 sil:480");
  EXPECT_EQ(Short(Emit(h, "(S (NP that/DT/dh_a_t ) (VP ate/VBD/*_ei_t ) ./. )")),
            "sil:30 #:20 dh:80 aa:80 t$:80 ai:80 t:80 #:20 sil:480");
}

TEST(EproOutput, Batches) {
  std::string sentence = "(S";
  for (int k = 0; k < 30; ++k) sentence += " dog/NN/d_*_o_g";
  sentence += " ./. )";
  Harness h;
  std::vector<long> batches;
  const Lines out = Emit(h, sentence.c_str(), 0, &batches);
  // 92 phones and 2 silences: a first batch of 76, then the rest.
  EXPECT_EQ(out.size(), 94u);
  EXPECT_EQ(batches, (std::vector<long>{76, 18}));
  EXPECT_EQ(h.st()->stage, 0);
}

TEST(EproOutput, BoundaryMarks) {
  Harness h({"/B"});
  EXPECT_EQ(Short(Emit(h, "(S (NP the/DT/dh_@ dog/NN/d_*_o_g ) (VP barked/VBD/b_*_aa_k_t ) ./. )")),
            "sil:30 #:20 MOT # 1 Dh:80 a:80 MOT # 2 |d:80 o:80 g|:80 FOT # 3 MOT # 3 |b:80 ar:80 k:80 t|:80 "
            "FOT # 3 MOT # 4 #:20 sil:480");
}

TEST(EproOutput, IllDefinedPhonemesAreLeftOut) {
  TraceCapture trace;
  Harness h;
  h.Stock("(S (VP tell/VB/t_*_e_l ) ./. )");
  h.Stages(6);
  std::vector<DlistNode*> ph;
  EproChildren(h.st()->phonemes->root, &ph);
  for (DlistNode* n : ph)
    if (n->owner == h.st()->phonemes && std::string(CellGetText(ATOM_LABEL, n->data)) == "|t")
      CellSetDouble(ATOM_DURATION, 0, n->data);
  h.st()->stage = 0;
  XlinkMove(h.st()->phonemes->root, XLINK_HEAD);
  EproEmit(h.st());
  const std::string out = Short(h.Run());
  EXPECT_EQ(out.substr(0, 11), "sil:30 #:20");
  EXPECT_EQ(out.find("|t"), std::string::npos) << out;
  EXPECT_NE(out.find(" e:"), std::string::npos) << out;
  EXPECT_NE(trace.Text().find("PUT_STRM (line "), std::string::npos);
  EXPECT_NE(trace.Text().find("): phoneme (MRPA label |t duration 0.000000 f0 "), std::string::npos) << trace.Text();
}

}  // namespace
