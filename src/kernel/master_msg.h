// Messages between the master, the kernel and the tasks, and the kernel's
// double receive queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SYC_MSG_HEADER = 40;
constexpr int SYC_MSG_DATA_MAX = 272;

struct SycMsg {
  int32_t length = SYC_MSG_HEADER;  // 40 + data length
  int16_t group = 2;       // path group, 0 to 2
  int16_t origin = 1;      // 1 kernel or task, -1 application, 0 the master
  int16_t path = 0;        // path number in the group; -2: see secondary
  int16_t secondary = -1;  // used when path is -2
  int16_t set = -1;        // sender's set, -1 for the kernel, master or a command
  int16_t position = -1;   // sender's position in its channel
  int16_t result = -3;     // 0 done, -1 refused, -2 invalid, -3 not yet answered
  int16_t cls = 2;         // SYC_MSG_ACK ...
  int16_t want_answer = 0;
  int16_t kind = 0;        // SYC_MSG_* kind
  int16_t notif = 0;       // notification kind for the client
  int16_t sequence = 0;
  int32_t stamp[3] = {0, 0, 0};
  uint8_t data[SYC_MSG_DATA_MAX] = {};
};
static_assert(sizeof(SycMsg) == 312 && offsetof(SycMsg, data) == SYC_MSG_HEADER);

enum : int16_t {  // classes
  SYC_MSG_ACK = 0,
  SYC_MSG_RQT = 1,
  SYC_MSG_CMD = 2,
  SYC_MSG_RAK = -1,
  SYC_MSG_NUL = -2,
};
enum : int16_t {  // results
  SYC_MSG_DONE = 0,
  SYC_MSG_REFUSED = -1,
  SYC_MSG_INVALID = -2,
  SYC_MSG_PENDING = -3,
};
enum : int16_t {  // kinds
  SYC_MSG_DBGIT = 0, SYC_MSG_DEBUG = 1, SYC_MSG_SYNCHRO = 2, SYC_MSG_MARK = 3,
  SYC_MSG_PAUSE = 4, SYC_MSG_REPRISE = 5, SYC_MSG_PARAM = 6, SYC_MSG_MEMO = 7,
  SYC_MSG_MODE = 8, SYC_MSG_SMOD = 9, SYC_MSG_PURGE = 10, SYC_MSG_CFLUX = 11,
  SYC_MSG_FLUXM = 12, SYC_MSG_FLUSW = 13, SYC_MSG_FIN = 15, SYC_MSG_STOP = 16,
  SYC_MSG_NOTIF = 17, SYC_MSG_CINIT = 24, SYC_MSG_SWITCH1 = 27, SYC_MSG_SWITCH2 = 28,
};

// Sets the data; more than 272 bytes keeps only the first 32-bit word.
void SycMsgSetData(SycMsg* m, const void* data, int size);
int SycMsgDataSize(const SycMsg& m);
int32_t SycMsgValue(const SycMsg& m);  // the first 32-bit word of the data

// The trace line of a message: header, class, kind and sequence.
std::string SycMsgText(const SycMsg& m);

// The kernel's receive queue: the master appends to the current buffer; the
// kernel swaps the two at each tick and handles the filled one.
constexpr int SYC_MSG_QUEUE = 25;
struct SycMsgQueue {
  SycMsg buf[2][SYC_MSG_QUEUE];
  int count[2] = {0, 0};
  int current = 0;
};
// Appends; a 26th message overwrites the 25th after a report.
void SycMsgQueuePush(SycMsgQueue* q, const SycMsg& m);
// Swaps the buffers; *filled receives the messages to handle and the result
// is their number.
int SycMsgQueueSwap(SycMsgQueue* q, SycMsg** filled);
