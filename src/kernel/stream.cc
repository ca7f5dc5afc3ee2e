/*
 * Moves items through a task's two ends: an input read item by item with its payload, and an
 * output that items are put on. Each end works through a byte stream, the module's plain methods,
 * a rotating buffer shared with another task, or nothing. input_position is -1 while the input is
 * closed; otherwise it holds the unread bytes of the current item's payload, which SycRead,
 * SycKeep and SycDrop consume and the next SycNext skips. A payload already in memory sits in
 * input_block. A negative item length marks a block the caller owns.
 */
#include "kernel/stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/byte_stream.h"
#include "kernel/flow.h"
#include "kernel/item_text.h"
#include "kernel/module.h"
#include "kernel/plain.h"
#include "kernel/rotating_buffer.h"
#include "kernel/trace.h"

namespace {

// Records an error class; the first class of a failure is kept.
void SetClass(SycTask* task, int cls) {
  // Only the class bits change: the low four bits of status are kept, and a status already failed
  // is left alone.
  if (task->status < SYC_STATUS_FAILED) task->status = (task->status & 0xF) | cls;
}

bool Failed(const SycTask* task) { return task->status >= SYC_STATUS_FAILED; }
bool IsByteStream(int method) { return method == SYC_ITF_SYC || method == SYC_ITF_NBLK; }

// The task's method set: its module's slots, the plain methods where empty.
SycMethods MethodsOf(const SycTask* task) {
  // Starts from the plain set and replaces each slot the module fills in, so a module may override
  // only some methods.
  SycMethods m = kSycPlainMethods;
  if (!task->module) return m;
  const SycMethods& own = task->module->methods;
  if (own.open_input) m.open_input = own.open_input;
  if (own.close_input) m.close_input = own.close_input;
  if (own.read_item) m.read_item = own.read_item;
  if (own.read_payload) m.read_payload = own.read_payload;
  if (own.open_output) m.open_output = own.open_output;
  if (own.close_output) m.close_output = own.close_output;
  if (own.write_item) m.write_item = own.write_item;
  return m;
}

void FreeInputBlock(SycTask* task) {
  std::free(task->input_block);
  task->input_block = nullptr;
  task->input_block_size = 0;
}

// Releases a handed-over payload and clears the caller's record.
void Release(SycItem* item) {
  if (item->length < 0) std::free(item->data);
  item->length = 0;
  item->value = 0;
  item->data = nullptr;
}

// Copies n (<= input_position) bytes of the pending payload; n or -1.
int ReadPending(SycTask* task, void* dest, int n) {
  if (n <= 0) return 0;
  if (task->input_block) {
    // The unread bytes are the block's tail: with a block of 10 bytes and 4 left, copying starts
    // at offset 6. Callers keep n within input_position, so the copy stays inside the block.
    int offset = task->input_block_size - task->input_position;
    std::memcpy(dest, task->input_block + offset, static_cast<size_t>(n));
    task->input_position -= n;
    if (task->input_position == 0) FreeInputBlock(task);
    return n;
  }
  int got = -1;
  if (IsByteStream(task->input_method)) {
    got = SycByteRead(task, task->input_state, dest, n);
  } else if (task->input_method == SYC_ITF_PLAIN) {
    got = MethodsOf(task).read_payload(task->input_state, n, dest);
    // A short read from the plain method is taken as an unexpected end of input and marks a
    // payload error.
    if (got != n) {
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> fin d'entree inattendue.\n");
      SetClass(task, SYC_ERR_PAYLOAD);
      got = -1;
    }
  }
  // On any failure the rest of the payload is given up, so later reads see nothing pending; any
  // other method leaves got at -1 and ends here too.
  if (got < 0) {
    task->input_position = 0;
    return -1;
  }
  task->input_position -= n;
  return n;
}

// Skips the rest of the pending payload; 0 or -1.
int SkipPending(SycTask* task) {
  const int n = task->input_position > 0 ? task->input_position : 0;
  const bool held = task->input_block != nullptr;
  if (held) FreeInputBlock(task);
  if (task->input_position > 0) task->input_position = 0;
  // A held block already contains the whole payload, so freeing it skips the payload without
  // touching the stream.
  if (n == 0 || held) return 0;
  if (IsByteStream(task->input_method)) return SycByteSkip(task, task->input_state, n);
  if (task->input_method == SYC_ITF_PLAIN) {
    SycMethods m = MethodsOf(task);
    uint8_t scratch[512];
    // The plain method set offers only reads, so the payload is read into scratch and dropped
    // piece by piece; 1200 bytes take reads of 512, 512 and 176.
    for (int left = n; left > 0;) {
      int piece = std::min(left, 512);
      if (m.read_payload(task->input_state, piece, scratch) != piece) {
        SYC_REPORT(SYC_TRACE_PERTE, task, "-> fin d'entree inattendue.\n");
        SetClass(task, SYC_ERR_PAYLOAD);
        return -1;
      }
      left -= piece;
    }
  }
  return 0;
}

// The next item without the trace line and the flow-control request.
SycItem NextRaw(SycTask* task, bool* low_water) {
  *low_water = false;
  SycItem it;
  // Returns an empty item when the input is closed, set to nothing, or the status is non-zero at
  // all, not only failed.
  if (task->input_position < 0 || task->input_method == SYC_ITF_NULL || task->status != 0)
    return it;
  // Unread payload of the previous item is skipped first, so the stream stands at the next item.
  if (task->input_position > 0 || task->input_block) {
    if (SkipPending(task) < 0) return it;
  }
  switch (task->input_method) {
    case SYC_ITF_SYC:
    case SYC_ITF_NBLK: {
      uint8_t* block = nullptr;
      it = SycByteNext(task, task->input_state, &block);
      // The byte stream may hand back the payload already read into a block; it becomes
      // input_block, sized by the item length, for SycRead and SycKeep.
      if (block) {
        task->input_block = block;
        task->input_block_size = it.length;
      }
      if (it.code == SYC_NULL && Failed(task)) return SycItem{};
      break;
    }
    case SYC_ITF_PLAIN: {
      it = MethodsOf(task).read_item(task->input_state);
      // The payload is fetched later through read_payload, never through the item's pointer.
      it.data = nullptr;
      // A FIN item with no payload and a value at or above SYC_STATUS_FAILED carries the module's
      // failure, which is added to status instead of being returned.
      if (it.code == SYC_FIN && it.length == 0 && it.value >= SYC_STATUS_FAILED) {
        task->status += static_cast<int>(it.value);
        return SycItem{};
      }
      if (it.length < 0) {
        SYC_REPORT(SYC_TRACE_PERTE, task, "-> item monstrueux sur stream d'entree.\n");
        SetClass(task, SYC_ERR_INPUT);
        return SycItem{};
      }
      break;
    }
    case SYC_ITF_BUFT: {
      auto* b = static_cast<SycRotatingBuffer*>(task->input_state);
      // An empty buffer sets input_empty; low_water comes from the pop and feeds SycNext's flow
      // request.
      if (!SycBufferPop(b, &it, low_water)) {
        task->input_empty = 1;
        return SycItem{};
      }
      if (it.length != 0) {
        // The buffer's block becomes the held payload, and the item is rewritten to a positive
        // length, the same form the other methods give.
        task->input_block = static_cast<uint8_t*>(it.data);
        task->input_block_size = SycPayloadSize(it);
        it.length = static_cast<int16_t>(task->input_block_size);
        it.data = nullptr;
        it.value = 0;
      }
      break;
    }
    default:
      return SycItem{};
  }
  task->input_empty = 0;
  // Readers may take the payload, up to this many bytes, until the next SycNext.
  task->input_position = it.length;
  ++task->items_read;
  return it;
}

}  // namespace

