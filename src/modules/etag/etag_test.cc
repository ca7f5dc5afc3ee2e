/*
 * Runs the etag module end to end in the task framework. The fixture loads the build's resources
 * and one voice, loads the module, and links an input buffer, the module's task and an output
 * buffer in a chain. Tests write word and punctuation cells and sentence-end items to the input,
 * step the module, and read the output back as "text/tag" lines. They check tagging, homographs,
 * exception items, the stock limit, verbose tracing, interrupts, and a failed load when a resource
 * is missing.
 */
#include "modules/etag/etag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appl/appl_test_util.h"
#include "kernel/item_text.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "ling/lngst.h"

namespace {

using Lines = std::vector<std::string>;

// The module loaded with the build's data (lexicon and rules) and one
// American English voice, between a producer task and a consumer task.
class Etag : public ApplTest {
 protected:
  // Resources and a voice are loaded before the module, whose load returns 1 on success. Linking
  // in_ to task_ and task_ to out_ makes the module read what the tests write to in_ and write its
  // results to out_.
  void SetUp() override {
    ApplTest::SetUp();
    ASSERT_TRUE(SycLoadResources((std::string(TALIVO_BINARY_DIR) + "/data/rsrc.dsc").c_str()));
    ASSERT_TRUE(SycLoadVoices(
        Write("voix.dsc", "kal en.USA.iso - m 0 0 0 0 0 0 dia kal.rgl kal.dsc lin.16000\n").c_str()));
    ASSERT_EQ(module_.load(nullptr, 0, nullptr, nullptr), 1) << Trace();
    SykLinkBuffer(&in_, &task_);
    SykLinkBuffer(&task_, &out_);
  }
  void TearDown() override {
    // The module is closed only if Init opened it. Both ends of every task are closed before the
    // module is released.
    if (open_) module_.close(&task_);
    for (SycTask* t : {&in_, &task_, &out_}) {
      SykCloseOut(t);
      SykCloseIn(t);
    }
    module_.release(0);
    ApplTest::TearDown();
  }
  void Init(std::vector<const char*> options = {}) {
    // Options pass as an argc/argv pair, so each test picks its own, e.g. {"/c"} or {"/v"}. init
    // must return 1 before the module can run.
    ASSERT_EQ(module_.init(&task_, nullptr, int(options.size()), const_cast<char**>(options.data()),
                           nullptr),
              1);
    open_ = true;
  }
  // Puts a sentence: words and punctuation marks (a token made of marks
  // only), then the sentence end.
  void Sentence(const std::string& text) {
    // Splits at single blanks. Two blanks in a row would give an empty token, which Token would
    // write as an empty punctuation cell, so the texts here use single blanks.
    size_t at = 0;
    while (at < text.size()) {
      size_t end = std::min(text.find(' ', at), text.size());
      Token(text.substr(at, end - at));
      at = end + 1;
    }
    End();
  }
  void Token(const std::string& t) {
    CellPtr c(CellNew());
    // A token made only of the marks .,;:!? becomes a punctuation cell, and anything else, quotes
    // and "$" included, a word cell. This set is narrower than EtagSentenceOf's.
    bool punct = t.find_first_not_of(".,;:!?") == std::string::npos;
    CellSetText(punct ? ATOM_LNGST_PUNCT : ATOM_LNGST_WORD, t.c_str(), c.get());
    LngstWrite(&in_, c.get());
  }
  void End() {
    // The sentence end is a segment item with the phrase value; in Run's lines it comes out as
    // "SYC_SGM".
    SycItem it = SycImmediate(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR));
    SycPut(&in_, &it);
  }
  // Runs the module until it has taken its input: each token as text/tag
  // (and /xsc), each other item by its name.
  Lines Run() {
    Lines got;
    // Steps the module at most 10000 times, draining out_ after each step. It stops at the first
    // step that adds no line while the task reports its input empty, so tokens the module still
    // holds without a sentence end give no lines.
    for (int round = 0; round < 10000; ++round) {
      task_.steps = 0;
      task_.mode = 1;
      module_.go(&task_);
      const size_t before = got.size();
      for (SycItem it = SycNext(&out_); it.code != SYC_NULL; it = SycNext(&out_)) {
        if (it.code != SYC_LNGST) {
          got.push_back(SycItemName(it));
          SycDrop(&out_, &it);
          continue;
        }
        CellPtr c(CellNew());
        EXPECT_EQ(LngstRead(&out_, &it, c.get()), 1);
        // A word cell gives its word, and a punctuation cell its mark; the tag and the
        // transcription, where set, are added after "/".
        const char* text = CellGetText(ATOM_LNGST_WORD, c.get());
        std::string line = text ? text : CellGetText(ATOM_LNGST_PUNCT, c.get());
        for (Atom a : {ATOM_LNGST_TAG, ATOM_LNGST_XSC})
          if (const char* v = CellGetText(a, c.get())) line += std::string("/") + v;
        got.push_back(line);
      }
      if (got.size() == before && task_.input_empty) break;
    }
    return got;
  }
  void Exception(const char* ortho, const char* gram, const char* phone) {
    // Fills a zeroed exception record by strcpy, so each string must fit its field. The record
    // goes in after its token.
    SycExcept e{};
    std::strcpy(e.ortho, ortho);
    std::strcpy(e.gram, gram);
    std::strcpy(e.phone, phone);
    SycPutData(&in_, SYC_EXCEPT, &e, sizeof e);
  }

