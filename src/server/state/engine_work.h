// The engine's shared state as the engine thread sees it: the text input
// module takes the pending text in pieces and waits for work; the master
// takes the client's commands. The operations that queue commands are here
// too, since both sides meet in the command ring.
//
// Each operation takes the mutex with a bounded wait; when it is not
// obtained the operation changes nothing and says so in its result.
#pragma once

#include <cstdint>

#include "server/state/engine_state.h"

// Queues a client command: 1 when queued, 0 when nine already wait,
// MIRDAL_NOT_RUNNING when the kernel is not running (nothing queued),
// MIRDAL_LOCKED when the state could not be locked. An interrupt ('<') also
// sets the purge flag and empties the pending text. Wakes the engine thread.
int MirdalQueueCommand(MirdalEngine* e, char c, int32_t value);

// Takes the next piece of the pending text into buf (size bytes, at least
// 2), NUL-terminated; *length receives the piece's length (it may hold NUL
// bytes of the client's text, so the length is what counts). A text that
// does not fit is cut just before the last blank or period at index
// size - 1 down to 1 of what remains, or at size - 1 when there is none.
// Returns 2 when text remains, 1 for the last piece, 0 when there is no
// text, -1 once when a stop was asked (the trace says so), MIRDAL_LOCKED
// when the state could not be locked, MIRDAL_NO_MEMORY when size < 2.
int MirdalGetText(MirdalEngine* e, char* buf, int size, int* length);

// Empties the pending text; answers a pending interrupt with message 1159
// (1, 1) to the client window. False when the state could not be locked
// (reported in the trace).
bool MirdalDiscardText(MirdalEngine* e);

// The master's command step: the next command character and its value, or
// 0 when the queue is empty (the idle mark then becomes 2) or the state
// could not be locked. An interrupt queued after a stop was reported is
// dropped, and the memory of the stop with it.
int MirdalTakeCommand(MirdalEngine* e, int32_t* value);

// When the master found the queue empty: tells the client (1154) and waits
// up to 5000 ms for the event (threaded), or waits for the next window
// message (not threaded). Returns at once otherwise.
void MirdalWaitForWork(MirdalEngine* e);

// Wakes the engine thread.
void MirdalWake(MirdalEngine* e);
