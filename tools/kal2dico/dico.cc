/*
 * Turns a parsed group file into the in-memory dictionary and then into its four files. BuildDico
 * rebuilds each kept diphone's samples, turns its frame times into strictly increasing sample
 * marks, pads the signal past the last mark and calls DecideVoicing. It then scales all diphones
 * by one gain and derives pitch bounds from the voiced intervals. HalfRate copies a built Dico and
 * redoes samples, marks and padding at half the rate. WriteDico lays the samples into
 * block-aligned .ana space, writes one fixed-size .seg record per diphone, fills the n-by-n access
 * table in two passes and composes the text descriptor.
 */
#include "dico.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "phones.h"
#include "signal.h"

namespace kal {
namespace {

// Writes v little-endian, lowest byte first, into bytes the caller has already allocated at b[at];
// the vector is never grown. Put16 does the same with two bytes.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>* b, size_t at, uint16_t v) {
  (*b)[at] = uint8_t(v);
  (*b)[at + 1] = uint8_t(v >> 8);
}

// True for each interval that belongs to a run of four whose lengths stay
// within one sample of each other: the fixed step of unvoiced frames.
std::vector<bool> SteadyIntervals(const std::vector<int32_t>& marks) {
  // n counts the intervals between marks; with fewer than four intervals the loop below runs zero
  // times and nothing is steady.
  size_t n = marks.size() < 2 ? 0 : marks.size() - 1;
  std::vector<bool> steady(n, false);
  for (size_t j = 0; j + 4 <= n; ++j) {
    int lo = marks[j + 1] - marks[j], hi = lo;
    for (size_t k = j; k < j + 4; ++k) {
      int d = marks[k + 1] - marks[k];
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    // Example: intervals 161, 161, 161, 162 give hi - lo = 1, so all four are marked. Windows
    // overlap, so a stretch of five or more near-equal steps is covered whole.
    if (hi - lo <= 1)
      for (size_t k = j; k < j + 4; ++k) steady[k] = true;
  }
  return steady;
}

}  // namespace

std::vector<uint16_t> DecideVoicing(const std::vector<int32_t>& marks, int boundary,
                                    bool left_voiced, bool right_voiced, int rate) {
  std::vector<uint16_t> v(marks.size(), 0);
  if (marks.size() < 2) return v;
  std::vector<bool> steady = SteadyIntervals(marks);
  // At 16000 Hz this is 40 to 320 samples per interval.
  const int shortest = rate / 400, longest = rate / 50;  // 400 Hz .. 50 Hz
  for (size_t i = 0; i < marks.size(); ++i) {
    // Marks before the boundary index belong to the left phone; the boundary mark and the ones
    // after it belong to the right phone.
    bool phone = int(i) < boundary ? left_voiced : right_voiced;
    if (!phone) continue;
    // The interval that starts at the mark (the one that ends there for the
    // last mark) carries the decision.
    size_t j = i + 1 < marks.size() ? i : i - 1;
    int d = marks[j + 1] - marks[j];
    // Example at 16000 Hz: marks 0, 150, 310, 455, 620, 790, 950 with boundary 3 and an unvoiced
    // left phone. Marks 0..2 stay 0. Marks 3..6 have intervals 165, 170, 160, 160, all in range,
    // and no four consecutive intervals lie within one sample, so they get 1.
    if (d < shortest || d > longest || steady[j]) continue;
    v[i] = 1;
  }
  return v;
}

bool BuildDico(const GroupFile& group, double peak_dbfs, Dico* out, std::string* error) {
  return BuildDico(group, *FindSpeaker("kal"), peak_dbfs, out, error);
}

bool BuildDico(const GroupFile& group, const Speaker& speaker, double peak_dbfs, Dico* out,
               std::string* error) {
  const PhoneSet& phones = speaker.phones();
  out->phones = &phones;
  out->credit = speaker.credit;
  // Resetting here keeps a reused Dico from carrying diphones or a left-out count from an earlier
  // build; a rate of 0 means no diphone has been seen yet.
  out->diphones.clear();
  out->rate = 0;
  float peak = 0;
  out->left_out = 0;
  for (const GroupDiphone& g : group.diphones) {
    // Left-out phones are tested before the lookup, so the speaker's missing phones are only
    // counted, while any other unmatched name stops the build.
    if (LeftOut(speaker, g.left) || LeftOut(speaker, g.right)) {
      ++out->left_out;
      continue;
    }
    DicoDiphone d;
    d.left = PhoneIndex(phones, g.left);
    d.right = PhoneIndex(phones, g.right);
    if (d.left < 0 || d.right < 0) {
      *error = "diphone " + g.name + ": unknown phone";
      return false;
    }
    // The first kept diphone fixes the rate. Every later one must match it, because marks, pitch
    // and the descriptor all use a single rate.
    if (out->rate == 0) out->rate = g.sample_rate;
    if (g.sample_rate != out->rate) {
      *error = "diphone " + g.name + ": sample rate differs from the others";
      return false;
    }
    d.samples = Resynthesize(g);
    for (float s : d.samples) peak = std::max(peak, std::fabs(s));
    for (const LpcFrame& f : g.frames) {
      int32_t m = int32_t(std::lround(double(f.time) * g.sample_rate));
      // Rounding can map two close frame times to the same sample. The later mark is then moved
      // one past the previous one, so every interval is at least 1 for the pitch division and
      // SteadyIntervals.
      if (!d.marks.empty() && m <= d.marks.back()) m = d.marks.back() + 1;
      d.marks.push_back(m);
    }
    // Room after the last mark for the piece the synthesizer takes there.
    size_t need = size_t(d.marks.back()) + size_t(d.marks.back() - d.marks[d.marks.size() - 2]) + 1;
    if (d.samples.size() < need) d.samples.resize(need, 0.0f);
    // boundary is a mark index (the group file's mid frame), not a sample position.
    d.boundary = g.mid_frame;
    d.voiced = DecideVoicing(d.marks, d.boundary, phones[size_t(d.left)].voiced,
                             phones[size_t(d.right)].voiced, out->rate);
    out->diphones.push_back(std::move(d));
  }
  // This also fails when every diphone was skipped as left out, or when all rebuilt samples are
  // zero, because the gain divides by peak.
  if (out->diphones.empty() || peak <= 0) {
    *error = "no diphone with any signal";
    return false;
  }
  // Example: peak_dbfs -1 gives 32767 * 10^(-0.05) ≈ 29204, so a loudest rebuilt sample of 8000
  // gives a gain of about 3.65. One gain for all diphones keeps their relative loudness.
  out->gain = float(32767.0 * std::pow(10.0, peak_dbfs / 20.0) / peak);
  out->peak = 0;
  std::vector<float> pitches;
  for (DicoDiphone& d : out->diphones) {
    for (float& s : d.samples) {
      s *= out->gain;
      out->peak = std::max(out->peak, std::fabs(s));
    }
    // Each voiced mark gives the pitch of the interval that starts at it. The last mark starts no
    // interval and is not counted.
    for (size_t i = 0; i + 1 < d.marks.size(); ++i)
      if (d.voiced[i]) pitches.push_back(float(out->rate) / float(d.marks[i + 1] - d.marks[i]));
  }
  std::sort(pitches.begin(), pitches.end());
  // Picks by truncated index: with 21 pitches, q of 0.05, 0.5 and 0.95 reads entries 1, 10 and 19.
  // With no voiced interval, every query gives 100.
  auto at = [&](double q) { return pitches.empty() ? 100 : int(pitches[size_t(q * double(pitches.size() - 1))]); };
  // The clamps chain: min lies in 1..100, mid is not below min and at most 250, and max is not
  // below 50 or mid and at most 1000, so min <= mid <= max.
  out->min_pitch = std::clamp(at(0.05), 1, 100);
  out->mid_pitch = std::clamp(at(0.5), out->min_pitch, 250);
  out->max_pitch = std::clamp(at(0.95), std::max(50, out->mid_pitch), 1000);
  return true;
}

Dico HalfRate(const Dico& in) {
  // The copy keeps the diphone order, phone numbers, gain and voicing, so unit numbers are the
  // same as in the full-rate dictionary.
  Dico out = in;
  out.rate = in.rate / 2;
  // peak is recomputed because decimation changes the samples; the gain is left as it was.
  out.peak = 0;
  for (DicoDiphone& d : out.diphones) {
    d.samples = Decimate2(d.samples);
    for (float s : d.samples) out.peak = std::max(out.peak, std::fabs(s));
    for (size_t i = 0; i < d.marks.size(); ++i) {
      // Halving rounds down, e.g. 480 becomes 240. Marks 160 and 161 would both become 80, so the
      // later one is moved to 81 to keep the marks strictly increasing.
      d.marks[i] /= 2;
      if (i > 0 && d.marks[i] <= d.marks[i - 1]) d.marks[i] = d.marks[i - 1] + 1;
    }
    // Same room after the last mark as BuildDico requires, measured on the halved marks.
    size_t need = size_t(d.marks.back()) + size_t(d.marks.back() - d.marks[d.marks.size() - 2]) + 1;
    if (d.samples.size() < need) d.samples.resize(need, 0.0f);
  }
  return out;
}

DicoFiles WriteDico(const Dico& d, Coding coding, const std::string& name,
                    const std::string& seg_name, const std::string& ana_name,
                    const std::string& axm_name) {
  DicoFiles f;
  const size_t bytes_per_sample = coding == Coding::kLinear ? 2 : 1;
  const PhoneSet& phones = *d.phones;
  const size_t n = phones.size();
  // Each phone pair owns a 4-byte cell at (left * n + right) * 4: a 16-bit part, then a 16-bit
  // unit, both little-endian. A part of 0xFFFF marks an empty cell.
  f.axm.assign(n * n * 4, 0);
  for (size_t i = 0; i < n * n; ++i) Put16(&f.axm, i * 4, 0xFFFF);
  f.seg.assign(d.diphones.size() * kSegRecordSize, 0);
  for (size_t u = 0; u < d.diphones.size(); ++u) {
    const DicoDiphone& dp = d.diphones[u];
    // Every earlier diphone was padded to whole blocks, so ana's size divides exactly here.
    const size_t start_block = f.ana.size() / kSignalBlock;
    for (float v : dp.samples) {
      int16_t s = ToSample(v);
      // Linear coding stores each sample as two little-endian bytes; A-law and mu-law store one
      // byte.
      if (coding == Coding::kLinear) {
        f.ana.push_back(uint8_t(uint16_t(s)));
        f.ana.push_back(uint8_t(uint16_t(s) >> 8));
      } else {
        f.ana.push_back(coding == Coding::kALaw ? ALawEncode(s) : MuLawEncode(s));
      }
    }
    // Pad to the next block, at least one block per diphone.
    size_t len = dp.samples.size() * bytes_per_sample;
    // Example: 1000 linear samples are 2000 bytes, and (2000 + 511) / 512 = 4 blocks, numbered
    // 0..3, so the next diphone starts at block 4. A-law needs only 2 blocks. An empty signal
    // still takes one block.
    size_t blocks = std::max<size_t>(1, (len + kSignalBlock - 1) / kSignalBlock);
    const uint8_t silence = coding == Coding::kLinear ? 0 : coding == Coding::kALaw ? 0xD5 : 0xFF;
    f.ana.resize((start_block + blocks) * kSignalBlock, silence);

    const size_t r = u * kSegRecordSize;
    // Bytes 0..15 of the record are free: they hold the diphone's name.
    std::string label = std::string(phones[size_t(dp.left)].name) + "-" + phones[size_t(dp.right)].name;
    // At most 15 bytes are copied, so byte 15 of the zeroed record stays 0 and ends the name.
    for (size_t i = 0; i < label.size() && i < 15; ++i) f.seg[r + i] = uint8_t(label[i]);
    Put32(&f.seg, r + kSegSignalStart, uint32_t(start_block));
    // The end field is inclusive, hence the minus one.
    Put32(&f.seg, r + kSegSignalEnd, uint32_t(start_block + blocks - 1));
    Put32(&f.seg, r + kSegFirstMark, 0);
    Put32(&f.seg, r + kSegBoundaryMark, uint32_t(dp.boundary));
    // Marks are numbered from 0. The parser caps tracks at 256 frames, equal to kSegMaxMarks, so
    // the loop below writes every mark.
    Put32(&f.seg, r + kSegLastMark, uint32_t(dp.marks.size() - 1));
    for (size_t m = 0; m < dp.marks.size() && m < kSegMaxMarks; ++m) {
      // Each 8-byte entry holds the mark's sample position, then its voicing in two bytes; the
      // last two bytes stay zero.
      Put32(&f.seg, r + kSegMarks + 8 * m, uint32_t(dp.marks[m]));
      Put16(&f.seg, r + kSegMarks + 8 * m + 4, dp.voiced[m]);
    }
    // Access table: row = first phone, column = second; part 0, units
    // numbered from 1. A pair met twice keeps its first diphone.
    size_t cell = (size_t(dp.left) * n + size_t(dp.right)) * 4;
    // A filled cell has part 0 in its first two bytes, so 0xFF there means the pair is still
    // empty.
    if (f.axm[cell] == 0xFF && f.axm[cell + 1] == 0xFF) {
      Put16(&f.axm, cell, 0);
      Put16(&f.axm, cell + 2, uint16_t(u + 1));
    }
  }

  // A pair of plain phones that the database has only inside an onset
  // cluster (kal says "hh y" only as hh_-_y) gets that cluster's diphone in
  // its cell: the unit chooser works on plain phones and would otherwise
  // find no unit for the pair, and a substitute unit is never rewritten by
  // the UNITES rules that name the cluster diphone.
  for (size_t u = 0; u < d.diphones.size(); ++u) {
    // This pass runs after the first one. Plain pairs that have a diphone of their own already
    // hold it and are left alone; only cells that are still empty get a cluster diphone, and the
    // first such diphone wins.
    const DicoDiphone& dp = d.diphones[u];
    int a = PlainPhone(phones, dp.left), b = PlainPhone(phones, dp.right);
    // Skips diphones whose phones have no plain form (negative) and diphones that are already
    // plain on both sides.
    if (a < 0 || b < 0 || (a == dp.left && b == dp.right)) continue;
    size_t cell = (size_t(a) * n + size_t(b)) * 4;
    if (f.axm[cell] == 0xFF && f.axm[cell + 1] == 0xFF) {
      Put16(&f.axm, cell, 0);
      Put16(&f.axm, cell + 2, uint16_t(u + 1));
    }
  }

  char line[160];
  std::string& t = f.dsc;
  // dicocat finds the rate, coding, file names and PHONEMES by their position among the lines left
  // after // comments are stripped. That works only while the credit text leaves no other line.
  t += "version Avril 92\n";
  // A null credit means kal's notice.
  const char* credit = d.credit ? d.credit : FindSpeaker("kal")->credit;
  std::string head = credit;
  // Only the first %s is replaced by the dictionary name.
  if (size_t at = head.find("%s"); at != std::string::npos) head.replace(at, 2, name);
  t += head;
  t += "en\nmasculin\n";
  std::snprintf(line, sizeof line, "%d\n%d\n%d\n100\n1\n", d.min_pitch, d.mid_pitch, d.max_pitch);
  t += line;
  t += "DIPHONE\nNON_COMPRESSE\n";
  std::snprintf(line, sizeof line, "%d\n", d.rate);
  t += line;
  t += coding == Coding::kLinear ? "NON_CODE\n" : coding == Coding::kALaw ? "CODE_LOIA\n" : "CODE_LOIMU\n";
  t += "INTEL\n";
  t += name + "\n" + axm_name + "\n" + seg_name + "\n" + ana_name + "\n";
  t += "PHONEMES\n";
  t += "// symbol type class number cost\n";
  for (size_t i = 0; i < n; ++i) {
    // One line per phone, in phone-number order: symbol padded to three columns, type, class,
    // number and cost, then the name as a // comment. dicocat takes the symbol to be everything
    // before the first space.
    std::snprintf(line, sizeof line, "%-3s %s %s %2zu %.1f\t// %s\n", phones[i].symbol,
                  phones[i].type, phones[i].klass, i, double(phones[i].cost), phones[i].name);
    t += line;
  }
  return f;
}

}  // namespace kal
