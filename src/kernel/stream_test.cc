/*
 * Exercises the stream calls through two tasks, a_ as producer and b_ as consumer, over files,
 * pipes, a rotating buffer linking them, a null end and a module's own read method. Each test
 * builds input bytes by hand or puts items through a_, then reads them back through b_ and checks
 * codes, values, payload bytes, return counts, the task's status and the text the trace captured.
 * Payload ownership is followed from SycTake and SycKeep through SycPut, SycDrop, failure and
 * closing. The fixture closes both ends and the own data of each task after every test, and
 * removes the scratch directory.
 */
#include "kernel/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/flow.h"
#include "kernel/module.h"
#include "kernel/rotating_buffer.h"
#include "kernel/trace_capture_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Captures the trace and gives each test a scratch directory.
class StreamTest : public ::testing::Test {
 protected:
  // Level 0 keeps ordinary trace lines out, so the captured text holds only reports. mkdtemp
  // rewrites the XXXXXX in place, which is why the template is a writable local array; dir_ takes
  // its own copy before the array goes out of scope.
  void SetUp() override {
    SycTraceSetLevel(0);
    char tmpl[] = "/tmp/talivo_stream_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    // Runs for every test, including tests that never opened an end or already closed one. These
    // calls therefore have to accept an end that is closed or was never opened.
    for (SycTask* t : {&a_, &b_}) {
      SykCloseIn(t);
      SykCloseOut(t);
      SycClose(t);
    }
    std::string cmd = "rm -rf " + dir_;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Trace() { return trace_.Text(); }
  std::string Path(const char* name) { return dir_ + "/" + name; }
  void WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Gives an empty vector when the file cannot be opened, so a missing output fails the size check
  // in the caller rather than crashing.
  Bytes ReadFile(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    int c;
    while (f && (c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    if (f) std::fclose(f);
    return out;
  }
  // b_ reads the file with the given method.
  void OpenInput(const std::string& path, int method) {
    b_.input_method = method;
    ASSERT_EQ(SykOpenIn(&b_, path.c_str()), 0);
  }
  void LinkAB() { ASSERT_EQ(SykLinkBuffer(&a_, &b_), 0); }
  // Sizes the buffer from the pending item and reads it in one call. A short read is flagged here,
  // but the partly filled bytes are still returned.
  Bytes Fetch(SycTask* t, const SycItem& it) {
    Bytes out(static_cast<size_t>(SycPayloadSize(it)));
    EXPECT_EQ(SycRead(t, out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
    return out;
  }

  TraceCapture trace_;
  std::string dir_;
  SycTask a_, b_;  // a_ produces, b_ consumes
};

// Little-endian and big-endian byte forms written by hand.
void Put16(Bytes* b, int v, bool big) {
  auto u = static_cast<uint16_t>(v);
  if (big) {
    b->push_back(static_cast<uint8_t>(u >> 8));
    b->push_back(static_cast<uint8_t>(u));
  } else {
    b->push_back(static_cast<uint8_t>(u));
    b->push_back(static_cast<uint8_t>(u >> 8));
  }
}
void Put32(Bytes* b, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) {
    int shift = big ? 24 - 8 * i : 8 * i;
    b->push_back(static_cast<uint8_t>(v >> shift));
  }
}
// Builds an immediate item: the code, a zero length, then a 32-bit value, 8 bytes in all. This
// matches the 8 that SycPut returns for an immediate on a byte stream.
void Immediate(Bytes* b, int code, uint32_t value, bool big) {
  Put16(b, code, big);
  Put16(b, 0, big);
  Put32(b, value, big);
}
// The length field is the payload size, so the item takes 4 + size bytes. The caller must keep the
// size within a signed 16-bit length.
void WithPayload(Bytes* b, int code, const Bytes& payload, bool big) {
  Put16(b, code, big);
  Put16(b, static_cast<int>(payload.size()), big);
  b->insert(b->end(), payload.begin(), payload.end());
}

// SYC_PHO "a " with two points, in either byte order.
Bytes PhoPayload(bool big) {
  Bytes p;
  Put16(&p, 2, big);
  p.push_back('a');
  p.push_back(' ');
  Put16(&p, 120, big);
  Put16(&p, -80, big);
  p.insert(p.end(), {50, 5});  // duration 50, pitch +5
  Put16(&p, 300, big);
  p.insert(p.end(), {200, 0xF6});  // duration 200, pitch -10
  Put16(&p, -2, big);
  return p;
}

// On a byte stream a put returns the bytes written: 8 for an immediate, and 4 plus the payload
// length for a payload item.
TEST_F(StreamTest, ByteStreamRoundTripKeepsItemsAndPayloads) {
  a_.output_method = SYC_ITF_SYC;
  ASSERT_EQ(SykOpenOut(&a_, Path("out.syc").c_str()), 0);
  const std::string text = "Hello world\n";
  Bytes big(3000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  Bytes pho = PhoPayload(false);

  SycItem sil = SycImmediate(SYC_SIL, 250);
  EXPECT_EQ(SycPut(&a_, &sil), 8);
  EXPECT_EQ(SycPutData(&a_, SYC_TXT, text.data(), static_cast<int>(text.size())),
            4 + static_cast<int>(text.size()));
  SycItem handed = SycPayload(SYC_SIG, big.data(), static_cast<int>(big.size()));
  ASSERT_EQ(SycTake(&a_, &handed), 3000);  // a kernel block, filled then handed over
  std::memcpy(handed.data, big.data(), big.size());
  // Handing over the kernel block writes it and releases it; the caller's record is cleared so it
  // cannot free or reuse the block.
  EXPECT_EQ(SycPut(&a_, &handed), 3004);
  EXPECT_EQ(handed.length, 0);
  EXPECT_EQ(handed.data, nullptr);
  EXPECT_EQ(SycPutData(&a_, SYC_PHO, pho.data(), static_cast<int>(pho.size())), 4 + 16);
  EXPECT_EQ(a_.items_put, 4);
  SykCloseOut(&a_);

  Bytes file = ReadFile(Path("out.syc"));
  ASSERT_GE(file.size(), 8u);
  // Opening the output already wrote an 8-byte immediate before the first put. The reader consumes
  // it and never delivers it.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x01, 0x01, 0, 0, 1, 0, 0, 0}));

  OpenInput(Path("out.syc"), SYC_ITF_SYC);
  SycItem it = SycNext(&b_);  // SYC_C_BOUT is consumed, never delivered
  EXPECT_EQ(it.code, SYC_SIL);
  EXPECT_EQ(it.value, 250u);
  it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_TXT);
  EXPECT_EQ(it.length, static_cast<int>(text.size()));
  EXPECT_EQ(it.data, nullptr);  // not fetched yet
  Bytes got = Fetch(&b_, it);
  EXPECT_EQ(std::string(got.begin(), got.end()), text);
  it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_SIG);
  // Keep copies the pending payload into a kernel block, and the negative length marks the block
  // as the caller's to release. The SycDrop below releases it.
  ASSERT_EQ(SycKeep(&b_, &it), 3000);
  EXPECT_EQ(it.length, -3000);
  EXPECT_EQ(std::memcmp(it.data, big.data(), big.size()), 0);
  SycDrop(&b_, &it);
  it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_PHO);
  EXPECT_EQ(Fetch(&b_, it), pho);
  it = SycNext(&b_);
  EXPECT_EQ(it.code, SYC_FIN);
  EXPECT_EQ(it.value, SYC_FIN_STREAM);
  EXPECT_EQ(b_.status, 0);
}

// A SYC_C_BOUT item switches the byte order for the items after it. The reader swaps each 16-bit
// and 32-bit field by item code, so the caller sees the little-endian form.
TEST_F(StreamTest, BigEndianInputIsConvertedFieldByField) {
  Bytes s;
  Immediate(&s, SYC_C_BOUT, 0, false);  // big-endian from here
  Immediate(&s, SYC_SIL, 120, true);
  // The value packs the subkind in the high 16 bits and the number in the low 16: (48 << 16) | 7
  // reads back as subkind 48, number 7.
  Immediate(&s, SYC_SGM, (uint32_t{48} << 16) | 7u, true);
  WithPayload(&s, SYC_PHO, PhoPayload(true), true);
  WithPayload(&s, SYC_TXT, {'a', 'b', 'c', 'd'}, true);  // text: untouched
  Immediate(&s, SYC_C_BOUT, 1, true);                  // little-endian again
  Immediate(&s, SYC_SIL, 99, false);
  WriteFile(Path("be.syc"), s);
  OpenInput(Path("be.syc"), SYC_ITF_SYC);

  SycItem it = SycNext(&b_);
  EXPECT_EQ(it.code, SYC_SIL);
  EXPECT_EQ(it.value, 120u);
  it = SycNext(&b_);
  EXPECT_EQ(it.code, SYC_SGM);
  EXPECT_EQ(SycSubkind(it), 48);
  EXPECT_EQ(SycNumber(it), 7);
  it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_PHO);
  ASSERT_EQ(it.length, 16);
  // Part read, the rest kept: the kept block starts at the unread tail.
  uint8_t head[4];
  ASSERT_EQ(SycRead(&b_, head, 4), 4);
  EXPECT_EQ(SycGet16(head, 0), 2);
  EXPECT_EQ(head[2], 'a');
  EXPECT_EQ(head[3], ' ');
  // After 4 of the 16 bytes were read, Keep returns only the 12 still unread.
  ASSERT_EQ(SycKeep(&b_, &it), 12);
  Bytes full(head, head + 4);
  full.insert(full.end(), SycBytes(it), SycBytes(it) + 12);
  EXPECT_EQ(full, PhoPayload(false));  // n, P0, V0, 16-bit changes swapped; bytes kept
  SycDrop(&b_, &it);
  it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_TXT);
  EXPECT_EQ(Fetch(&b_, it), (Bytes{'a', 'b', 'c', 'd'}));
  it = SycNext(&b_);
  EXPECT_EQ(it.code, SYC_SIL);
  EXPECT_EQ(it.value, 99u);
  EXPECT_EQ(SycNext(&b_).code, SYC_FIN);
}