  SycModule module_ = EtagModuleEntry();
  SycTask in_, task_, out_;
  bool open_ = false;
};

// The shipped data: the init trace names the tagger lexicon, and each sentence comes out one
// tagged token per line, followed by its sentence end.
TEST_F(Etag, TagsEachSentenceWithTheLexicon) {
  Init();
  EXPECT_NE(Trace().find("Module etag, Acces et chargements globaux :\n"), std::string::npos);
  EXPECT_NE(Trace().find("\ttagger lexicon:\t\t"), std::string::npos);
  Sentence("The record was broken .");
  Sentence("The wind blew .");
  Sentence("The blorfness is rare , and they glorped it quickly .");
  EXPECT_EQ(Run(), (Lines{"The/DT", "record/NN", "was/VBD", "broken/VBN", "./.", "SYC_SGM",
                          "The/DT", "wind/NN", "blew/VBD", "./.", "SYC_SGM",
                          "The/DT", "blorfness/NN", "is/VBZ", "rare/JJ", ",/,", "and/CC", "they/PRP",
                          "glorped/VBN", "it/PRP", "quickly/RB", "./.", "SYC_SGM"}));
}

// A word of several parts of speech takes the one its context asks for.
TEST_F(Etag, HomographsTakeTheTagTheirContextAsks) {
  Init();
  const struct {
    const char* sentence;
    const char* word;
    const char* tag;
  } cases[] = {
      {"They will record it .", "record", "VB"},        {"The record was broken .", "record", "NN"},
      {"Wind the clock .", "Wind", "VB"},               {"The wind blew .", "wind", "NN"},
      {"They will present the plan .", "present", "VB"}, {"The present was small .", "present", "NN"},
      {"Lead the horse to the water .", "Lead", "VB"},  {"The pipes were made of lead .", "lead", "NN"},
      {"I saw her at the market .", "her", "PRP"},      {"I saw her mother .", "her", "PRP$"},
  };
  for (const auto& c : cases) Sentence(c.sentence);
  const Lines got = Run();
  // All sentences go in before one Run. The output is walked sentence by sentence up to each
  // "SYC_SGM", and the word's tag is the text after "word/". The last match in the sentence wins,
  // and "(none)" means no match.
  size_t at = 0;
  for (const auto& c : cases) {
    std::string tag = "(none)";
    for (; at < got.size() && got[at] != "SYC_SGM"; ++at)
      if (got[at].starts_with(std::string(c.word) + "/")) tag = got[at].substr(std::strlen(c.word) + 1);
    ++at;
    EXPECT_EQ(tag, c.tag) << c.sentence;
  }
}

// An exception item gives the token before it its tag and transcription, as in "record/UH/r e k oo
// d". "It" after "it" differs only in case, yet it leaves "it/PRP" unchanged.
TEST_F(Etag, AnExceptionItemFixesItsWordsTagAndTranscription) {
  const char* check[] = {"/c"};
  Init({check[0]});
  Token("They");
  Token("will");
  Token("record");
  Exception("record", "UH", "r e k oo d");
  Token("it");
  Exception("It", "NN", "i t");  // not the word before it: dropped
  End();
  EXPECT_EQ(Run(), (Lines{"They/PRP", "will/MD", "record/UH/r e k oo d", "it/PRP", "SYC_SGM"}));
  // With /c the exception's tag is compared with the lexicon's.
  EXPECT_NE(Trace().find("\"record\" tagged with \"UH\" (not in lexicon tag list"), std::string::npos)
      << Trace();
}

