// Segmentation records: the 2112-byte records of uncompressed dictionaries,
// the packed records of compressed ones (expanded to the same layout), and
// the diphone marks read from them. Every read is checked against the bytes
// it comes from.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "appl/dico_files.h"
#include "kernel/trace.h"
#include "modules/rgl/rgl_state.h"

namespace rgl {

namespace {

constexpr int16_t kVoiced = 1;

// Each mark takes 8 bytes from kSegMarks: a 32-bit position, then a 16-bit attribute at +4, so
// mark 3 starts at kSegMarks + 24.
void Mark(uint8_t* rec, int i, int32_t pos, int16_t attr) {
  SycSet32(rec, kSegMarks + 8 * i, pos);
  SycSet16(rec, kSegMarks + 8 * i + 4, attr);
}

// The bytes the source holds: its file's size, or the loaded bytes.
uint64_t SourceSize(const SegSource& src) {
  struct stat st;
  // If fstat fails the size is 0, so every compressed read from that file is refused.
  if (src.file) return fstat(fileno(src.file), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return src.bytes ? src.size : 0;
}

void ReportMarking() { SycTrace(SYC_TRACE_ATTENTION, "erreur interne: marquage de diphone incorrect\n"); }

}  // namespace

bool ExpandPacked(const uint8_t* p, uint32_t size, int coding, int frequency, uint8_t out[kSegRecord]) {
  std::memset(out, 0, kSegRecord);
  const bool trame = coding == DICO_TRAME;
  if (size < (trame ? 16u : 14u)) return false;
  // The sign of end is kept in end_raw, where it gives the voicing of the last mark; the sign of s
  // gives the voicing of the first mark.
  const int64_t start = std::llabs(static_cast<int64_t>(SycGet32(p, 0)));
  const int32_t end_raw = SycGet32(p, 4);
  int64_t end = std::llabs(static_cast<int64_t>(end_raw));
  const int16_t s = SycGet16(p, 8);
  const int h = SycGet16(p, 10);
  const int boundary = SycGet16(p, 12) + 1;
  const int16_t frame_value = trame ? SycGet16(p, 14) : 0;
  // Mark h + 1 takes the last position, so it must fit below kMaxMarks; the boundary, stored minus
  // one, must fall within 0..h+1.
  if (h < 0 || h + 1 >= kMaxMarks || boundary < 0 || boundary > h + 1) return false;
  int64_t last;
  // The last position depends on the coding. For trame it is end minus the frame value, and end
  // becomes start + end/256 + 1. For linear coding, samples take two bytes: start 1000 and end
  // 3000 give 999. Otherwise one byte is one sample.
  if (trame) {
    last = end - frame_value;
    end = start + end / 256 + 1;
  } else if (coding == DICO_LINEAR) {
    last = (end - start) / 2 - 1;
  } else {
    last = end - start - 1;
  }
  if (end < start || last < 0 || end > INT32_MAX) return false;
  SycSet32(out, kSegStart, start);
  SycSet32(out, kSegEnd, end);
  SycSet32(out, kSegFirst, 0);
  SycSet32(out, kSegBoundary, boundary);
  SycSet32(out, kSegLast, h + 1);
  SycSet16(out, 48, frame_value);  // kept for the trame frame value
  Mark(out, 0, 0, s >= 0 ? kVoiced : 0);
  // The interval list.
  uint32_t at = (trame ? 12u : 10u) + 2u * static_cast<uint32_t>(std::abs(static_cast<int>(s)));
  int placed = 0;
  int64_t pos = 0;
  // A negative entry -n places n unvoiced marks one step (frequency/100) apart: at 16000 Hz, -3
  // adds marks at +160, +320 and +480. A positive entry n is followed by n signed deltas, and each
  // places a mark |v| further on, voiced when v >= 0.
  const int step = frequency / 100;
  while (placed < h) {
    // Every 16-bit read is checked against size; running out before h marks are placed fails the
    // record.
    if (at + 2 > size) return false;
    const int16_t e = SycGet16(p, at);
    at += 2;
    if (e < 0) {
      for (int i = 0; i < -e && placed < h; ++i) {
        pos += step;
        Mark(out, ++placed, static_cast<int32_t>(pos), 0);
      }
    } else {
      for (int i = 0; i < e && placed < h; ++i) {
        if (at + 2 > size) return false;
        const int16_t v = SycGet16(p, at);
        at += 2;
        pos += std::abs(static_cast<int>(v));
        Mark(out, ++placed, static_cast<int32_t>(pos), v >= 0 ? kVoiced : 0);
      }
    }
  }
  Mark(out, h + 1, static_cast<int32_t>(last), end_raw >= 0 ? kVoiced : 0);
  return true;
}

// Copies marks first..last and makes the boundary relative to first: first 2, boundary 5 and last
// 9 give 8 marks with the boundary at 3.
bool MarksOfRecord(const uint8_t rec[kSegRecord], Diphone* out) {
  const int32_t first = SycGet32(rec, kSegFirst), boundary = SycGet32(rec, kSegBoundary),
                last = SycGet32(rec, kSegLast);
  if (first < 0 || first >= kMaxMarks || last < first || last >= kMaxMarks || boundary < first ||
      boundary > last)
    return false;
  out->start = static_cast<uint32_t>(SycGet32(rec, kSegStart));
  out->end = static_cast<uint32_t>(SycGet32(rec, kSegEnd));
  out->count = last - first + 1;
  out->boundary = boundary - first;
  for (int i = 0; i < out->count; ++i) {
    out->pos[i] = SycGet32(rec, kSegMarks + 8 * (first + i));
    out->attr[i] = SycGet16(rec, kSegMarks + 8 * (first + i) + 4);
  }
  out->Reset();
  return true;
}

// offsets[k] locates the record. An uncompressed record is a fixed kSegRecord bytes, read from the
// file or from the loaded bytes. A compressed record runs up to offsets[k + 1], so it needs a
// larger following offset; for the last index, next is -1 and the record is refused.
bool ReadDiphone(const SegSource& src, const int32_t* offsets, int count, int k, Diphone* out) {
  uint8_t rec[kSegRecord];
  const int32_t off = offsets[k];
  *out = Diphone{};
  if (!src.compressed) {
    bool ok = off >= 0;
    if (ok && src.file) {
      ok = std::fseek(src.file, off, SEEK_SET) == 0 && std::fread(rec, 1, kSegRecord, src.file) == kSegRecord;
    } else if (ok) {
      ok = DicoSegRecord(src.bytes, src.size, src.records, off, rec);
    }
    if (!ok) {
      SycTrace(SYC_TRACE_ATTENTION, "segmentation du diphone hors du fichier (offset %ld)\n",
               static_cast<long>(off));
      return false;
    }
  } else {
    const int32_t next = k + 1 < count ? offsets[k + 1] : -1;
    if (off < 0 || next <= off) {
      SycTrace(SYC_TRACE_ATTENTION, "segmentation du diphone hors du fichier (offset %ld)\n",
               static_cast<long>(off));
      return false;
    }
    // The record must lie in the part's bytes before anything is read or
    // allocated for it: a damaged offset list may span gigabytes.
    const uint32_t len = static_cast<uint32_t>(next - off);
    bool ok = static_cast<uint64_t>(off) + len <= SourceSize(src);
    std::vector<uint8_t> packed;
    if (ok && src.file) {
      packed.resize(len);
      ok = std::fseek(src.file, off, SEEK_SET) == 0 && std::fread(packed.data(), 1, len, src.file) == len;
    }
    if (!ok) {
      SycTrace(SYC_TRACE_ATTENTION, "segmentation du diphone hors du fichier (offset %ld)\n",
               static_cast<long>(off));
      return false;
    }
    // Loaded bytes are expanded where they lie; only file sources are copied into packed.
    const uint8_t* p = src.file ? packed.data() : src.bytes + off;
    if (!ExpandPacked(p, len, src.coding, src.frequency, rec)) {
      ReportMarking();
      return false;
    }
    out->packed = true;
  }
  if (!MarksOfRecord(rec, out)) {
    ReportMarking();
    return false;
  }
  if (src.coding == DICO_TRAME) {
    out->frame_start = static_cast<int32_t>(out->start);
    // ExpandPacked keeps the frame value at byte 48; an uncompressed record gives 0.
    out->frame_value = out->packed ? SycGet16(rec, 48) : 0;
  }
  return true;
}

}  // namespace rgl
