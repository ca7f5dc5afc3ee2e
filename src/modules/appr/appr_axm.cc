// The access table of a dictionary (.axm): for each pair of phones, the tree
// of the units that begin with it. The file gives the diphones; a crypto
// dictionary adds its crypto-polyphones. Built once into static data:
//
//   n x n 32-bit offsets (row: first phone, column: second; 0: no unit),
//   then the nodes: child (32), sibling (32), entry count (8), length (8),
//   the phone numbers, padding to 4, the unit entries.
//
// An entry is, uncompressed, the 16-bit unit number and the bytes 0, 0,
// part, padded to 8; compressed, the 32-bit signal offset, length - 1 16-bit
// marks and the same three bytes, padded to 4. Offsets count from the start
// of the block.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "kernel/trace.h"
#include "modules/appr/appr_state.h"

namespace appr {

namespace {

// One node per phone prefix of a unit, and off is its byte offset once Place has run. Children are
// keyed by phone, so their map order gives the sibling order.
struct TreeNode {
  std::vector<uint8_t> phones;
  bool has_unit = false;
  Unit unit;
  std::map<uint8_t, std::unique_ptr<TreeNode>> children;  // ordered by last phone
  uint32_t off = 0;
};

// Rounds up to a multiple of 4, for example 13 to 16.
uint32_t Pad4(uint32_t v) { return (v + 3u) & ~3u; }

// A compressed entry of length 3 takes 4 + 4 + 3 = 11 bytes, padded to 12. An uncompressed entry
// always takes 8.
uint32_t EntrySize(int length, bool compressed) {
  return compressed ? Pad4(4 + 2 * static_cast<uint32_t>(length - 1) + 3) : 8;
}
// A 10-byte header plus the phones, padded, plus one entry if the node holds a unit. For a
// two-phone node with a unit, uncompressed: Pad4(12) + 8 = 20.
uint32_t NodeSize(const TreeNode& n, bool compressed) {
  return Pad4(10 + static_cast<uint32_t>(n.phones.size())) +
         (n.has_unit ? EntrySize(static_cast<int>(n.phones.size()), compressed) : 0);
}

void FileError(int line) {
  SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "erreur dans le fichier %s ligne %d\n", kSrcDicApp, line);
}

// Adds a unit under its pair's root; false when it is already there.
bool Insert(std::unique_ptr<TreeNode>* roots, int n, const Unit& u) {
  // Roots are indexed by first phone times n plus second phone. Callers pass only units of two
  // phones or more whose phones are below n.
  std::unique_ptr<TreeNode>& root = roots[u.phones[0] * n + u.phones[1]];
  if (!root) {
    root = std::make_unique<TreeNode>();
    root->phones = {u.phones[0], u.phones[1]};
  }
  TreeNode* node = root.get();
  // Each further phone adds one level, and the node at depth k holds the first k+1 phones.
  for (int k = 2; k < u.length; ++k) {
    std::unique_ptr<TreeNode>& c = node->children[u.phones[k]];
    if (!c) {
      c = std::make_unique<TreeNode>();
      c->phones.assign(u.phones, u.phones + k + 1);
    }
    node = c.get();
  }
  // A duplicate keeps the first unit and refuses the later one.
  if (node->has_unit) return false;
  node->has_unit = true;
  node->unit = u;
  return true;
}

// Preorder layout: each node, then its children's subtrees in phone order, at increasing offsets.
// The roots start right after the n*n offset matrix.
void Place(TreeNode& node, bool compressed, uint32_t* next) {
  node.off = *next;
  *next += NodeSize(node, compressed);
  for (auto& [phone, child] : node.children) Place(*child, compressed, next);
}

void Write(const TreeNode& node, bool compressed, uint8_t* block) {
  uint8_t* p = block + node.off;
  // The child field points to the first child in phone order. The sibling field starts at 0 and is
  // patched by the parent's loop below to the next child's offset, so the last child keeps 0.
  uint32_t child = node.children.empty() ? 0 : node.children.begin()->second->off;
  std::memcpy(p, &child, 4);
  uint32_t sibling = 0;
  std::memcpy(p + 4, &sibling, 4);
  p[8] = node.has_unit ? 1 : 0;
  p[9] = static_cast<uint8_t>(node.phones.size());
  std::memcpy(p + 10, node.phones.data(), node.phones.size());
  if (node.has_unit) {
    // The part byte comes after the two zero bytes: uncompressed at e[4], compressed at 4 +
    // 2*(length-1) + 2. ReadEntry reads it back at those same places.
    uint8_t* e = p + Pad4(10 + static_cast<uint32_t>(node.phones.size()));
    const Unit& u = node.unit;
    if (compressed) {
      std::memcpy(e, &u.number, 4);
      std::memcpy(e + 4, u.marks, 2 * static_cast<size_t>(u.length - 1));
      e += 4 + 2 * (u.length - 1);
    } else {
      uint16_t num = static_cast<uint16_t>(u.number);
      std::memcpy(e, &num, 2);
      e += 2;
    }
    e[0] = 0, e[1] = 0, e[2] = static_cast<uint8_t>(u.part);
  }
  const TreeNode* prev = nullptr;
  for (auto& [phone, c] : node.children) {
    // Links the previous child to this one before descending into it.
    if (prev) std::memcpy(block + prev->off + 4, &c->off, 4);
    Write(*c, compressed, block);
    prev = c.get();
  }
}

// The crypto-polyphones of the list, added to the trees; false on an error.
bool AddCryptos(const AxmArg& a, const char* path, std::unique_ptr<TreeNode>* roots) {
  // Records are visited in the list's order array. The phones start at byte 66 of a compressed
  // record and byte 4 otherwise, and lengths are capped at kMaxUnit. A unit with fewer than 2
  // phones, or a phone outside 0..phones-1, refuses the whole list.
  const bool compressed = a.compression == 1;
  const uint32_t size = compressed ? sizeof(DicoCrypto132) : sizeof(DicoCrypto68);
  for (int32_t k = 0; a.crypto && k < a.crypto->count; ++k) {
    const int32_t i = a.crypto->order[k];
    const uint8_t* r = DicoCryptoRecord(a.crypto, i, size);
    if (!r) {
      FileError(__LINE__);
      SycTrace(SYC_TRACE_ATTENTION, "impossible d'ecrire une unite de l'arbre d'acces\n");
      return false;
    }
    int16_t list[DICO_CRYPTO_PHONES];
    std::memcpy(list, r + (compressed ? 66 : 4), sizeof list);
    Unit u;
    u.length = std::min(DicoCryptoLength(list), kMaxUnit);
    bool ok = u.length >= 2;
    for (int j = 0; ok && j < u.length; ++j) {
      ok = list[j] >= 0 && list[j] < a.phones;
      u.phones[j] = static_cast<uint8_t>(ok ? list[j] : 0);
    }
    if (!ok) {  // a phone outside the matrix
      FileError(__LINE__);
      SycTrace(SYC_TRACE_PLAIN, "crypto-polyphone %d de %s hors de la table d'acces\n", i + 1, path);
      return false;
    }
    if (compressed) {
      std::memcpy(&u.number, r, 4);
      std::memcpy(u.marks, r + 4, 2 * static_cast<size_t>(u.length - 1));
      u.part = r[130];
    } else {
      uint16_t num;
      std::memcpy(&num, r, 2);
      u.number = num;
      u.part = r[2];
    }
    // A duplicate, such as a two-phone crypto already given by the matrix, is only reported and
    // does not stop the load.
    if (!Insert(roots, a.phones, u)) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "attention dans le fichier %s ligne %d\n", path, i + 1);
      SycTrace(SYC_TRACE_ATTENTION, "l'unite est deja presente dans l'arbre d'acces\n");
    }
  }
  return true;
}

}  // namespace