// More tokens than the stock holds: processing is forced at 500, and every
// token comes out, in order, with a tag.
TEST_F(Etag, ASentenceOf600TokensIsTaggedWhole) {
  // Words cycle every ten, so token i is words[i % 10], e.g. token 599 is ",". 601 lines are
  // expected, one per token plus the end, each starting with its word and "/" and carrying a tag.
  Init();
  const char* words[] = {"the", "old", "man", "saw", "a", "dog", "and", "it", "ran", ","};
  for (int i = 0; i < 600; ++i) Token(words[i % 10]);
  End();
  const Lines out = Run();
  ASSERT_EQ(out.size(), 601u);
  for (int i = 0; i < 600; ++i) {
    const std::string& line = out[size_t(i)];
    const std::string word = words[i % 10];
    ASSERT_EQ(line.substr(0, word.size() + 1), word + "/") << i;
    EXPECT_GT(line.size(), word.size() + 1) << i;
  }
  EXPECT_EQ(out.back(), "SYC_SGM");
  EXPECT_NE(Trace().find("too many items stocked, forcing processing"), std::string::npos);
}

TEST_F(Etag, VerboseTracesTheLexicalRulesAndTheChoices) {
  const char* verbose[] = {"/v"};
  // With /v the trace shows the lexical rule that fired on "blorpier" next to "than", then one
  // choice line per token. out[2] is the third token, and it keeps RBR, the first tag of its list.
  Init({verbose[0]});
  Sentence("It is blorpier than ever .");
  const Lines out = Run();
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[2], "blorpier/RBR");
  const std::string t = Trace();
  EXPECT_NE(t.find("Lexical Rule: blorpier than  5 --> RBR/JJR/NN\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\"blorpier\" multiple tag /RBR/JJR/NN\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\".\" multiple tag  .\n"), std::string::npos) << t;
}

TEST_F(Etag, AnInterruptDropsTheTokensHeld) {
  // Two tokens without a sentence end are held and give no output. A clear interrupt returns 1 and
  // drops them, a parameter interrupt returns 0, and the next sentence comes out on its own.
  Init();
  Token("lost");
  Token("words");
  EXPECT_EQ(Run(), Lines{});
  int voice = -1;
  EXPECT_EQ(module_.interrupt(&task_, SYC_INT_CLEAR, &voice), 1);
  EXPECT_EQ(module_.interrupt(&task_, SYC_INT_PARAM, nullptr), 0);
  Sentence("It ran .");
  EXPECT_EQ(Run(), (Lines{"It/PRP", "ran/VBD", "./.", "SYC_SGM"}));
}

// A start without the lexicon or without the rules fails with a message.
class EtagStart : public ApplTest {};

// Each case resets the resources and static data, loads a resource file written for it, and
// expects load to return 0 with its message in the trace. The first case names a lexicon that does
// not exist; the second gives the lexicon files but a lexical-rules file that is missing.
TEST_F(EtagStart, FailsWithoutTheLexiconOrTheRules) {
  const std::string data = std::string(TALIVO_BINARY_DIR) + "/data/";
  struct Case {
    std::string resources;
    const char* message;
  } cases[] = {
      {"Syc.English.Tagger.Lexicon_cmp : nowhere.all\n", "cannot find \"nowhere.all\" (tagger lexicon)"},
      {"Syc.English.Tagger.Lexicon_cmp : " + data + "lexicon.all\n"
       "Syc.English.Tagger.Total_cmp : " + data + "totals.all\n"
       "Syc.English.Tagger.Adresse_cmp : " + data + "adr_fin_groupe.all\n"
       "Syc.English.Tagger.Offset_cmp : " + data + "offset_fin_grp.all\n"
       "Syc.English.Tagger.Suffixes : " + data + "etag_suffixes.txt\n"
       "Syc.English.Tagger.Lexical_rules : missing.txt\n",
       "etag: cannot find the tagger rules \"etag_lexical.txt\""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SycResourcesForget();
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    ASSERT_TRUE(SycLoadResources(Write("rsrc" + std::to_string(++n) + ".dsc", c.resources).c_str()));
    SycModule m = EtagModuleEntry();
    EXPECT_EQ(m.load(nullptr, 0, nullptr, nullptr), 0) << c.message;
    EXPECT_NE(Trace().find(c.message), std::string::npos) << Trace();
    m.release(0);
  }
}

}  // namespace
