// pitchend WAV: prints "START END" in Hz, the pitch trend of the last
// voiced 200 ms; exits 1 when the file has too little voiced speech.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "pitchend/pitchend.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pitchend WAV\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s;
  int rate = 0;
  std::string error;
  if (!pitchend::ReadWav(bytes, &s, &rate, &error)) {
    std::fprintf(stderr, "pitchend: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  double start, end;
  if (!pitchend::EndTrend(pitchend::Track(s, rate), 0.2, &start, &end)) {
    std::fprintf(stderr, "pitchend: %s: too little voiced speech\n", argv[1]);
    return 1;
  }
  std::printf("%.1f %.1f\n", start, end);
  return 0;
}
