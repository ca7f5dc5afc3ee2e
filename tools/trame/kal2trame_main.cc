// kal2trame DIR: codes the linear kal dictionary of DIR (kal.dsc, kal.seg,
// kal.ana, kal.axm) into its trame-coded, compressed variant kalt: frames
// (kalt.ana), packed segmentation records (kalt.seg), an access table of
// 8-byte entries (kalt.axm), the descriptor (kalt.dsc), the decompression
// descriptor (kalt.dcp) and its nine tables (kalt_*.txt).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "trame/trame_enc.h"

namespace {

bool Load(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Closing before the check makes a failure to flush the written bytes count as a failed save too.
bool Save(const std::string& path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), std::streamsize(size));
  f.close();
  if (!f) {
    std::fprintf(stderr, "kal2trame: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}

// The pitch marks of one unit: positions relative to its first mark, each mark's voiced word, and
// the boundary mark's index counted from the first mark.
struct Marks {
  std::vector<int32_t> pos;
  std::vector<uint16_t> voiced;
  int boundary = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kal2trame DATA_DIR\n");
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  const std::string dir = argv[1];
  std::vector<uint8_t> seg, ana, axm, dsc;
  if (!Load(dir + "/kal.seg", &seg) || !Load(dir + "/kal.ana", &ana) || !Load(dir + "/kal.axm", &axm) ||
      !Load(dir + "/kal.dsc", &dsc)) {
    std::fprintf(stderr, "kal2trame: cannot read the kal dictionary in %s\n", dir.c_str());
    return 1;
  }
  // kal.seg is read as records of 2112 bytes, and a trailing partial record is ignored.
  const size_t units = seg.size() / 2112;
  std::vector<trame::Signal> signals(units);
  std::vector<Marks> marks(units);
  for (size_t u = 0; u < units; ++u) {
    const size_t r = u * 2112;
    // A record holds the unit's first and last 512-byte blocks of kal.ana at bytes 16 and 20 and
    // its first, boundary and last mark indices at 36, 40 and 44. From byte 64 come 8-byte marks,
    // each a 4-byte position and a 2-byte voiced word.
    const uint32_t start = Get32(seg, r + 16), end = Get32(seg, r + 20);
    const uint32_t first = Get32(seg, r + 36), bnd = Get32(seg, r + 40), last = Get32(seg, r + 44);
    // last <= 255 keeps the marks inside the record, since mark 255 ends at 64 + 8 * 255 + 6 =
    // 2110 bytes; the block test keeps reads inside kal.ana.
    if (end < start || (uint64_t{end} + 1) * 512 > ana.size() || first > bnd || bnd > last || last > 255) {
      std::fprintf(stderr, "kal2trame: segmentation record %zu is incorrect\n", u);
      return 1;
    }
    Marks& m = marks[u];
    const int32_t m0 = int32_t(Get32(seg, r + 64 + 8 * first));
    for (uint32_t i = first; i <= last; ++i) {
      m.pos.push_back(int32_t(Get32(seg, r + 64 + 8 * i)) - m0);
      m.voiced.push_back(Get16(seg, r + 64 + 8 * i + 4));
    }
    m.boundary = int(bnd - first);
    trame::Signal& s = signals[u];
    // Samples start m0 samples into block start and run to the end of block end, e.g. start 3 and
    // m0 10 begin at byte 3 * 512 + 20 = 1556.
    for (size_t i = size_t(start) * 512 + size_t(m0) * 2; i + 1 < (size_t(end) + 1) * 512; i += 2)
      s.samples.push_back(float(int16_t(Get16(ana, i))));
    s.last = m.pos.back();
  }

  trame::Coded coded = trame::Encode(signals);

  // Packed segmentation records and the access table of 8-byte entries.
  std::vector<uint8_t> packed;
  // A packed record holds the unit's first frame, then the end (frame_value plus the last mark),
  // negated when the last mark is unvoiced. Then come +2 or -2 for the first mark's voicing, h,
  // boundary - 1 and frame_value. When h > 0, h follows again with h mark-to-mark steps, each
  // negated when its later mark is unvoiced.
  std::vector<uint32_t> offset(units), length(units);
  for (size_t u = 0; u < units; ++u) {
    const Marks& m = marks[u];
    offset[u] = uint32_t(packed.size());
    // h counts the marks strictly between the first and the last: marks at 0, 80 and 200 give h 1
    // and one step, 80, while the last mark is carried by the end field.
    const int h = int(m.pos.size()) - 2;
    const int32_t end = coded.frame_value + m.pos.back();
    Put32(&packed, uint32_t(coded.first_frame[u]));
    Put32(&packed, uint32_t(m.voiced.back() ? end : -end));
    Put16(&packed, uint16_t(m.voiced.front() ? 2 : -2));
    Put16(&packed, uint16_t(h));
    Put16(&packed, uint16_t(m.boundary - 1));
    Put16(&packed, uint16_t(coded.frame_value));
    if (h > 0) {
      Put16(&packed, uint16_t(h));
      for (int i = 1; i <= h; ++i) {
        int d = m.pos[size_t(i)] - m.pos[size_t(i - 1)];
        Put16(&packed, uint16_t(int16_t(m.voiced[size_t(i)] ? d : -d)));
      }
    }
    length[u] = uint32_t(packed.size()) - offset[u];
  }
  std::vector<uint8_t> axm8;
  // kal.axm cells are a 2-byte word and a 1-based unit number. An empty word, unit 0 or a unit
  // beyond the count gives an entry of offset 0, length 0 and word 0xFFFF.
  for (size_t cell = 0; cell + 4 <= axm.size(); cell += 4) {
    const uint16_t word = Get16(axm, cell), unit = Get16(axm, cell + 2);
    if (word == 0xFFFF || unit == 0 || unit > units) {
      Put32(&axm8, 0);
      Put16(&axm8, 0);
      Put16(&axm8, 0xFFFF);
    } else {
      Put32(&axm8, offset[unit - 1u]);
      Put16(&axm8, uint16_t(length[unit - 1u]));
      Put16(&axm8, word);
    }
  }

  // The descriptor: kal's, compressed and trame-coded, naming kalt's files.
  std::istringstream in(std::string(dsc.begin(), dsc.end()));
  std::string line, text;
  bool phones = false, names_done = false;
  // Lines from PHONEMES on are copied as they are. Before them the header lines are rewritten, and
  // after INTEL the lines up to PHONEMES are dropped in favour of kalt's five file names.
  while (std::getline(in, line)) {
    if (line == "PHONEMES") phones = true;
    if (phones) {
      text += line + "\n";
      continue;
    }
    if (names_done) continue;
    if (line.rfind("// Acoustic dictionary kal:", 0) == 0)
      line = "// Acoustic dictionary kalt: the kal voice trame-coded (16 kbit/s) by kal2trame";
    if (line == "NON_COMPRESSE") line = "COMPRESSE";
    if (line == "NON_CODE") line = "TRAME";
    text += line + "\n";
    if (line == "INTEL") {
      text += "kalt\nkalt.axm\nkalt.seg\nkalt.ana\nkalt.dcp\n";
      names_done = true;
    }
  }

  // The i-th table is saved under kTableSuffix[i], so this order pairs with that array's.
  const std::string* tables[9] = {&coded.qmlt, &coded.qnf,   &coded.qrms,  &coded.hmlt, &coded.hrms,
                                  &coded.qvec1, &coded.qvec2, &coded.noise, &coded.seq};
  std::string dcp = trame::DescriptorText("kalt");
  // The && chain and the loop's ok test stop at the first file that cannot be written.
  bool ok = Save(dir + "/kalt.ana", coded.frames.data(), coded.frames.size()) &&
            Save(dir + "/kalt.seg", packed.data(), packed.size()) &&
            Save(dir + "/kalt.axm", axm8.data(), axm8.size()) &&
            Save(dir + "/kalt.dsc", text.data(), text.size()) && Save(dir + "/kalt.dcp", dcp.data(), dcp.size());
  size_t table_bytes = 0;
  for (int i = 0; i < 9 && ok; ++i) {
    ok = Save(dir + "/kalt_" + trame::kTableSuffix[i] + ".txt", tables[i]->data(), tables[i]->size());
    table_bytes += tables[i]->size();
  }
  if (!ok) return 1;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // Frames are 32 bytes, the 256 bits that the average use is reported against.
  std::printf("kal2trame: %zu diphones, %zu frames (%.1f bits used of 256 on average)\n", units,
              coded.frames.size() / 32, coded.bits_used);
  std::printf("kal2trame: kalt.ana %zu bytes (kal.ana %zu), kalt.seg %zu (kal.seg %zu), tables %zu; %lld ms\n",
              coded.frames.size(), ana.size(), packed.size(), seg.size(), table_bytes, static_cast<long long>(ms));
  return 0;
}
