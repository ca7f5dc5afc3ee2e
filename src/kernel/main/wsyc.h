// The standalone kernel: initialisation, execution and close in one thread,
// reading the external input line and writing the external output line as
// the channel description and the options say.
#pragma once

#include "kernel/module.h"

// Runs the kernel with the module table; returns the process exit status:
// 0 after a normal end, 1 after a failed start or a lost stream.
int SycWsycMain(int argc, char** argv, SycModule* modules, int count);