// ---------------------------------------------------------------------------
// Own data.

void* SycOpen(SycTask* task, int size, int roles) {
  std::free(task->own_data);
  // Any earlier own data is freed first; at least one byte is allocated, so a size of 0 still
  // yields a non-null zeroed block.
  task->own_data = std::calloc(static_cast<size_t>(std::max(size, 1)), 1);
  if (!task->own_data) {
    SYC_REPORT(SYC_TRACE_PERTE, task,
               "-> malloc() impossible pour les donnees propres dans SycOpen().\n");
    return nullptr;
  }
  task->roles = roles;
  return task->own_data;
}

void* SycOwnData(const SycTask* task) { return task->own_data; }

void SycClose(SycTask* task) {
  std::free(task->own_data);
  task->own_data = nullptr;
}

// ---------------------------------------------------------------------------
// Reading.

SycItem SycNext(SycTask* task) {
  bool low_water;
  SycItem it = NextRaw(task, &low_water);
  // At trace level 4 each item is traced, but a run of NULL items is traced only once, until a
  // non-NULL item clears input_null_traced.
  if (SycTraceLevel() >= 4 && !(it.code == SYC_NULL && task->input_null_traced)) {
    SYC_REPORT(SYC_TRACE_PLAIN, task, "< %s\n", SycItemText(it, true, true));
  }
  task->input_null_traced = it.code == SYC_NULL;
  // A task set to wake on read asks the flow to resume it when its buffer fell to low water, when
  // input ran out with a NULL, or on a NIP item.
  if (task->wake_on_read && (low_water || it.code == SYC_NULL || it.code == SYC_NIP))
    SykRequestFlow(task, SYK_FLOW_RESUME);
  return it;
}

