// sig2wav IN OUT.wav: writes the samples of the SYC_SIG blocks of a
// byte-stream item file (as wsyc writes with "i/o syc") to a 16-bit mono
// WAV file at the rate of the last SYC_C_SIG.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sig2wav.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sig2wav ITEMS.syc OUT.wav\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sig2wav: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SigSamples sig;
  std::string error;
  if (!SigFromByteStream(bytes.data(), bytes.size(), &sig, &error)) {
    std::fprintf(stderr, "sig2wav: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (sig.rate == 0) {
    std::fprintf(stderr, "sig2wav: %s: no SYC_C_SIG, no signal\n", argv[1]);
    return 1;
  }
  if (sig.rates > 0)
    std::fprintf(stderr, "sig2wav: %s: the rate changes %d times; the WAV is at the last one, %d Hz\n", argv[1],
                 sig.rates, sig.rate);
  const std::vector<uint8_t> wav = SigWavBytes(sig.samples, sig.rate);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "sig2wav: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu samples at %d Hz in %d blocks\n", sig.samples.size(), sig.rate, sig.blocks);
  return 0;
}