// Each case closes the previous input and clears the status first, because once the status is set
// every later read gives SYC_NULL.
TEST_F(StreamTest, DamagedByteStreamsFailTheTaskWithTheirClass) {
  struct Case {
    const char* what;
    Bytes bytes;
    int status;
    const char* message;
  };
  // Read as a little-endian signed 16-bit length, 0x00 0x80 is -32768. The header alone is enough
  // to reject the item.
  Bytes monstrous{SYC_TXT, 0, 0x00, 0x80};  // length -32768
  // Three bytes end inside the 4-byte header. The next case has a full header but only one of the
  // 4 value bytes.
  Bytes cut_header{SYC_SIL, 0, 0};
  Bytes cut_value{SYC_SIL, 0, 0, 0, 1};
  Bytes cut_big_payload;
  // A big-endian PHO announcing 16 bytes but carrying one. Unlike the little-endian cut after the
  // loop, SycNext itself already reports this one.
  Immediate(&cut_big_payload, SYC_C_BOUT, 0, false);
  Put16(&cut_big_payload, SYC_PHO, true);
  Put16(&cut_big_payload, 16, true);
  cut_big_payload.push_back(0);
  const Case cases[] = {
      {"monstrous", monstrous, SYC_ERR_INPUT, "-> item monstrueux sur stream d'entree.\n"},
      {"cut header", cut_header, SYC_ERR_INPUT, "-> fin d'entree en cours de lecture d'item.\n"},
      {"cut value", cut_value, SYC_ERR_INPUT, "-> fin d'entree en cours de lecture d'item.\n"},
      {"cut big-endian payload", cut_big_payload, SYC_ERR_INPUT,
       "-> fin d'entree en cours de lecture d'item.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SykCloseIn(&b_);
    b_.status = 0;
    WriteFile(Path("bad.syc"), c.bytes);
    OpenInput(Path("bad.syc"), SYC_ITF_SYC);
    EXPECT_EQ(SycNext(&b_).code, SYC_NULL);
    EXPECT_EQ(b_.status, c.status);
    // Trace() returns everything captured so far. The check proves the message appeared at some
    // point, not that it came from this particular case.
    EXPECT_NE(Trace().find(c.message), std::string::npos);
    EXPECT_EQ(SycNext(&b_).code, SYC_NULL);  // a failed task reads nothing more
  }
  // A payload cut short is found when it is read.
  SykCloseIn(&b_);
  b_.status = 0;
  // The header announces 10 bytes but only 2 follow. SycNext still delivers the item, and the
  // shortage shows up only when the payload is read.
  Bytes cut_payload{SYC_TXT, 0, 10, 0, 'a', 'b'};
  WriteFile(Path("bad.syc"), cut_payload);
  OpenInput(Path("bad.syc"), SYC_ITF_SYC);
  SycItem it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_TXT);
  uint8_t buf[10];
  EXPECT_EQ(SycRead(&b_, buf, 10), -1);
  EXPECT_EQ(b_.status, SYC_ERR_PAYLOAD);
  EXPECT_NE(Trace().find("-> fin d'entree inattendue.\n"), std::string::npos);
}