int SycRead(SycTask* task, void* dest, int count) {
  if (Failed(task)) return -1;
  // The sign of count is ignored and the read is clamped to what is left: with 5 bytes pending, a
  // count of 8 reads 5.
  if (count < 0) count = -count;
  int n = std::min(count, task->input_position);
  if (n <= 0) return 0;
  return ReadPending(task, dest, n);
}

int SycKeep(SycTask* task, SycItem* item) {
  // An item that already owns a block is not read again; only its size is returned.
  if (item->length < 0 && item->data) return -item->length;  // already a kernel block
  int n = task->input_position;
  if (n <= 0 || Failed(task)) {
    item->length = 0;
    item->data = nullptr;
    return 0;
  }
  if (task->input_block) {
    // Hand the block over, its unread tail moved to the front.
    uint8_t* block = task->input_block;
    // With a 10-byte block and 4 unread, offset is 6 and bytes 6 to 9 move to 0 to 3; the
    // allocation keeps its size while the length says 4.
    int offset = task->input_block_size - n;
    if (offset > 0) std::memmove(block, block + offset, static_cast<size_t>(n));
    task->input_block = nullptr;
    task->input_block_size = 0;
    task->input_position = 0;
    item->data = block;
    item->length = static_cast<int16_t>(-n);
    item->value = 0;
    return n;
  }
  void* block = std::malloc(static_cast<size_t>(n));
  if (!block) {
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur de malloc dans SycKeep().\n");
    SetClass(task, SYC_ERR_MEMORY);
    item->length = 0;
    return -1;
  }
  // A failed read frees the new block; ReadPending has already given up the rest of the payload.
  if (ReadPending(task, block, n) != n) {
    std::free(block);
    item->length = 0;
    item->data = nullptr;
    return -1;
  }
  item->data = block;
  item->length = static_cast<int16_t>(-n);
  item->value = 0;
  return n;
}

void SycDrop(SycTask* task, SycItem* item) {
  // An owned block is freed; otherwise the current item's unread payload is skipped, so the next
  // SycNext starts clean.
  if (item->length < 0 && item->data) {
    std::free(item->data);
  } else if (task->input_position > 0 || task->input_block) {
    SkipPending(task);
  }
  item->length = 0;
  item->data = nullptr;
}

// ---------------------------------------------------------------------------
// Building and putting.

int SycTake(SycTask* task, SycItem* item) {
  // Only a positive length can be taken: it becomes the size of a zeroed block for the caller to
  // fill, marked owned by the negative length.
  if (item->length <= 0) {
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> SycTake()pour une longueur de %d.\n", item->length);
    return -1;
  }
  int n = item->length;
  void* block = std::calloc(static_cast<size_t>(n), 1);
  if (!block) {
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur de malloc dans SycTake().\n");
    return -1;
  }
  item->data = block;
  item->length = static_cast<int16_t>(-n);
  return n;
}

int SycTrunc(SycTask* task, SycItem* item, int n) {
  if (item->length >= 0 || !item->data) {
    SYC_REPORT(SYC_TRACE_ATTENTION, task, "-> SycTrunc() sur donnee non-Syc.\n");
    return -1;
  }
  // An owned block can be cut to any length from 0 to its current size; 0 frees it.
  if (n < 0 || n > -item->length) {
    SYC_REPORT(SYC_TRACE_ATTENTION, task, "-> longueur incorrecte dans SycTrunc().\n");
    return -1;
  }
  if (n == 0) {
    Release(item);
    return 0;
  }
  // If realloc fails, the larger block is kept and only the recorded length shrinks, which still
  // fits inside it.
  if (void* shorter = std::realloc(item->data, static_cast<size_t>(n))) item->data = shorter;
  item->length = static_cast<int16_t>(-n);
  return n;
}

