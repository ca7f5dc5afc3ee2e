// sigsnr REF.syc TEST.syc [MIN_DB]: the segmental SNR of the signal of a
// byte-stream item file (as wsyc writes with "i/o syc") against another,
// after aligning them. Exits 1 when the sample counts differ by more than
// 1% or the SNR is below MIN_DB, 2 when a file cannot be read.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sig2wav/sig2wav.h"
#include "sigsnr.h"

namespace {

bool Read(const char* path, SigSamples* sig) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sigsnr: cannot open %s\n", path);
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  if (!SigFromByteStream(bytes.data(), bytes.size(), sig, &error)) {
    std::fprintf(stderr, "sigsnr: %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: sigsnr REF.syc TEST.syc [MIN_DB]\n");
    return 2;
  }
  SigSamples ref, test;
  if (!Read(argv[1], &ref) || !Read(argv[2], &test)) return 2;
  const int lag = SnrBestLag(ref.samples, test.samples, 256);
  const SegSnr snr = SegmentalSnr(ref.samples, test.samples, lag, 256);
  std::printf("samples: %zu and %zu; lag %d; segmental SNR %.2f dB over %d frames of 256\n", ref.samples.size(),
              test.samples.size(), lag, snr.db, snr.frames);
  const double a = static_cast<double>(ref.samples.size()), b = static_cast<double>(test.samples.size());
  if (a == 0 || std::abs(a - b) > 0.01 * a) {
    std::printf("the sample counts differ by more than 1%%\n");
    return 1;
  }
  if (argc == 4 && snr.db < std::atof(argv[3])) {
    std::printf("below %s dB\n", argv[3]);
    return 1;
  }
  return 0;
}