// On the non-blocking pipe method, a payload left unfetched is skipped by reading through it,
// since a pipe cannot seek.
TEST_F(StreamTest, PipeInputSkipsPayloadsByReading) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Bytes s;
  WithPayload(&s, SYC_SIG, Bytes(1500, 0x55), false);  // three pieces: 512, 512, 476
  Immediate(&s, SYC_SIL, 42, false);
  WithPayload(&s, SYC_SIG, Bytes(700, 0x11), false);
  Immediate(&s, SYC_PURGE, 0, false);
  Immediate(&s, SYC_SIL, 43, false);
  WithPayload(&s, SYC_SIG, Bytes(600, 0x22), false);
  // Cuts 100 bytes from the end, inside the last 600-byte payload, so only 500 of its bytes reach
  // the pipe.
  s.resize(s.size() - 100);  // cut inside the last payload
  ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  close(fds[1]);
  // Opening the /dev/fd path gives the input its own descriptor, so the test can close its copy at
  // once. After the loop the write end is closed too, and the reader sees the end of the stream.
  OpenInput("/dev/fd/" + std::to_string(fds[0]), SYC_ITF_NBLK);
  close(fds[0]);

  SycItem it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_SIG);
  EXPECT_EQ(it.length, 1500);
  it = SycNext(&b_);  // the 1500 bytes are read and discarded first
  EXPECT_EQ(it.code, SYC_SIL);
  EXPECT_EQ(it.value, 42u);
  it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_SIG);
  SycPurge(&b_, 2);  // drops the pending payload, then items up to SYC_PURGE
  it = SycNext(&b_);
  // The purge also consumed the SYC_PURGE item itself: the next item read is the SIL after it.
  EXPECT_EQ(it.code, SYC_SIL);
  EXPECT_EQ(it.value, 43u);
  it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_SIG);
  // Dropping reads through the rest of the payload, meets the end of the pipe, and fails the task
  // with SYC_ERR_PAYLOAD.
  SycDrop(&b_, &it);
  EXPECT_EQ(b_.status, SYC_ERR_PAYLOAD);
  EXPECT_NE(Trace().find("-> fin d'entree inattendue.\n"), std::string::npos);
}