int SycPut(SycTask* task, SycItem* item) {
  if (SycTraceLevel() >= 4 && item) {
    SYC_REPORT(SYC_TRACE_PLAIN, task, "> %s\n", SycItemText(*item, true, true));
  }
  if (!item) return 0;
  if (item->length != 0 && item->data == nullptr) {
    SYC_REPORT(SYC_TRACE_PERTE, task,
               "-> transmission de donnees non acquises dans SycPut().\n");
    SetClass(task, SYC_ERR_NO_PAYLOAD);
    return -1;
  }
  const bool handed = item->length < 0;
  const int size = SycPayloadSize(*item);
  // NULL and NOP items, and any item while the output is closed, count as put and are dropped,
  // returning the payload size as if written; an owned block is freed.
  if (item->code == SYC_NULL || item->code == SYC_NOP || task->output_open < 0) {
    ++task->items_put;
    if (handed) Release(item);
    return size;
  }
  if (Failed(task)) {
    if (handed) Release(item);
    return -1;
  }
  int result = -1;
  bool kept = false;
  bool high = false;
  switch (task->output_method) {
    case SYC_ITF_SYC:
    case SYC_ITF_NBLK:
      result = SycByteWrite(task, task->output_state, *item);
      break;
    case SYC_ITF_PLAIN: {
      // The module gets a copy whose length is the positive payload size, whatever the item's
      // ownership.
      SycItem shown = *item;
      shown.length = static_cast<int16_t>(size);
      result = MethodsOf(task).write_item(task->output_state, &shown);
      break;
    }
    case SYC_ITF_BUFT: {
      auto* b = static_cast<SycRotatingBuffer*>(task->output_state);
      SycItem record = *item;
      // The buffer stores only owned blocks, so a payload the caller did not hand over is copied
      // into a fresh block first.
      if (size > 0) {
        if (!handed) {
          record.data = std::malloc(static_cast<size_t>(size));
          if (!record.data) {
            SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur de malloc dans SycPut()/SYC_ITF_BUFT.\n");
            SetClass(task, SYC_ERR_MEMORY);
            break;
          }
          std::memcpy(record.data, item->data, static_cast<size_t>(size));
        }
        record.length = static_cast<int16_t>(-size);
        record.value = 0;
      }
      if (!SycBufferPush(b, record, &high)) {
        SYC_REPORT(SYC_TRACE_PERTE, task,
                   "-> full buffer in SycPut()/SYC_ITF_BUFT. Increase SYC_GO_MAX_ITEM value ( "
                   "greater than %ld) in global/syc/sykimpl.h\n",
                   task->items_put);
        SetClass(task, SYC_ERR_OUTPUT);
        // Only the copy made here is freed; a handed block is released below, like any block the
        // buffer did not keep.
        if (size > 0 && !handed) std::free(record.data);
        high = false;
        break;
      }
      // kept means the buffer now owns the block, so the caller's item is cleared below without
      // freeing it.
      kept = size > 0;
      result = size + 8;
      break;
    }
    case SYC_ITF_NULL:
      result = size;
      break;
    default:
      break;
  }
  if (result >= 0) ++task->items_put;
  // A handed block always leaves the caller's item empty: cleared if the buffer took the block,
  // freed otherwise.
  if (handed) {
    if (kept) {
      item->length = 0;
      item->value = 0;
      item->data = nullptr;
    } else {
      Release(item);
    }
  }
  // Past high water the producer asks once to be suspended; mode 2 records the request so later
  // puts do not repeat it.
  if (high && task->mode != 2) {
    SykRequestFlow(task, SYK_FLOW_SUSPEND);
    task->mode = 2;
  }
  return result;
}

int SycPutData(SycTask* task, uint16_t code, const void* data, int length) {
  if (length < -SYC_PAYLOAD_MAX || length > SYC_PAYLOAD_MAX) {
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> item monstrueux sur stream de sortie.\n");
    return -1;
  }
  SycItem it = SycPayload(code, data, length);
  return SycPut(task, &it);
}

int SycPutPhrase(SycTask* task, int* counter) {
  SycItem it = SycImmediate(SYC_SGM, SycMakeValue(*counter, SYC_SGM_PHR));
  int result = SycPut(task, &it);
  *counter = (*counter >= 32766 || *counter < 0) ? 0 : *counter + 1;
  return result;
}