// Reads the cell matrix, builds trees from its pairs and, for a crypto dictionary, from the list,
// then writes them into one static block whose offset goes into rec->data. Returns 1 on success,
// or 0 with a report; a phone count of zero or less fails like an unopenable file.
int LoadAxm(void* arg, SycStadFile* rec, void*) {
  const auto* a = static_cast<const AxmArg*>(arg);
  if (!a || (a->unit_type != DICO_DIPHONE && a->unit_type != DICO_CRYPTO)) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "traitement specifique aux dictionnaires diphones ou de cryptos\n");
    return 0;
  }
  const int n = a->phones;
  const bool compressed = a->compression == 1;
  // An uncompressed cell holds a 2-byte word and a 2-byte number. A compressed cell holds a 4-byte
  // number, a 2-byte mark and a 2-byte word. A word of 0xFFFF means no unit; otherwise its low
  // byte is the part.
  const size_t cell = compressed ? 8 : 4;
  const size_t want = static_cast<size_t>(n) * n * cell;
  FILE* f = n > 0 ? std::fopen(rec->name, "rb") : nullptr;
  if (!f) {
    FileError(__LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "ouverture du fichier .axm %s impossible", rec->name);
    SycTrace(SYC_TRACE_PLAIN, "\n");
    return 0;
  }
  // Only the matrix is read, and any bytes after it are ignored. For example, 10 uncompressed
  // phones need 400 bytes, and fewer bytes fail the load.
  std::vector<uint8_t> file(want);
  const size_t got = std::fread(file.data(), 1, want, f);
  std::fclose(f);
  if (got != want) {
    FileError(__LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "fichier .axm %s trop court: %zu octets pour %d phonemes\n", rec->name,
             got, n);
    return 0;
  }
  std::vector<std::unique_ptr<TreeNode>> roots(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const uint8_t* c = file.data() + (static_cast<size_t>(i) * n + j) * cell;
      Unit u;
      u.length = 2;
      u.phones[0] = static_cast<uint8_t>(i), u.phones[1] = static_cast<uint8_t>(j);
      uint16_t word;
      if (compressed) {
        std::memcpy(&u.number, c, 4);
        std::memcpy(&u.marks[0], c + 4, 2);
        std::memcpy(&word, c + 6, 2);
      } else {
        uint16_t num;
        std::memcpy(&word, c, 2);
        std::memcpy(&num, c + 2, 2);
        u.number = num;
      }
      if (word == 0xFFFF) continue;
      u.part = word & 0xFF;
      Insert(roots.data(), n, u);
    }
  }
  if (a->unit_type == DICO_CRYPTO && !AddCryptos(*a, rec->name, roots.data())) return 0;

  // Layout starts after a matrix of 4-byte offsets whatever the cell size of the file: 400 bytes
  // for 10 phones.
  uint64_t next = static_cast<uint64_t>(n) * n * 4;
  uint32_t placed = static_cast<uint32_t>(next);
  for (auto& r : roots)
    if (r) Place(*r, compressed, &placed);
  next = placed;
  // Sizes of 0xFFFFFFF0 or more are refused. Calloc zeroes the block, so pairs without a root keep
  // offset 0.
  SycOff off = next < 0xFFFFFFF0u ? SycStaticDataCalloc(SYC_AREA_EXEC, 1, next) : 0;
  if (!off) {
    FileError(__LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "allocation de memoire pour table d'acces impossible\n");
    return 0;
  }
  uint8_t* block = SycStaticPtr<uint8_t>(SYC_AREA_EXEC, off);
  for (size_t k = 0; k < roots.size(); ++k) {
    if (!roots[k]) continue;
    std::memcpy(block + 4 * k, &roots[k]->off, 4);
    Write(*roots[k], compressed, block);
  }
  rec->data = off;
  return 1;
}

