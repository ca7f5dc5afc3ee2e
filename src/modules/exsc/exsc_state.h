// Internal state of the transcriber module.
#pragma once

#include "ling/stock.h"

struct ExscState {
  Stock stock;
  bool trace = false;  // /v: each word's source is traced
};