// ---------------------------------------------------------------------------
// Purge.

void SycPurge(SycTask* task, int level) {
  if (SycTraceLevel() >= 3) {
    SYC_REPORT(SYC_TRACE_PLAIN, task, "PURGE\n");
  }
  // A closed, null or failed input is not purged; otherwise the current item's unread payload goes
  // first.
  if (task->input_position < 0 || task->input_method == SYC_ITF_NULL || Failed(task)) return;
  if (SkipPending(task) < 0) return;
  bool low;
  // level sets how far to go: SYC_ITF_SYC jumps to its end from level 3, NBLK and plain inputs
  // read on from level 2, and a buffer is emptied from level 1.
  switch (task->input_method) {
    case SYC_ITF_SYC:
      if (level >= 3) SycByteSeekEnd(task, task->input_state);
      break;
    case SYC_ITF_NBLK:
    case SYC_ITF_PLAIN:
      if (level < 2) break;
      // Read and drop up to a purge mark, the end of what is there, or the
      // end of the stream.
      for (;;) {
        SycItem it = NextRaw(task, &low);
        // Each item's payload is skipped before its code is tested, so nothing stays pending when
        // the loop stops.
        if (SkipPending(task) < 0) break;
        if (it.code == SYC_NULL || it.code == SYC_PURGE || it.code == SYC_FIN) break;
        if (task->input_method == SYC_ITF_PLAIN && it.code == SYC_NIP) break;
      }
      break;
    case SYC_ITF_BUFT:
      if (level >= 1) {
        auto* b = static_cast<SycRotatingBuffer*>(task->input_state);
        SycItem it;
        while (SycBufferPop(b, &it, &low)) {
          // Popped blocks are freed here; popping stops after a FIN item or when the buffer is
          // empty.
          if (it.length != 0) std::free(it.data);
          if (it.code == SYC_FIN) break;
        }
      }
      break;
    default:
      break;
  }
}

int SycForceInput(SycTask* task, int flag) {
  // A buffer input is left as it is; only a task whose set is SYC_SET_IN may switch between plain
  // and null input.
  if (task->input_method == SYC_ITF_BUFT) return 1;
  if (task->set != SYC_SET_IN) return 0;
  task->input_method = flag ? SYC_ITF_PLAIN : SYC_ITF_NULL;
  return 1;
}

// ---------------------------------------------------------------------------
// Opening and closing the ends.

int SykOpenIn(SycTask* task, const char* name) {
  const char* shown = name && name[0] ? name : "";
  // An input_position of 0 or more means the input is open, and it must be closed first.
  if (task->input_position >= 0) {
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> try to open ( \"%s\")  yet opened input.\n", shown);
    return -1;
  }
  void* state = nullptr;
  switch (task->input_method) {
    case SYC_ITF_SYC:
    case SYC_ITF_NBLK:
      state = SycByteOpenIn(task, name, task->input_method == SYC_ITF_NBLK);
      if (!state) return -1;
      break;
    case SYC_ITF_PLAIN:
      state = MethodsOf(task).open_input(shown);
      if (!state) {
        SYC_REPORT(SYC_TRACE_PERTE, task, "-> impossible d'ouvrir l'entree %s.\n", shown);
        return -1;
      }
      break;
    case SYC_ITF_BUFT:
      state = SycBufferNew();
      if (!state) {
        SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur de malloc() pour buffer tournant.\n");
        return -1;
      }
      break;
    case SYC_ITF_NULL:
      break;
    default:
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur interne, methode de transfert inconnue (%d).\n",
                 task->input_method);
      return -1;
  }
  // Opening resets the pending count and the NULL-trace flag, so the first NULL read is traced.
  task->input_state = state;
  task->input_position = 0;
  task->input_empty = 0;
  task->input_null_traced = false;
  if (SycTraceLevel() >= 1 && task->input_method != SYC_ITF_BUFT &&
      task->input_method != SYC_ITF_NULL) {
    SYC_REPORT(SYC_TRACE_PLAIN, task, "OUVERTURE sur %s par methode %d.\n", shown[0] ? shown : "stdin",
             task->input_method);
  }
  return 0;
}