// The block's size is not stored, so it is found by a binary search with SycStaticValid, from the
// matrix size up to the end of 32-bit offsets.
bool AxmViewOf(const SycStadFile* rec, int phones, bool compressed, AxmView* out) {
  *out = AxmView{};
  if (!rec || rec->state != SYC_STAD_LOADED || phones <= 0 || phones > DICO_MAX_PHONES) return false;
  const uint32_t matrix = static_cast<uint32_t>(phones * phones * 4);
  if (!SycStaticValid(SYC_AREA_EXEC, rec->data, matrix)) return false;
  // The block's extent: the largest size that still lies in memory of the area.
  uint64_t lo = matrix, hi = 0x100000000ull - rec->data;
  while (hi - lo > 1) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (SycStaticValid(SYC_AREA_EXEC, rec->data, mid)) lo = mid;
    else hi = mid;
  }
  out->base = SycStaticPtr<uint8_t>(SYC_AREA_EXEC, rec->data);
  out->size = static_cast<uint32_t>(lo);
  out->n = phones;
  out->compressed = compressed;
  return true;
}

// Returns 0 when the pair has no tree or either phone is out of range.
uint32_t AxmView::Root(int a, int b) const {
  if (!base || a < 0 || b < 0 || a >= n || b >= n) return 0;
  uint32_t off;
  std::memcpy(&off, base + 4 * (static_cast<size_t>(a) * n + b), 4);
  return off;
}