// SYC_ITF_SYC skips unfetched payloads by seeking. On a pipe the seek fails, so the drop fails the
// task.
TEST_F(StreamTest, FileMethodOnAPipeCannotSeek) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Bytes s;
  WithPayload(&s, SYC_SIG, Bytes(100, 1), false);
  ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  close(fds[1]);
  OpenInput("/dev/fd/" + std::to_string(fds[0]), SYC_ITF_SYC);
  close(fds[0]);
  SycItem it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_SIG);
  SycDrop(&b_, &it);
  EXPECT_EQ(b_.status, SYC_ERR_PAYLOAD);
  EXPECT_NE(Trace().find("-> erreur interne, seek impossible.\n"), std::string::npos);
}

TEST_F(StreamTest, WriteToAClosedPipeFailsTheOutput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  a_.output_method = SYC_ITF_NBLK;
  ASSERT_EQ(SykOpenOut(&a_, ("/dev/fd/" + std::to_string(fds[1])).c_str()), 0);
  close(fds[1]);
  uint8_t bout[8];
  // The 8-byte opening immediate is already in the pipe before any put.
  ASSERT_EQ(read(fds[0], bout, 8), 8);
  EXPECT_EQ(Bytes(bout, bout + 8), (Bytes{0x01, 0x01, 0, 0, 1, 0, 0, 0}));
  close(fds[0]);  // the reader goes away: no SIGPIPE, a reported failure
  SycItem sil = SycImmediate(SYC_SIL, 10);
  EXPECT_EQ(SycPut(&a_, &sil), -1);
  EXPECT_EQ(a_.status, SYC_ERR_OUTPUT);
  EXPECT_NE(Trace().find("-> erreur 32 sur stream de sortie.\n"), std::string::npos);
  EXPECT_EQ(SycPut(&a_, &sil), -1);  // nothing more is transferred
}

