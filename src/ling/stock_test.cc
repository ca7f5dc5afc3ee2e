#include "ling/stock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace_capture_test_util.h"
#include "ling/lngst.h"

namespace {

// A module built on the frame. Its processing takes two turns (as a module
// working in stages does) and then tags every token "r<run>/<tokens>/<country>".
struct TestModule {
  Stock stock;
  int runs = 0;
  bool staged = false;
};

int Process(Stock* s) {
  auto* m = static_cast<TestModule*>(s->module);
  EXPECT_EQ(s->start, 0) << "the stock starts the ring";
  m->staged = !m->staged;
  if (m->staged) return 0;
  ++m->runs;
  int tokens = 0;
  for (int i = 0; i < s->count; ++i) tokens += StockOtherCode(StockCell(s, i)) < 0;
  const std::string tag = "r" + std::to_string(m->runs) + "/" + std::to_string(tokens) + "/" + std::to_string(s->country);
  for (int i = 0; i < s->count; ++i)
    if (StockOtherCode(StockCell(s, i)) < 0) CellSetText(ATOM_LNGST_TAG, tag.c_str(), StockCell(s, i));
  return 1;
}

// Exception items go onto the last token held.
int Take(Stock* s, SycItem* it) {
  if (it->code != SYC_EXCEPT) return 0;
  if (s->count > 0) CellSetText(ATOM_LNGST_XSC, "except", StockCell(s, s->count - 1));
  SycDrop(s->task, it);
  return 1;
}

constexpr StockSteps kSteps{"TEST\\STOCK", Process, Take, nullptr};

int Init(SycTask* t, const int* marks, int, char**, void*) {
  TestModule* m = SycOpenState<TestModule>(t);
  return m && StockOpen(&m->stock, t, kTaggerStock, &kSteps, m, marks);
}
int Go(SycTask* t) { return StockGo(&SycState<TestModule>(t)->stock); }
void Close(SycTask* t) {
  StockClose(&SycState<TestModule>(t)->stock);
  SycCloseState<TestModule>(t);
}
int Interrupt(SycTask* t, int code, void* data) { return StockInterrupt(&SycState<TestModule>(t)->stock, code, data); }

// The module between a producer and a consumer task. Voice 0 is American,
// voice 1 British, the others not English.
class Harness {
 public:
  Harness() {
    SykLinkBuffer(&in_, &task_);
    SykLinkBuffer(&task_, &out_);
    EXPECT_EQ(Init(&task_, nullptr, 0, nullptr, nullptr), 1);
    Stock& s = module().stock;
    s.voice_active[0] = s.voice_active[1] = 1;
    s.voice_country[0] = 850;
    s.voice_country[1] = 826;
    StockSetVoice(&s, 0);
  }
  ~Harness() {
    Close(&task_);
    for (SycTask* t : {&in_, &task_, &out_}) {
      SykCloseOut(t);
      SykCloseIn(t);
    }
  }
  TestModule& module() { return *SycState<TestModule>(&task_); }
  SycTask& task() { return task_; }
  int statuses() const { return statuses_; }  // every status the go entry returned

  void Word(const std::string& w) {
    CellPtr c(CellNew());
    CellSetText(ATOM_LNGST_WORD, w.c_str(), c.get());
    LngstWrite(&in_, c.get());
  }
  void Item(uint16_t code, uint32_t value = 0) {
    SycItem it = SycImmediate(code, value);
    SycPut(&in_, &it);
  }
  void Payload(uint16_t code, const std::string& bytes) {
    SycPutData(&in_, code, bytes.data(), static_cast<int>(bytes.size()));
  }
  void Sentence() { Item(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR)); }

