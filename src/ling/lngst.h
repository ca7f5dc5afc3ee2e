// Token items (SYC_LNGST): one word, punctuation mark, sentence end or
// bracket with what the English modules add to it. Inside a module a token
// is a cell holding string values under the seven token-kind atoms; on the
// stream it is seven offsets (word, punct, eos, tag, xsc, bracket, comment)
// into a data area of NUL-terminated values whose byte 0 is 0, so that
// offset 0 means "absent".
#pragma once

#include <cstdint>

#include "kernel/item.h"
#include "kernel/task.h"
#include "ling/atoms.h"
#include "ling/cell.h"

constexpr int LNGST_DATA_SIZE = 768;                          // bytes of the data area at most
constexpr int LNGST_ITEM_MAX = SYC_LNGST_HEADER + LNGST_DATA_SIZE;
constexpr int LNGST_TOKEN_TEXT = 34;                          // the tokenizer keeps this much of a value

// The token-kind atoms in the order of the item's offsets (LNG_WORD...).
extern const Atom kLngstAtoms[LNG_PARTS];
// The kind of an atom, -1 when it is none of the seven.
int LngstKind(Atom key);

// Source name quoted by the messages of the reader and writers.
extern const char* const kLngstSource;

// Stores the values of a payload (from outside: every offset and value is
// checked against the payload first) into the cell with CellSetText; values
// under other keys stay. 1, or 0 after a message when the payload is refused
// (a length below 29 or negative, an offset outside the data area, a value
// without its NUL): then nothing is stored. The task only places the message.
int LngstParse(const void* payload, int length, Cell* c, const SycTask* task);
// Reads the payload of the current SYC_LNGST item (fetched with SycRead
// unless the item already holds it) and stores it as LngstParse does.
int LngstRead(SycTask* task, SycItem* item, Cell* c);

// Builds the payload of a cell into out (LNGST_ITEM_MAX bytes): returns its
// length, or 0 when the values do not fit the data area (after the message).
// A key that is not a token kind is reported and left out. The tokenizer's
// form cuts values to 34 characters, turns an empty comment into
// "_UNKNOWN_", converts word and punctuation to code page 437, leaves out
// empty values, and gives 0 without a message when no word, punctuation or
// bracket is left.
int LngstBuild(Cell* c, uint8_t* out, bool tokenizer, const SycTask* task, const char* source);

// Puts the cell as one SYC_LNGST item; 1 when put, 0 when the token was
// dropped, -1 when the put failed. source names the caller in messages
// (kLngstSource when null).
int LngstWrite(SycTask* task, Cell* c, const char* source = nullptr);
// The tokenizer's writer.
int LngstWriteToken(SycTask* task, Cell* c, const char* source = nullptr);
