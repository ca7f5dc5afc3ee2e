// itemcat: carries items from a plain input
// (a file or the standard input) to a plain output (a file or the standard
// output), printing each in its text form.
//
//   itemcat [/e trace-file] [/g trace-level] [input [output]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/plain.h"
#include "kernel/trace.h"

int main(int argc, char** argv) {
  std::vector<const char*> files;
  SycTraceSetName("itemcat");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/e") == 0 && i + 1 < argc) {
      SycTraceOpen(argv[++i]);
    } else if (std::strcmp(argv[i], "/g") == 0 && i + 1 < argc) {
      SycTraceSetLevel(std::atoi(argv[++i]));
    } else {
      files.push_back(argv[i]);
    }
  }
  const SycMethods& m = kSycPlainMethods;
  void* in = m.open_input(files.size() > 0 ? files[0] : "");
  void* out = m.open_output(files.size() > 1 ? files[1] : "");
  if (!in || !out) {
    std::fprintf(stderr, "itemcat: cannot open %s\n", !in ? "the input" : "the output");
    return 1;
  }
  std::vector<unsigned char> payload;
  for (;;) {
    SycItem it = m.read_item(in);
    if (it.length != 0) {
      payload.resize(static_cast<size_t>(SycPayloadSize(it)));
      m.read_payload(in, SycPayloadSize(it), payload.data());
      it.data = payload.data();
    }
    if (it.code == SYC_FIN) break;
    m.write_item(out, &it);
  }
  m.close_input(in);
  m.close_output(out);
  SycTraceClose();
  return 0;
}