  // Runs the module until it has taken all its input; what it wrote, one
  // line an item: a token as word/tag[/xsc], another item in its text form.
  std::vector<std::string> Run() {
    std::vector<std::string> got;
    for (int round = 0; round < 10000; ++round) {
      task_.steps = 0;
      task_.mode = 1;
      statuses_ |= Go(&task_);
      const size_t before = got.size();
      for (SycItem it = SycNext(&out_); it.code != SYC_NULL; it = SycNext(&out_)) {
        if (it.code == SYC_LNGST) {
          CellPtr c(CellNew());
          EXPECT_EQ(LngstRead(&out_, &it, c.get()), 1);
          std::string line = CellGetText(ATOM_LNGST_WORD, c.get());
          for (Atom a : {ATOM_LNGST_TAG, ATOM_LNGST_XSC})
            if (const char* v = CellGetText(a, c.get())) line += std::string("/") + v;
          got.push_back(line);
        } else {
          std::string payload(static_cast<size_t>(SycPayloadSize(it)), '\0');
          if (it.length) SycRead(&out_, payload.data(), static_cast<int>(payload.size()));
          it.data = payload.data();
          got.push_back(SycItemText(it, true, true));
        }
      }
      if (got.size() == before && (task_.input_empty || task_.status != 0)) break;
    }
    return got;
  }

 private:
  SycTask in_, task_, out_;
  int statuses_ = 0;
};

using Lines = std::vector<std::string>;

std::string Sgm(int kind, int number = 1) {
  return SycItemText(SycImmediate(SYC_SGM, SycMakeValue(number, kind)), true, true);
}
std::string Sil(int value) { return SycItemText(SycImmediate(SYC_SIL, static_cast<uint32_t>(value)), true, true); }

TEST(Stock, OtherItemsKeepTheirPlace) {
  Harness h;
  // Between sentences other items leave at once, in order.
  h.Item(SYC_SIL, 1);
  h.Payload(SYC_TXT, "abc");
  h.Item(SYC_SGM, SycMakeValue(7, SYC_SGM_MOT));
  const Lines first = h.Run();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], Sil(1));
  EXPECT_NE(first[1].find("abc"), std::string::npos);
  EXPECT_EQ(first[2], Sgm(SYC_SGM_MOT, 7));
  // Between words they wait with the words, and keep their place.
  h.Word("The");
  h.Item(SYC_SIL, 2);
  h.Word("cat");
  h.Item(SYC_EXCEPT);  // taken by the module: onto "cat"
  h.Item(SYC_SIL, 3);
  EXPECT_EQ(h.Run(), Lines{}) << "nothing leaves before the sentence ends";
  h.Sentence();
  EXPECT_EQ(h.Run(), (Lines{"The/r1/2/850", Sil(2), "cat/r1/2/850/except", Sil(3), Sgm(SYC_SGM_PHR)}));
  // A long sentence leaves in batches, in order.
  for (int i = 0; i < 80; ++i) h.Word("w" + std::to_string(i));
  h.Sentence();
  const Lines long_one = h.Run();
  ASSERT_EQ(long_one.size(), 81u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(long_one[static_cast<size_t>(i)], "w" + std::to_string(i) + "/r2/80/850");
}