bool AxmView::ReadNode(uint32_t off, Node* out) const {
  const uint32_t matrix = static_cast<uint32_t>(n * n * 4);
  // A node must lie after the matrix, be 4-aligned and have its 10-byte header inside the block.
  // It must also have 2 to kMaxUnit phones and all its entries inside the block.
  if (!base || off < matrix || off % 4 != 0 || uint64_t{off} + 10 > size) return false;
  const uint8_t* p = base + off;
  std::memcpy(&out->child, p, 4);
  std::memcpy(&out->sibling, p + 4, 4);
  out->entries = p[8];
  out->length = p[9];
  if (out->length < 2 || out->length > kMaxUnit) return false;
  out->phones = p + 10;
  out->first_entry = Pad4(off + 10 + static_cast<uint32_t>(out->length));
  out->entry_size = EntrySize(out->length, compressed);
  return uint64_t{out->first_entry} + uint64_t{out->entry_size} * out->entries <= size;
}

bool AxmView::ReadEntry(const Node& node, int i, Unit* out) const {
  if (i < 0 || i >= node.entries) return false;
  const uint8_t* e = base + node.first_entry + static_cast<size_t>(i) * node.entry_size;
  *out = Unit{};
  out->length = node.length;
  std::memcpy(out->phones, node.phones, static_cast<size_t>(node.length));
  if (compressed) {
    std::memcpy(&out->number, e, 4);
    std::memcpy(out->marks, e + 4, 2 * static_cast<size_t>(node.length - 1));
    out->part = e[4 + 2 * (node.length - 1) + 2];
  } else {
    uint16_t num;
    std::memcpy(&num, e, 2);
    out->number = num;
    out->part = e[4];
  }
  return true;
}

// Collects, shortest first, every unit whose phones are a prefix of seq. For the sequence a b c,
// the (a,b) root gives the diphones, then its child for c gives the three-phone units. The
// smallest node takes 12 bytes, so size/12 + 1 bounds the visits even if the links loop.
void AxmView::Candidates(const int16_t* seq, int count, std::vector<Unit>* out) const {
  out->clear();
  if (count < 2) return;
  uint32_t off = Root(seq[0], seq[1]);
  // Down the tree: at each depth the sibling whose last phone is the next
  // phone of the sequence. Node visits are bounded by the block's size.
  for (uint32_t guard = 0; off && guard < size / 12 + 1; ++guard) {
    Node node;
    if (!ReadNode(off, &node) || node.length > count) return;
    bool same = true;
    for (int k = 0; k < node.length && same; ++k) same = node.phones[k] == seq[k];
    if (!same) {
      off = node.sibling;
      continue;
    }
    for (int i = 0; i < node.entries; ++i) {
      Unit u;
      if (ReadEntry(node, i, &u)) out->push_back(u);
    }
    // The search descends only while the sequence still has phones to match.
    off = node.length < count ? node.child : 0;
  }
}

// The pair's own entry is the first entry of its root, and only when that root is a two-phone node
// for exactly (a,b).
bool AxmView::FindPair(int a, int b, Unit* out) const {
  Node node;
  uint32_t off = Root(a, b);
  if (!off || !ReadNode(off, &node) || node.length != 2 || node.phones[0] != a || node.phones[1] != b)
    return false;
  return ReadEntry(node, 0, out);
}

// Scans pairs in (a, b) order and returns the entries of the first root that yields any. Returns
// false when no root does.
bool AxmView::FirstUnits(std::vector<Unit>* out) const {
  out->clear();
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      Node node;
      uint32_t off = Root(a, b);
      if (!off || !ReadNode(off, &node) || node.entries == 0) continue;
      for (int i = 0; i < node.entries; ++i) {
        Unit u;
        if (ReadEntry(node, i, &u)) out->push_back(u);
      }
      if (!out->empty()) return true;
    }
  }
  return false;
}

}  // namespace appr