// At level 2 a file loses only the pending payload, so the first SIL is still read. Level 3 goes
// straight to the end, and the end of the file is a normal SYC_FIN with status 0.
TEST_F(StreamTest, FilePurgeLevels) {
  Bytes s;
  WithPayload(&s, SYC_TXT, {'x', 'y'}, false);
  Immediate(&s, SYC_SIL, 1, false);
  Immediate(&s, SYC_SIL, 2, false);
  WriteFile(Path("p.syc"), s);
  OpenInput(Path("p.syc"), SYC_ITF_SYC);
  ASSERT_EQ(SycNext(&b_).code, SYC_TXT);
  SycPurge(&b_, 2);  // a file below level 3: only the pending payload
  EXPECT_EQ(SycNext(&b_).value, 1u);
  SycPurge(&b_, 3);  // level 3: to the end of the file
  EXPECT_EQ(SycNext(&b_).code, SYC_FIN);
  EXPECT_EQ(b_.status, 0);
}

// The buffer holds 1799 items. Reaching 1500 items switches the producer to mode 2 and records one
// SUSPEND request. The 1800th put is refused and fails the output.
TEST_F(StreamTest, RotatingBufferHoldsAtMost1799ItemsAndReportsHighWater) {
  LinkAB();
  for (int i = 1; i <= 1799; ++i) {
    SycItem it = SycImmediate(SYC_SIL, static_cast<uint32_t>(i));
    ASSERT_EQ(SycPut(&a_, &it), 8) << i;
    if (i == 1499) {
      EXPECT_EQ(a_.mode, 1);
      EXPECT_EQ(a_.flow_requests, 0);
    }
    if (i == 1500) {
      EXPECT_EQ(a_.mode, 2);
      EXPECT_EQ(a_.flow_request, SYK_FLOW_SUSPEND);
      EXPECT_EQ(a_.flow_requests, 1);
    }
  }
  EXPECT_EQ(a_.flow_requests, 1);  // asked once: the producer is already held
  SycItem last = SycImmediate(SYC_SIL, 1800);
  EXPECT_EQ(SycPut(&a_, &last), -1);
  EXPECT_EQ(a_.status, SYC_ERR_OUTPUT);
  EXPECT_NE(Trace().find("-> full buffer in SycPut()/SYC_ITF_BUFT. Increase SYC_GO_MAX_ITEM "
                         "value ( greater than 1799) in global/syc/sykimpl.h\n"),
            std::string::npos);

  // The consumer, marked wake-on-read, asks to resume its producer once the
  // level falls below low water.
  b_.wake_on_read = 1;
  // Reads until the consumer records a flow request. Of the 1799 items, 1500 are read, so the
  // RESUME comes as the level drops from 300 to 299.
  int read = 0;
  while (b_.flow_requests == 0) {
    SycItem it = SycNext(&b_);
    ASSERT_EQ(it.code, SYC_SIL);
    ASSERT_EQ(it.value, static_cast<uint32_t>(++read));
  }
  EXPECT_EQ(read, 1500);  // 299 left
  EXPECT_EQ(b_.flow_request, SYK_FLOW_RESUME);
}

TEST_F(StreamTest, RotatingBufferPayloadsAreCopiedOrHandedOver) {
  LinkAB();
  char mine[] = "abc";
  SycItem copied = SycPayload(SYC_TXT, mine, 3);
  // In a rotating buffer a payload put returns 8 plus the length (11 here), not the 4 plus length
  // of a byte stream. The caller's bytes are copied, so changing mine afterwards does not reach
  // the reader.
  EXPECT_EQ(SycPut(&a_, &copied), 11);
  EXPECT_EQ(copied.data, mine);  // the caller keeps its buffer
  mine[0] = 'X';                 // and may reuse it at once
  SycItem handed = SycPayload(SYC_TXT, nullptr, 4);
  ASSERT_EQ(SycTake(&a_, &handed), 4);
  std::memcpy(handed.data, "defg", 4);
  EXPECT_EQ(SycPut(&a_, &handed), 12);
  EXPECT_EQ(handed.length, 0);
  EXPECT_EQ(handed.data, nullptr);

  SycItem it = SycNext(&b_);
  ASSERT_EQ(it.length, 3);
  EXPECT_EQ(it.data, nullptr);
  // Putting it back without fetching the payload is refused.
  EXPECT_EQ(SycPut(&b_, &it), -1);
  EXPECT_EQ(b_.status, SYC_ERR_NO_PAYLOAD);
  EXPECT_NE(Trace().find("-> transmission de donnees non acquises dans SycPut().\n"),
            std::string::npos);
  b_.status = 0;
  char got[3];
  // Two bytes are read, then the single byte left, then 0 once the payload is used up.
  EXPECT_EQ(SycRead(&b_, got, -2), 2);  // a negative count counts as positive
  EXPECT_EQ(SycRead(&b_, got + 2, 10), 1);
  EXPECT_EQ(std::string(got, 3), "abc");
  EXPECT_EQ(SycRead(&b_, got, 1), 0);
  it = SycNext(&b_);
  ASSERT_EQ(SycKeep(&b_, &it), 4);
  EXPECT_EQ(std::string(static_cast<char*>(it.data), 4), "defg");
  SycDrop(&b_, &it);
  // An empty buffer gives SYC_NULL and marks the input empty; nothing is waiting to be read.
  EXPECT_EQ(SycNext(&b_).code, SYC_NULL);
  EXPECT_EQ(b_.input_empty, 1);
}

