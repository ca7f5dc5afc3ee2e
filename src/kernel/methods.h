// A transfer-method set: the seven slots through which a task reads and
// writes items on an external line (a module may fill them with its own set;
// by default they are the plain text methods).
#pragma once

#include "kernel/item.h"

struct SycMethods {
  // Opens an input by name (empty or null: the standard input); null on failure.
  void* (*open_input)(const char* name);
  void (*close_input)(void* state);
  // Reads the next item header. A payload item comes back with a null data
  // pointer; its bytes are then fetched with read_payload.
  SycItem (*read_item)(void* state);
  // Copies the next count payload bytes of the current item; returns the
  // number copied.
  int (*read_payload)(void* state, int count, void* dest);
  // Opens an output by name (empty or null: the standard output).
  void* (*open_output)(const char* name);
  void (*close_output)(void* state);
  // Writes one item; returns its length.
  int (*write_item)(void* state, const SycItem* item);
};
