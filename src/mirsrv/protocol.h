// The client protocol as it travels on Linux: numbers of the messages, the
// layout of the shared record, and the names of the transport.
//
// The client makes two connected socket pairs and starts the server with one
// end of each as inherited descriptors (or starts it with a socket path in a
// directory only its user can open: the server listens there and accepts two
// connections from processes of its own user, others refused). The first
// connection carries the thread messages (the client's calls, the server's
// 1286 replies, and the window messages of the server's main thread: the
// ping), the second the window messages the engine thread sends (audio, events,
// notifications, the engine's 1286 notices). The shared record is memory the
// client creates; its descriptor travels with message 1285.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
  MIRSRV_MSG_CLOSE = 16,     // WM_CLOSE
  MIRSRV_MSG_QUIT = 18,      // WM_QUIT
  MIRSRV_MSG_CALL = 1283,    // (operation, 0): result only stored in the record
  MIRSRV_MSG_CALL_REPLY = 1284,  // (operation, 0): result also replied with 1286
  MIRSRV_MSG_CONNECT = 1285,     // descriptor of the record attached; lparam: client thread
  MIRSRV_MSG_REPLY = 1286,
  MIRSRV_MSG_REGISTER = 1287,    // lparam: client process id
  MIRSRV_MSG_PING = 1157,
  MIRSRV_MSG_NOTIF = 0xC000,     // the number MIRDAL_NOTIF is registered as
  MIRSRV_MSG_COPYDATA = 0x004A,  // WM_COPYDATA (the copy-data code is the record kind)
};

// The shared record (little-endian 32-bit fields).
enum : size_t {
  MIRSRV_REC_CLIENT_VALUE = 4,
  MIRSRV_REC_RESULT = 8,
  MIRSRV_REC_START_FLAGS = 12,
  MIRSRV_REC_VALUE = 32,
  MIRSRV_REC_WINDOW = 40,
  MIRSRV_REC_AREA_REF = 64,     // 4 x 32 bits: the areas as the server resolves them
  MIRSRV_REC_AREA_OFFSET = 80,  // 4 x 32 bits: offsets from the start, 0 none
  MIRSRV_REC_SIZE = 96,
};

// The two connections are made in this order.
enum : int { MIRSRV_CONN_THREAD = 0, MIRSRV_CONN_WINDOW = 1 };