// Each kernel block is freed exactly once (AddressSanitizer reports leaks
// and double frees): kept, handed over, copied, dropped, left in a buffer
// that is closed, and held by a task that fails midway.
TEST_F(StreamTest, PayloadOwnershipAcrossKeepDropCloseAndFailure) {
  // Six identical items are put, and each one takes a different ownership path below: kept and
  // dropped, dropped unread, left pending, kept and handed over, pending at failure, and left in
  // the buffer.
  LinkAB();
  char text[] = "payload";
  for (int i = 0; i < 6; ++i) ASSERT_GT(SycPutData(&a_, SYC_TXT, text, 7), 0);
  SycItem it = SycNext(&b_);
  ASSERT_EQ(SycKeep(&b_, &it), 7);  // kept, then dropped
  SycDrop(&b_, &it);
  it = SycNext(&b_);
  SycDrop(&b_, &it);  // dropped unread
  it = SycNext(&b_);  // left pending: the next read frees it
  it = SycNext(&b_);
  ASSERT_EQ(SycKeep(&b_, &it), 7);  // kept, then handed over to a null output
  b_.output_method = SYC_ITF_NULL;
  ASSERT_EQ(SykOpenOut(&b_, ""), 0);
  // The null output takes the block and releases it. It returns the payload length alone, with no
  // header bytes added.
  EXPECT_EQ(SycPut(&b_, &it), 7);
  EXPECT_EQ(it.data, nullptr);
  it = SycNext(&b_);  // pending when the task fails
  SycItem bad = SycPayload(SYC_TXT, nullptr, 3);
  // A positive length with a null data pointer is neither fetched nor owned, so the put is refused
  // and the task fails.
  EXPECT_EQ(SycPut(&b_, &bad), -1);
  SycItem late = SycPayload(SYC_TXT, nullptr, 5);
  ASSERT_EQ(SycTake(&b_, &late), 5);
  EXPECT_EQ(SycPut(&b_, &late), -1);  // a failed task still frees what it was given
  EXPECT_EQ(late.data, nullptr);
  EXPECT_EQ(SycNext(&b_).code, SYC_NULL);
  // One item left in the buffer, one pending: closing the input frees both;
  // the producer's end goes last.
  SykCloseIn(&b_);
  SycItem after = SycPayload(SYC_TXT, text, 7);
  EXPECT_GT(SycPut(&a_, &after), 0);  // the buffer lives until both ends close
  SykCloseOut(&a_);
}

// Take refuses a zero length and otherwise allocates the block, negating the length. Trunc accepts
// any n from 0 to the current size, and 0 releases the block and clears the record. A
// positive-length caller buffer is refused, since it is not a kernel block.
TEST_F(StreamTest, TakeAndTrunc) {
  SycItem it = SycPayload(SYC_SIG, nullptr, 0);
  EXPECT_EQ(SycTake(&a_, &it), -1);
  EXPECT_NE(Trace().find("-> SycTake()pour une longueur de 0.\n"), std::string::npos);
  it.length = 100;
  ASSERT_EQ(SycTake(&a_, &it), 100);
  EXPECT_EQ(it.length, -100);
  EXPECT_EQ(SycTrunc(&a_, &it, 101), -1);
  EXPECT_EQ(SycTrunc(&a_, &it, -1), -1);
  EXPECT_NE(Trace().find("-> longueur incorrecte dans SycTrunc().\n"), std::string::npos);
  EXPECT_EQ(SycTrunc(&a_, &it, 10), 10);
  EXPECT_EQ(it.length, -10);
  EXPECT_EQ(SycTrunc(&a_, &it, 0), 0);
  EXPECT_EQ(it.length, 0);
  EXPECT_EQ(it.data, nullptr);
  char mine[4];
  SycItem producer = SycPayload(SYC_TXT, mine, 4);
  EXPECT_EQ(SycTrunc(&a_, &producer, 2), -1);
  EXPECT_NE(Trace().find("-> SycTrunc() sur donnee non-Syc.\n"), std::string::npos);
}

