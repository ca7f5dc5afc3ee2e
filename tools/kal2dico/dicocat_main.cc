// dicocat DIR VOICE OUT.wav SYMBOL...: joins the diphones of a phone
// sequence straight from a linear dictionary (VOICE.dsc, .seg, .ana and the
// access table it names), each from its first to its last mark, without
// prosody, and writes a 16-bit mono WAV file. Used by the listening test.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dico.h"

namespace {

// Reads the whole file as raw bytes; returns false only when the file cannot be opened.
bool Slurp(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

// Little-endian readers; callers check that at + 4 (or at + 2) lies within b before calling.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// Reports on stderr and returns exit status 1.
int Fail(const std::string& why) {
  std::fprintf(stderr, "dicocat: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Needs the directory, voice, output and at least two symbols, because each diphone takes a pair
  // of phones.
  if (argc < 6) return Fail("usage: dicocat DIR VOICE OUT.wav SYMBOL SYMBOL...");
  const std::string dir = argv[1], voice = argv[2];
  std::string dsc, seg, ana, axm;
  if (!Slurp(dir + "/" + voice + ".dsc", &dsc)) return Fail("no descriptor");
  // Logical lines without comments; the layout is the one kal2dico writes.
  std::vector<std::string> lines;
  std::istringstream in(dsc);
  for (std::string l; std::getline(in, l);) {
    // Drops everything from // onward, then trailing blanks, and skips lines left empty, so the
    // indices below count logical lines only.
    if (auto c = l.find("//"); c != std::string::npos) l.erase(c);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r')) l.pop_back();
    if (!l.empty()) lines.push_back(l);
  }
  // Positions follow WriteDico's output: 0 is the version, 10 the rate, 11 the coding, 14..16 the
  // access table, .seg and .ana names, 17 PHONEMES, and phone lines from 18 in number order. Only
  // linear coding is accepted, because samples are read as 16-bit words.
  if (lines.size() < 19 || lines[0] != "version Avril 92" || lines[11] != "NON_CODE" ||
      lines[17] != "PHONEMES")
    return Fail("descriptor is not a linear kal2dico descriptor");
  const int rate = std::stoi(lines[10]);
  std::vector<std::string> symbols;
  for (size_t i = 18; i < lines.size(); ++i) symbols.push_back(lines[i].substr(0, lines[i].find(' ')));
  if (!Slurp(dir + "/" + lines[14], &axm) || !Slurp(dir + "/" + lines[15], &seg) ||
      !Slurp(dir + "/" + lines[16], &ana))
    return Fail("cannot read the dictionary's files");
  const size_t n = symbols.size();
  // A table built for another phone count would put the cells at the wrong offsets.
  if (axm.size() != n * n * 4) return Fail("access table size does not match the phones");

  auto phone = [&](const std::string& s) -> int {
    for (size_t i = 0; i < n; ++i)
      if (symbols[i] == s) return int(i);
    return -1;
  };
  std::vector<int16_t> out;
  // Consecutive symbols overlap: a b c gives the diphones a-b and b-c.
  for (int a = 4; a + 1 < argc; ++a) {
    int l = phone(argv[a]), r = phone(argv[a + 1]);
    if (l < 0 || r < 0) return Fail(std::string("unknown phone ") + (l < 0 ? argv[a] : argv[a + 1]));
    size_t cell = (size_t(l) * n + size_t(r)) * 4;
    // The first 16 bits of a cell are the part; 0xFFFF means the pair has no unit.
    if (Le16(axm, cell) == 0xFFFF)
      return Fail(std::string("no diphone ") + argv[a] + "-" + argv[a + 1]);
    size_t unit = Le16(axm, cell + 2);
    // Units are numbered from 1. A unit of 0 fails the test below before rec is used.
    size_t rec = (unit - 1) * kal::kSegRecordSize;
    if (unit == 0 || rec + kal::kSegRecordSize > seg.size()) return Fail("unit beyond the .seg file");
    size_t start = size_t(Le32(seg, rec + kal::kSegSignalStart)) * kal::kSignalBlock;
    size_t end = (size_t(Le32(seg, rec + kal::kSegSignalEnd)) + 1) * kal::kSignalBlock;
    uint32_t first = Le32(seg, rec + kal::kSegFirstMark), last = Le32(seg, rec + kal::kSegLastMark);
    if (end > ana.size() || start >= end || first > last || last >= kal::kSegMaxMarks)
      return Fail("bad segmentation record");
    // Marks are sample positions counted from the diphone's first block.
    size_t from = Le32(seg, rec + kal::kSegMarks + 8 * first);
    size_t to = Le32(seg, rec + kal::kSegMarks + 8 * last);
    // At two bytes a sample, the last sample read sits at start + 2 * (to - 1), so this test keeps
    // every read inside the diphone's blocks.
    if (from > to || start + 2 * to > end) return Fail("marks beyond the diphone's signal");
    // Copies samples from the first mark up to, but not including, the last mark.
    for (size_t i = from; i < to; ++i) out.push_back(int16_t(Le16(ana, start + 2 * i)));
  }
  std::ofstream w(argv[3], std::ios::binary | std::ios::trunc);
  auto u32 = [&](uint32_t v) { w.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { w.write(reinterpret_cast<const char*>(&v), 2); };
  // 44-byte WAV header: the RIFF size is 36 plus the data bytes; then PCM format 1, one channel, a
  // byte rate of rate * 2, block align 2 and 16 bits.
  uint32_t bytes = uint32_t(out.size() * 2);
  w.write("RIFF", 4);
  u32(36 + bytes);
  w.write("WAVEfmt ", 8);
  u32(16); u16(1); u16(1); u32(uint32_t(rate)); u32(uint32_t(rate) * 2); u16(2); u16(16);
  w.write("data", 4);
  u32(bytes);
  w.write(reinterpret_cast<const char*>(out.data()), std::streamsize(bytes));
  w.close();
  if (!w) return Fail("cannot write the WAV file");
  std::printf("dicocat: %zu samples at %d Hz\n", out.size(), rate);
  return 0;
}
