/*
 * Builds, measures, prints and queues the master's messages. SycMsgSetData zeroes the data buffer,
 * copies the data and sets the length to the header plus the data size, which SycMsgDataSize reads
 * back within 0..SYC_MSG_DATA_MAX. The receive queue has two buffers: a push fills the current
 * one, and a swap makes the other current and hands the caller the filled one with its count.
 */
#include "kernel/master_msg.h"

#include <cstdio>
#include <cstring>

#include "kernel/trace.h"

void SycMsgSetData(SycMsg* m, const void* data, int size) {
  if (size < 0) size = 0;
  // A negative size keeps no data; a size above SYC_MSG_DATA_MAX keeps only the first 4 bytes.
  if (size > SYC_MSG_DATA_MAX) size = 4;
  std::memset(m->data, 0, sizeof m->data);
  if (data && size) std::memcpy(m->data, data, static_cast<size_t>(size));
  m->length = SYC_MSG_HEADER + size;
}

int SycMsgDataSize(const SycMsg& m) {
  int n = m.length - SYC_MSG_HEADER;
  return n < 0 ? 0 : (n > SYC_MSG_DATA_MAX ? SYC_MSG_DATA_MAX : n);
}

int32_t SycMsgValue(const SycMsg& m) {
  int32_t v;
  std::memcpy(&v, m.data, 4);
  return v;
}

std::string SycMsgText(const SycMsg& m) {
  static const char* const kKinds[] = {
      " DBGIT  ", " DEBUG  ", " SYNCHRO", " MARK   ", " PAUSE  ", " REPRISE", " PARAM  ",
      " MEMO   ", " MODE   ", " SMOD   ", " PURGE  ", " CFLUX  ", " FLUXM  ", " FLUSW  ",
      nullptr,    " FIN    ", " STOP   ", " NOTIF  "};
  const char* cls = m.cls == SYC_MSG_ACK   ? " ACK"
                    : m.cls == SYC_MSG_RQT ? " RQT"
                    : m.cls == SYC_MSG_CMD ? " CMD"
                    : m.cls == SYC_MSG_NUL ? " NUL"
                    : m.cls == SYC_MSG_RAK ? " RAK"
                                           : " XXX";
  const char* kind = nullptr;
  if (m.kind >= 0 && m.kind < static_cast<int>(sizeof kKinds / sizeof kKinds[0])) kind = kKinds[m.kind];
  if (m.kind == SYC_MSG_CINIT) kind = " CINIT  ";
  if (m.kind == SYC_MSG_SWITCH1) kind = " SWITCH1  ";
  if (m.kind == SYC_MSG_SWITCH2) kind = " SWITCH2  ";
  char buf[160];
  std::snprintf(buf, sizeof buf, "( %d:%-2d)[ %d:%-2d]< %d:%-2d>\t%s%s %2d ", m.group, m.origin,
                m.path, m.secondary, m.set, m.position, cls, kind ? kind : " ?????  ",
                m.sequence);
  return buf;
}

void SycMsgQueuePush(SycMsgQueue* q, const SycMsg& m) {
  int& n = q->count[q->current];
  // With the buffer full, each further message overwrites the last slot.
  if (n >= SYC_MSG_QUEUE) {
    SycTrace(SYC_TRACE_INTERVENTION,
             "Bourrage sur le tampon de reception des requetes (remplis par le Sycmaster())\n"
             "BLOCAGE DU CANAL TRES PROBABLE\n");
    q->buf[q->current][SYC_MSG_QUEUE - 1] = m;
    return;
  }
  q->buf[q->current][n++] = m;
}

int SycMsgQueueSwap(SycMsgQueue* q, SycMsg** filled) {
  const int full = q->current;
  // Pushes made while the caller handles the filled buffer land in the other buffer. The filled
  // buffer is reused only at the next swap.
  q->current ^= 1;
  q->count[q->current] = 0;
  *filled = q->buf[full];
  const int n = q->count[full];
  q->count[full] = 0;
  return n;
}