TEST_F(StreamTest, PutPhraseWrapsAfter32766) {
  LinkAB();
  // Starting at 32765, the three puts carry 32765, 32766 and then 0 after the wrap, which leaves
  // the counter at 1.
  int counter = 32765;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SycPutPhrase(&a_, &counter), 8);
  EXPECT_EQ(counter, 1);
  for (int expected : {32765, 32766, 0}) {
    SycItem it = SycNext(&b_);
    EXPECT_EQ(it.code, SYC_SGM);
    EXPECT_EQ(SycSubkind(it), SYC_SGM_PHR);
    EXPECT_EQ(SycNumber(it), expected);
  }
}

// The buffer ends up holding TXT, TXT, a SYC_FIN and TXT, and the first TXT is then read.
TEST_F(StreamTest, BufferPurgeLevels) {
  LinkAB();
  char text[] = "abc";
  SycPutData(&a_, SYC_TXT, text, 3);
  SycPutData(&a_, SYC_TXT, text, 3);
  SycItem fin = SycImmediate(SYC_FIN, SYC_FIN_MODE);
  SycPut(&a_, &fin);
  SycPutData(&a_, SYC_TXT, text, 3);
  ASSERT_EQ(SycNext(&b_).code, SYC_TXT);
  SycPurge(&b_, 0);  // only the pending payload
  // Level 0 only discards the first TXT's payload, leaving three items in the buffer. Level 1 then
  // removes the second TXT and the SYC_FIN, so only the last TXT remains before the buffer is
  // empty.
  EXPECT_EQ(b_.input_position, 0);
  EXPECT_EQ(SycBufferLevel(*static_cast<SycRotatingBuffer*>(b_.input_state)), 3);
  SycPurge(&b_, 1);  // up to and including the SYC_FIN
  SycItem it = SycNext(&b_);
  EXPECT_EQ(it.code, SYC_TXT);
  EXPECT_EQ(SycNext(&b_).code, SYC_NULL);
}

// A module's own read method: an end value of 16 or more is a failure.
SycItem FailingRead(void*) { return SycImmediate(SYC_FIN, 32); }
// A static gives a pointer that is non-null and outlives the call; the test never reads the state.
void* DummyOpen(const char*) {
  static int state;
  return &state;
}
void DummyClose(void*) {}