void SykCloseIn(SycTask* task) {
  if (task->input_position < 0) return;
  // A held payload block is freed before the end is closed.
  FreeInputBlock(task);
  switch (task->input_method) {
    case SYC_ITF_SYC:
    case SYC_ITF_NBLK:
      SycByteCloseIn(task->input_state);
      break;
    case SYC_ITF_PLAIN:
      MethodsOf(task).close_input(task->input_state);
      break;
    case SYC_ITF_BUFT:
      SycBufferRelease(static_cast<SycRotatingBuffer*>(task->input_state));
      break;
    default:
      break;
  }
  task->input_state = nullptr;
  // -1 marks the input closed, which NextRaw, SycPurge and SykOpenIn test.
  task->input_position = -1;
  if (SycTraceLevel() >= 1 && task->input_method != SYC_ITF_BUFT &&
      task->input_method != SYC_ITF_NULL) {
    SYC_REPORT(SYC_TRACE_PLAIN, task, "FERMETURE\n");
  }
}

int SykOpenOut(SycTask* task, const char* name) {
  const char* shown = name && name[0] ? name : "";
  if (task->output_open >= 0) {
    SYC_REPORT(SYC_TRACE_PERTE, task,
               "-> tentative d'ouverture (sur \"%s\") d'une sortie deja ouverte.\n", shown);
    return -1;
  }
  void* state = nullptr;
  switch (task->output_method) {
    case SYC_ITF_SYC:
    case SYC_ITF_NBLK:
      state = SycByteOpenOut(task, name, task->output_method == SYC_ITF_NBLK);
      if (!state) return -1;
      break;
    case SYC_ITF_PLAIN:
      state = MethodsOf(task).open_output(shown);
      if (!state) {
        SYC_REPORT(SYC_TRACE_PERTE, task, "-> impossible d'ouvrir la sortie %s.\n", shown);
        return -1;
      }
      break;
    case SYC_ITF_NULL:
      break;
    case SYC_ITF_BUFT:  // a buffer output is made by SykLinkBuffer
    default:
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur interne, methode de transfert inconnue (%d).\n",
                 task->output_method);
      return -1;
  }
  task->output_state = state;
  task->output_open = 0;
  if (SycTraceLevel() >= 1 && task->output_method != SYC_ITF_NULL) {
    SYC_REPORT(SYC_TRACE_PLAIN, task, "OUVERTURE sur %s par methode %d.\n", shown[0] ? shown : "stdout",
             task->output_method);
  }
  return 0;
}

void SykCloseOut(SycTask* task) {
  if (task->output_open < 0) return;
  switch (task->output_method) {
    case SYC_ITF_SYC:
    case SYC_ITF_NBLK:
      SycByteCloseOut(task->output_state);
      break;
    case SYC_ITF_PLAIN:
      MethodsOf(task).close_output(task->output_state);
      break;
    case SYC_ITF_BUFT:
      SycBufferRelease(static_cast<SycRotatingBuffer*>(task->output_state));
      break;
    default:
      break;
  }
  task->output_state = nullptr;
  // -1 marks the output closed, so SycPut drops further items and SykOpenOut may open it again.
  task->output_open = -1;
  if (SycTraceLevel() >= 1 && task->output_method != SYC_ITF_BUFT &&
      task->output_method != SYC_ITF_NULL) {
    SYC_REPORT(SYC_TRACE_PLAIN, task, "FERMETURE\n");
  }
}

int SykLinkBuffer(SycTask* producer, SycTask* consumer) {
  if (producer->output_open >= 0) {
    SYC_REPORT(SYC_TRACE_PERTE, producer,
               "-> tentative d'ouverture (sur \"%s\") d'une sortie deja ouverte.\n", "");
    return -1;
  }
  // A closed consumer input is opened on a new buffer, and an input already on a buffer is shared,
  // so several producers can feed one consumer; any other open input is refused.
  if (consumer->input_position < 0) {
    consumer->input_method = SYC_ITF_BUFT;
    if (SykOpenIn(consumer, "") < 0) return -1;
  } else if (consumer->input_method != SYC_ITF_BUFT) {
    SYC_REPORT(SYC_TRACE_PERTE, consumer, "-> try to open ( \"%s\")  yet opened input.\n", "");
    return -1;
  }
  auto* b = static_cast<SycRotatingBuffer*>(consumer->input_state);
  // Each linked producer adds one user, matching the SycBufferRelease its SykCloseOut makes.
  ++b->users;
  // The output is set up here directly, because SykOpenOut refuses buffer outputs.
  producer->output_method = SYC_ITF_BUFT;
  producer->output_state = b;
  producer->output_open = 0;
  return 0;
}
