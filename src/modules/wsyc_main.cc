// wsyc: the standalone kernel with the engine's module table. Its command
// line is the kernel's own options (/c /v /r /e /g /i /o /s /d /m ...).
#include "kernel/main/wsyc.h"
#include "modules/module_table.h"

int main(int argc, char** argv) {
  static SycModule modules[SYC_MODULE_COUNT];
  SycSystemModules(modules);
  return SycWsycMain(argc, argv, modules, SYC_MODULE_COUNT);
}
