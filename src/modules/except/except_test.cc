/*
 * Tests the exception module through FrontHarness, with a voice file whose user dictionary is
 * user.txt. The cases cover word matching and case handling, the queueing of separators and
 * notifications, and interrupts. They also cover the dictionary itself: faulty lines and
 * duplicates, chain integrity and refused damaged blocks, damaged files that still let the module
 * start, the labels of the shipped dictionary, and the /h and /H load options. Short rewrites
 * exception items into a compact word=code/category form before the harness's own shortening.
 */
#include "modules/except/except.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "modules/front_test_util.h"
#include "modules/predoc/predoc.h"

namespace {

// A single voice line; its user dictionary field names user.txt, which the Except fixture
// supplies.
const char* kVoices = "us en.USA.iso user.txt m 100 120 80 100 100 0 dia kal.rgl kal.dsc\n";

// Each fixture writes the voice file and the given dictionary text as files and builds a harness
// around the module entry. Any load arguments are passed on to it.
struct Except : FrontHarness {
  explicit Except(const std::string& dictionary, std::vector<std::string> load_args = {})
      : FrontHarness(ExceptModuleEntry(), {{"voix.dsc", kVoices}, {"user.txt", dictionary}}, load_args) {}
};

// The dictionary compiled from a text.
std::vector<uint8_t> Compile(const std::string& text) {
  // The stream is opened only for reading, so the const_cast text is never written.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  std::vector<uint8_t> block;
  EXPECT_TRUE(ExceptCompile(f, "user.txt", &block));
  std::fclose(f);
  return block;
}

// Exception items in short: the word, then "=" and its transcription or
// replacement, then "/" and its category.
std::string Short(const std::vector<std::string>& lines) {
  // Lines other than exception items are kept as they are. Each exception item becomes a word line
  // carrying its ortho field, then its phone field (or the reglo field when phone is empty), then
  // its gram field.
  std::vector<std::string> kept;
  std::string out;
  for (const std::string& l : lines) {
    if (l.rfind("SYC_EXCEPT", 0) != 0) {
      kept.push_back(l);
      continue;
    }
    auto field = [&](const char* name) {
      // Takes the text between "name[" and the next ']'.
      const size_t a = l.find(std::string(name) + "[") + std::strlen(name) + 1;
      return l.substr(a, l.find(']', a) - a);
    };
    const std::string phone = field("phone"), reglo = field("reglo"), gram = field("gram");
    kept.push_back("SYC_PTM_WORD {" + field("ortho") + "=" + (phone.empty() ? reglo : phone) +
                   (gram.empty() ? "" : "/" + gram) + "}");
  }
  return FrontHarness::Short(kept);
}

// The first line names the character set. The entries are a two-word key, a lowercase key, a key
// with "/i", and an uppercase key without it.
const char* kDictionary =
    "// ISO-8859-1\n"
    "New York : [n\" uu\" ## * y\" oo\" r\" k\"] (NNP NNP)\n"
    "tomato   : [t\" @\" . * m\" ei\" . t\" ou\"] (NN)\n"
    "talivo   : /i <tally voe>\n"
    "ABC      : <A B C>\n";

// The lowercase "tomato" entry matches "Tomato" only at a sentence start: at the start of the text
// or after "it.", but not after "a". "abc" misses "ABC" because the entry lacks "/i".
TEST(ExceptWords, EntriesMatchWordsInSequenceAndInTheirCase) {
  const struct {
    std::string text, output;
  } cases[] = {
      {"New York", "New=n uu /NNP _ York=* y oo r k /NNP"},
      {"New Jersey", "New _ Jersey"},
      {"York New", "York _ New"},
      {"Tomato", "Tomato=t @ . * m ei . t ou /NN"},  // the start of the text is a sentence start
      {"a Tomato", "a _ Tomato"},
      {"it. Tomato", "it. _ Tomato=t @ . * m ei . t ou /NN"},
      {"tomato, and", "tomato=t @ . * m ei . t ou /NN _ , _ and"},
      {"TALIVO Talivo", "TALIVO=tally voe _ Talivo=tally voe"},
      {"abc", "abc"},  // an entry without "/i" keeps its case
      {"New York.", "New=n uu /NNP _ York=* y oo r k /NNP _ ."},
      {"( New", "( _ New"},
  };
  for (const auto& c : cases) {
    Except h(kDictionary);
    ASSERT_TRUE(h.init_ok());
    h.Words(c.text);
    EXPECT_EQ(Short(h.Run()), c.output) << c.text;
  }
}

// The notification after "New" stays behind it, even though "New York" matches across the
// notification.
TEST(ExceptWords, SeparatorsAndNotificationsFollowTheirWord) {
  Except h(kDictionary);
  h.Word("New");
  h.Notif("mark");
  h.Separator();
  h.Word("York");
  h.Separator();
  h.Word("now");
  EXPECT_EQ(Short(h.Run()), "New=n uu /NNP NOTIF _ York=* y oo r k /NNP _ now");
}

// Without an end, "New" is held in the window and nothing leaves. The clear drops it, so "York"
// alone then finds no entry.
TEST(ExceptWords, AnInterruptDropsTheWindow) {
  Except h(kDictionary);
  h.Word("New");
  h.Separator();
  h.Notif("mark");
  EXPECT_EQ(Short(h.Run(false)), "");
  EXPECT_EQ(h.Interrupt(SYC_INT_CLEAR, -1), 1);
  h.Word("York");
  EXPECT_EQ(Short(h.Run()), "York");
}

// Each faulty line follows the four good entries. It is reported and left out, so the block still
// checks with a count of 4, and "ABC" keeps its first code.
TEST(ExceptDictionary, FaultyLinesAreReportedAndLeftOut) {
  const struct {
    std::string line, message;
  } cases[] = {
      {"a b c : <one ## two>\n", "EXCEPT: nombre de mots diff\xE9rent pour a b c\n"},
      {"tomato <tomahto>\n", "EXCEPT: pas d'indicateur de fin de grapheme pour tomato <tomahto>\n"},
      {"a b c d e f : <1##2##3##4##5##6>\n",
       "EXCEPT: trop de mots (6) dans une exception pour:\n a b c d e f, max mots: 5 mots\n"},
      {"tomato : tomahto\n", "EXCEPT: pas de Code phonetique pour tomato\n"},
      {"ABC : <another>\n", "EXCEPT: l'exception [ABC] est un doublon, il est donc ignor\x82!\n"},
  };
  for (const auto& c : cases) {
    TraceCapture trace;
    std::vector<uint8_t> block = Compile(kDictionary + c.line);
    EXPECT_NE(trace.Text().find(c.message), std::string::npos) << trace.Text();
    ExceptDict d;
    ASSERT_TRUE(ExceptDictView(block.data(), block.size(), &d));
    EXPECT_EQ(d.count, 4u) << c.line;
    EXPECT_STREQ(ExceptLookup(d, "ABC"), "<A B C>") << c.line;
  }
}

TEST(ExceptDictionary, ChainsHoldEveryKeyOnceAndDamagedBlocksAreRefused) {
  std::string text;
  // 200 one-word keys give a table of 251 slots, so many chains hold more than one entry.
  for (int i = 0; i < 200; ++i) text += "w" + std::to_string(i) + " : <r" + std::to_string(i) + ">\n";
  std::vector<uint8_t> block = Compile(text);
  ExceptDict d;
  ASSERT_TRUE(ExceptDictView(block.data(), block.size(), &d));
  EXPECT_EQ(d.count, 200u);
  EXPECT_EQ(d.max_words, 1);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(ExceptLookup(d, ("w" + std::to_string(i)).c_str()), "<r" + std::to_string(i) + ">");
  EXPECT_EQ(ExceptLookup(d, "w200"), nullptr);
  // One byte short makes the stored size exceed what is available.
  EXPECT_FALSE(ExceptDictView(block.data(), block.size() - 1, &d));
  // Flipping a bit in the count, the table offset or the last chain head must each make the check
  // refuse the block.
  for (size_t at : {size_t{4}, size_t{12}, block.size() - 4}) {
    std::vector<uint8_t> bad = block;
    bad[at] ^= 0x40;
    EXPECT_FALSE(ExceptDictView(bad.data(), bad.size(), &d)) << at;
  }
}

// An empty dictionary, an unknown character-set line or an overlong line is reported, yet init
// succeeds and words pass through unchanged.
TEST(ExceptDictionary, DamagedFilesAreReportedAndTheModuleStillStarts) {
  const struct {
    std::string text, message;
  } cases[] = {
      {"", "EXCEPT: Fichier d'exceptions vide : "},
      {"// cp 437x\ntomato : <a>\n", "EXCEPT: jeu de caracteres inconnu dans "},
      {"tomato : <a>\n" + std::string(600, 'x') + "\n", "line too long"},
  };
  for (const auto& c : cases) {
    TraceCapture trace;
    Except h(c.text);
    EXPECT_TRUE(h.init_ok());
    EXPECT_NE(trace.Text().find(c.message), std::string::npos) << trace.Text();
    h.Words("it stays");
    EXPECT_EQ(Short(h.Run()), "it _ stays");
  }
}

TEST(ExceptDictionary, TheKalDictionaryUsesKnownLabelsOnly) {
  // Reads the dictionary shipped with the sources and checks each bracketed transcription label by
  // label.
  FILE* f = std::fopen(TALIVO_SOURCE_DIR "/data/kal_userdic.txt", "r");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> block;
  ASSERT_TRUE(ExceptCompile(f, "kal_userdic.txt", &block));
  std::fclose(f);
  ExceptDict d;
  ASSERT_TRUE(ExceptDictView(block.data(), block.size(), &d));
  EXPECT_GE(d.count, 20u);
  int transcriptions = 0;
  for (uint32_t off = ExceptFirstEntry; off < d.table; off = ExceptEntryAfter(d, off)) {
    const char* key = ExceptEntryKey(d, off);
    const char* code = ExceptEntryCode(d, off);
    if (const char* open = std::strchr(code, '[')) {
      ++transcriptions;
      std::string unknown;
      char phone[768] = {};
      // The callback collects every label the phonetic parser does not know, so an empty string
      // means all labels were known.
      PredocPhoneticText(SYC_LANG_ENGLISH, open + 1, static_cast<int>(std::strcspn(open + 1, "]")), phone,
                         sizeof phone,
                         [](void* ctx, const char* label, int k) { static_cast<std::string*>(ctx)->append(label, k); },
                         &unknown);
      EXPECT_EQ(unknown, "") << key;
      // Names and content words carry a stress; a function word ("the",
      // a determiner) may be written unstressed.
      const bool function_word = std::strstr(code, "(DT)") != nullptr;
      // '*' in the parsed output is the stress mark the test requires.
      if (!function_word) EXPECT_NE(std::strchr(phone, '*'), nullptr) << key << ": no stress";
    }
  }
  EXPECT_GE(transcriptions, 15);
}

TEST(ExceptLoad, MissingDictionaryAndOptions) {
  {
    TraceCapture trace;
    // Without user.txt the missing dictionary is reported, and init still succeeds.
    FrontHarness h(ExceptModuleEntry(), {{"voix.dsc", kVoices}});
    EXPECT_TRUE(h.init_ok());
    EXPECT_NE(trace.Text().find("Module except, loadfile : impossible de trouver l'userdic user.txt\n"),
              std::string::npos);
  }
  for (const char* option : {"/h", "/H"}) {
    Except h(kDictionary, {option});
    h.Words("tomato");
    // /h leaves the word untouched, while /H compiles in memory and still matches.
    EXPECT_EQ(Short(h.Run()), std::string(option) == "/h" ? "tomato" : "tomato=t @ . * m ei . t ou /NN");
  }
}

}  // namespace