TEST(Stock, LimitsForceProcessing) {
  const struct {
    int words;
    int others;
    const char* message;  // nullptr: nothing forced
  } cases[] = {
      {1, 99, nullptr},
      {1, 100, "TEST\\STOCK (%d): too many other items, forcing processing\n"},
      {499, 0, nullptr},
      {500, 0, "TEST\\STOCK (%d): too many items stocked, forcing processing\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.words << " words, " << k.others << " others");
    TraceCapture trace;
    Harness h;
    for (int i = 0; i < k.words; ++i) h.Word("w");
    for (int i = 0; i < k.others; ++i) h.Item(SYC_SIL, static_cast<uint32_t>(i));
    const Lines out = h.Run();
    const std::string said = trace.Text();
    if (!k.message) {
      EXPECT_EQ(out, Lines{});
      EXPECT_EQ(said, "");
      continue;
    }
    ASSERT_EQ(out.size(), static_cast<size_t>(k.words + k.others));
    EXPECT_EQ(out[0], "w/r1/" + std::to_string(k.words) + "/850");
    if (k.others) EXPECT_EQ(out.back(), Sil(k.others - 1));
    const std::string head(k.message, std::string(k.message).find('%'));
    const std::string tail = std::string(k.message).substr(std::string(k.message).find(')'));
    EXPECT_NE(said.find(head), std::string::npos) << said;
    EXPECT_NE(said.find(tail), std::string::npos) << said;
  }
}

TEST(Stock, EndOfStream) {
  for (const bool word : {true, false}) {
    SCOPED_TRACE(word);
    Harness h;
    if (word) h.Word("last");
    h.Item(SYC_FIN, 4);
    const Lines out = h.Run();
    const std::string fin = SycItemText(SycImmediate(SYC_FIN, 4), true, true);
    EXPECT_EQ(out, (word ? Lines{"last/r1/1/850", fin} : Lines{fin}));
    EXPECT_EQ(h.statuses(), 4) << "SykEnd ends the task with the item's value";
  }
}

TEST(Stock, VoicesChangeAfterTheTokensBeforeThem) {
  Harness h;
  h.Word("color");
  h.Item(SYC_VOX, 1);
  h.Word("colour");
  h.Sentence();
  h.Item(SYC_VOX, 2);  // not English: everything passes untouched
  h.Word("farbe");
  h.Item(SYC_SIL, 5);
  h.Item(SYC_VOX, 99);  // out of range: inactive too
  h.Word("x");
  const std::string vox1 = SycItemText(SycImmediate(SYC_VOX, 1), true, true);
  const std::string vox2 = SycItemText(SycImmediate(SYC_VOX, 2), true, true);
  const std::string vox99 = SycItemText(SycImmediate(SYC_VOX, 99), true, true);
  EXPECT_EQ(h.Run(), (Lines{"color/r1/1/850", vox1, "colour/r2/1/826", Sgm(SYC_SGM_PHR), vox2, "farbe", Sil(5),
                            vox99, "x"}));
  EXPECT_EQ(h.module().stock.country, 0);
}

TEST(Stock, AVoiceReadAlikeInsideASentenceKeepsItWhole) {
  // Voice 2 reads like voice 0 (American English): changing to it between
  // two words leaves one sentence, processed once at its end with the
  // change at its place; a change to British English inside the next one
  // still ends the stretch before it.
  Harness h;
  Stock& s = h.module().stock;
  s.voice_active[2] = 1;
  s.voice_country[2] = 850;
  h.Word("her");
  h.Item(SYC_VOX, 2);
  h.Word("bird");
  h.Sentence();
  h.Word("the");
  h.Item(SYC_VOX, 1);
  h.Word("colour");
  h.Sentence();
  const std::string vox1 = SycItemText(SycImmediate(SYC_VOX, 1), true, true);
  const std::string vox2 = SycItemText(SycImmediate(SYC_VOX, 2), true, true);
  EXPECT_EQ(h.Run(), (Lines{"her/r1/2/850", vox2, "bird/r1/2/850", Sgm(SYC_SGM_PHR), "the/r2/1/850", vox1,
                            "colour/r3/1/826", Sgm(SYC_SGM_PHR)}));
}

TEST(Stock, InterruptClearsEverything) {
  TraceCapture trace;
  SycTraceSetLevel(8);
  Harness h;
  h.Word("gone");
  h.Payload(SYC_TXT, "held payload");  // between words: held in a kernel block
  h.Word("too");
  EXPECT_EQ(h.Run(), Lines{});
  int voice = 1;
  EXPECT_EQ(Interrupt(&h.task(), SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(Interrupt(&h.task(), SYC_INT_PARAM, nullptr), 0);
  SycTraceSetLevel(0);
  const Stock& s = h.module().stock;
  EXPECT_EQ(s.count + s.side_count + s.words_pending + s.process_now, 0);
  EXPECT_NE(trace.Text().find("Interruption requete SYC_INT_RESET\n"), std::string::npos);
  EXPECT_NE(trace.Text().find("Interruption requete non traitee\n"), std::string::npos);
  h.Word("kept");
  h.Sentence();
  EXPECT_EQ(h.Run(), (Lines{"kept/r1/1/826", Sgm(SYC_SGM_PHR)}));
  EXPECT_EQ(Interrupt(&h.task(), SYC_INT_CLEAR, nullptr), 1);
}

TEST(Stock, RefusedAndEmptyTokensAreDropped) {
  TraceCapture trace;
  Harness h;
  h.Item(SYC_LNGST);  // length 0: ignored
  const std::string bad(30, '\x7f');  // offsets far outside the item
  h.Payload(SYC_LNGST, bad);
  h.Word("ok");
  h.Sentence();
  EXPECT_EQ(h.Run(), (Lines{"ok/r1/1/850", Sgm(SYC_SGM_PHR)}));
  EXPECT_NE(trace.Text().find("SYC_LNGST item refused"), std::string::npos);
}

}  // namespace
