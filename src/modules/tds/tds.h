// The PSOLA synthesis module's entry in the module table.
#pragma once

#include "kernel/module.h"

constexpr const char* TDS_MODULE_NAME = "tds 1.0.3 24/02/97 (trait. psola - psolav1)";

SycModule TdsModuleEntry();