TEST_F(StreamTest, PlainInputAndModuleMethods) {
  WriteFile(Path("in.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
  // Here the whole six-byte file arrives as a single SYC_TXT item, followed by SYC_FIN.
  OpenInput(Path("in.txt"), SYC_ITF_PLAIN);
  SycItem it = SycNext(&b_);
  ASSERT_EQ(it.code, SYC_TXT);
  ASSERT_EQ(SycKeep(&b_, &it), 6);
  EXPECT_EQ(std::string(static_cast<char*>(it.data), 6), "hello\n");
  SycDrop(&b_, &it);
  EXPECT_EQ(SycNext(&b_).code, SYC_FIN);
  SykCloseIn(&b_);

  SycModule own{};
  own.methods.open_input = DummyOpen;
  own.methods.close_input = DummyClose;
  own.methods.read_item = FailingRead;
  // With a module set, opening a name that is no file succeeds through the module's open method.
  // The FIN value of 32 from its read becomes the task's status.
  b_.module = &own;
  ASSERT_EQ(SykOpenIn(&b_, "x"), 0);
  EXPECT_EQ(SycNext(&b_).code, SYC_NULL);
  EXPECT_EQ(b_.status, 32);
  SykCloseIn(&b_);
  // Cleared because own lives on this stack frame, and TearDown would otherwise close the input
  // through it.
  b_.module = nullptr;
}

TEST_F(StreamTest, OpeningAndForcedInputs) {
  // Level 1 lets the opening and closing lines into the trace. SYC_ITF_SYC shows there as method
  // 0.
  SycTraceSetLevel(1);
  b_.input_method = SYC_ITF_SYC;
  EXPECT_EQ(SykOpenIn(&b_, Path("missing").c_str()), -1);
  EXPECT_NE(Trace().find("-> impossible to open  " + Path("missing") + ".\n"), std::string::npos);
  b_.input_method = 7;
  EXPECT_EQ(SykOpenIn(&b_, "x"), -1);
  EXPECT_NE(Trace().find("-> erreur interne, methode de transfert inconnue (7).\n"),
            std::string::npos);
  WriteFile(Path("f.syc"), {});
  OpenInput(Path("f.syc"), SYC_ITF_SYC);
  EXPECT_NE(Trace().find("OUVERTURE sur " + Path("f.syc") + " par methode 0.\n"),
            std::string::npos);
  EXPECT_EQ(SykOpenIn(&b_, "again"), -1);
  EXPECT_NE(Trace().find("-> try to open ( \"again\")  yet opened input.\n"), std::string::npos);
  SykCloseIn(&b_);
  EXPECT_NE(Trace().find("FERMETURE\n"), std::string::npos);
  SycTraceSetLevel(0);

  struct Case {
    int set, method, flag, result, method_after;
  };
  // An input-set task with a byte-stream input becomes plain when the flag is set and null when it
  // is not; a rotating buffer is kept. Tasks in other sets keep their method, with a result of 0
  // for the synthesis set and 1 for the output set with a buffer.
  const Case cases[] = {
      {SYC_SET_IN, SYC_ITF_SYC, 1, 1, SYC_ITF_PLAIN},
      {SYC_SET_IN, SYC_ITF_SYC, 0, 1, SYC_ITF_NULL},
      {SYC_SET_IN, SYC_ITF_BUFT, 0, 1, SYC_ITF_BUFT},
      {SYC_SET_SYN, SYC_ITF_SYC, 1, 0, SYC_ITF_SYC},
      {SYC_SET_OUT, SYC_ITF_BUFT, 1, 1, SYC_ITF_BUFT},
  };
  for (const Case& c : cases) {
    SycTask t;
    t.set = c.set;
    t.input_method = c.method;
    EXPECT_EQ(SycForceInput(&t, c.flag), c.result);
    EXPECT_EQ(t.input_method, c.method_after);
  }

  // The null input reads nothing; a closed output only counts.
  SycTask t;
  t.input_method = SYC_ITF_NULL;
  ASSERT_EQ(SykOpenIn(&t, ""), 0);
  EXPECT_EQ(SycNext(&t).code, SYC_NULL);
  SycItem sil = SycImmediate(SYC_SIL, 5);
  // The output of t was never opened, so the put writes nothing and returns 0, yet it still counts
  // in items_put.
  EXPECT_EQ(SycPut(&t, &sil), 0);
  EXPECT_EQ(t.items_put, 1);
  SykCloseIn(&t);

  // Allocates 64 bytes of own data and records the roles. The last byte reads as zero. Closing
  // clears the pointer.
  ASSERT_NE(SycOpen(&t, 64, 3), nullptr);
  EXPECT_EQ(t.roles, 3);
  EXPECT_EQ(SycOwnData(&t), t.own_data);
  EXPECT_EQ(static_cast<char*>(SycOwnData(&t))[63], 0);
  SycClose(&t);
  EXPECT_EQ(SycOwnData(&t), nullptr);
}

// At level 4, each item put is traced with ">" and each item read with "<". The third read repeats
// SYC_NULL, and the check shows it is not traced a second time.
TEST_F(StreamTest, ItemLinesAtTraceLevel4) {
  LinkAB();
  SycTraceSetLevel(4);
  SycItem sil = SycImmediate(SYC_SIL, 40);
  SycPut(&a_, &sil);
  SycNext(&b_);
  SycNext(&b_);
  SycNext(&b_);  // a repeated SYC_NULL is traced once
  SycTraceSetLevel(0);
  std::string t = Trace();
  EXPECT_NE(t.find("> SYC_SIL          40 ms\n"), std::string::npos) << t;
  EXPECT_NE(t.find("< SYC_SIL          40 ms\n"), std::string::npos) << t;
  size_t first = t.find("< SYC_NULL");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(t.find("< SYC_NULL", first + 1), std::string::npos);
}

}  // namespace
