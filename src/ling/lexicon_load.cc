/*
 * Turns a lexicon's four files into checked, read-only forms that LexiconLookup can walk, either
 * as blocks of static data or in ordinary memory. LexiconLoad finds each file through the
 * section's resource key or default name and hands CompileLexiconFile to SycDataFileLoad, which
 * turns the text into a block with LexiconCompile. It then checks the block with LexiconView, and
 * once all four are in, LexiconCheckIndex ties the group table and offsets to the entry file. Any
 * failure writes the module's messages and releases every file held so far. LexiconMemoryBuild
 * runs the same parses and index check, but it lays the forms out in vectors so the same lookup
 * calls apply.
 */
#include "ling/lexicon_load.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appl/data_file.h"
#include "kernel/trace.h"

namespace {

// Limits on what the text files may announce. The group table's first number, its largest key
// length, is at most 255. Each count is at most 2^24 blocks. The entry file's size and every
// offset stay below 2^30 bytes.
constexpr int32_t kMaxLength = 255;        // key lengths a group table may list
constexpr int64_t kMaxCount = 1 << 24;     // blocks of one length
constexpr uint32_t kMaxEntryFile = 1u << 30;

// The resource section and default file names of each module.
struct SectionFiles {
  // The resource section, used as the third part of each resource key.
  const char* name;
  // Default file names, indexed by LexiconFile, searched when the resource key names nothing.
  const char* defaults[LEXICON_FILES];
};

// Resource key names, in LexiconFile order: entries, model, groups, offsets.
constexpr const char* kKeys[LEXICON_FILES] = {"Lexicon_cmp", "Total_cmp", "Adresse_cmp",
                                              "Offset_cmp"};

// Index 0 is the transcriber and index 1 the tagger, as LexiconLoad picks them. Both sections
// default to the same entry file name.
const SectionFiles kSections[] = {
    {"Transcriber", {"lexicon.all", "totals.gbr", "adr_fin_groupe.gbr", "offset_adr_grp.gbr"}},
    {"Tagger", {"lexicon.all", "totals.all", "adr_fin_groupe.all", "offset_fin_grp.all"}},
};

// The events LexiconLoad reports. Say turns each one into the section's own wording.
enum Message {
  kFound,        // the entry file's line, with its path
  kCannotFind,   // the entry file is not found
  kCannotLoad,   // it fails to load or to check
  kNotLoaded,    // it holds nothing usable
  kTableMissing, // a table is not found
  kTableFailed,  // a table fails to load
};

// The modules' messages about their lexicon; file is the file's name.
void Say(LexiconSection section, Message m, const char* file) {
  // Only the found line is plain. Every failure is written at attention level.
  const int level = m == kFound ? SYC_TRACE_PLAIN : SYC_TRACE_ATTENTION;
  if (section == LEXICON_TAGGER) {
    switch (m) {
      case kFound: SycTrace(level, "\ttagger lexicon:\t\t%s\n", file); return;
      case kCannotFind:
        SycTrace(level, "\n%s (%d): cannot find \"%s\" (tagger lexicon)\n", __FILE__, __LINE__, file);
        return;
      case kCannotLoad:
        SycTrace(level, "%s (%d): cannot load tagger lexicon from \"%s\"\n", __FILE__, __LINE__, file);
        return;
      case kNotLoaded:
        SycTrace(level, "%s (%d): no tagger lexicon loaded into static data\n", __FILE__, __LINE__);
        return;
      case kTableMissing: return;  // the tagger names the table (SayTaggerTable)
      case kTableFailed: SycTrace(level, "TAGGER: Erreur SycLoadStad pour le fichier %s\n", file); return;
    }
  }
  // Reached for the transcriber, and for any section that is not the tagger.
  switch (m) {
    case kFound: SycTrace(level, "\ttranscription lexicon:\t%s\n", file); return;
    case kCannotFind:
      SycTrace(level, "\n%s (%d): cannot find \"%s\" (transcription lexicon)\n", __FILE__, __LINE__,
               file);
      return;
    case kCannotLoad:
      SycTrace(level, "%s (%d): cannot load transcription lexicon from \"%s\"\n", __FILE__, __LINE__,
               file);
      return;
    case kNotLoaded:
      SycTrace(level, "%s (%d): no transcription lexicon loaded into static data\n", __FILE__,
               __LINE__);
      return;
    case kTableMissing:
      SycTrace(level, "\n%s (%d): cannot get \"%s\" for Main Lexicon.\n", __FILE__, __LINE__, file);
      return;
    case kTableFailed:
      SycTrace(level, "TRANSCRIBER: Erreur SycLoadStad pour le fichier %s\n", file);
      return;
  }
}

// The tagger's messages for a table it cannot find: the model, or the
// group table and offsets.
void SayTaggerTable(int kind, const char* module, const char* file) {
  // Only the model gets the statistics wording. The group table and the offsets share the offset
  // wording.
  if (kind == LEXICON_MODEL)
    SycTrace(SYC_TRACE_ATTENTION,
             "Module %s, loadfile : impossible de trouver le fichier des statistiques de la "
             "compression du lexique %s\n",
             module, file);
  else
    SycTrace(SYC_TRACE_ATTENTION,
             "Module %s, loadfile : impossible de trouver le fichier des offset du lexique "
             "compresse %s\n",
             module, file);
}

// Magics in LexiconFile order. Compose writes them and LexiconView demands them, so a block can
// only be viewed as the kind it was compiled as.
constexpr const char* kMagic[LEXICON_FILES] = {"LEXENT", "LEXMOD", "LEXGRP", "LEXOFF"};
constexpr size_t kHead = sizeof(SycDataHead);

// Writes the path and reason, then returns false so a caller can return its result directly.
bool Refuse(const char* path, const std::string& why) {
  SycTrace(SYC_TRACE_ATTENTION, "%s: %s\n", path, why.c_str());
  return false;
}

// A block: the head, then the loaded form's head and its data.
void Compose(LexiconFile kind, const void* form, size_t form_size, const void* data, size_t size,
             std::vector<uint8_t>* block) {
  // The head carries the file's magic. The resize then makes room for the loaded form and its
  // trailing data behind the head.
  SycDataStart(block, kMagic[kind], SycDataHead{});
  block->resize(kHead + form_size + size);
  std::memcpy(block->data() + kHead, form, form_size);
  // The model and the group table pass null data with size 0, and the guard keeps memcpy from
  // being given that null pointer.
  if (size) std::memcpy(block->data() + kHead + form_size, data, size);
  SycDataFinish(block);
}

// The compiler of each file (SycDataCompiler); arg points to its LexiconFile.
bool CompileLexiconFile(std::string_view text, const char*, const void* arg, std::vector<uint8_t>* block,
                        std::string* why) {
  // arg is the address of LexiconLoad's kind for the file being loaded. The file name argument is
  // not used.
  return LexiconCompile(*static_cast<const LexiconFile*>(arg), text, block, why);
}

// Parses white-space-separated decimal integers; false at anything else.
bool Integers(std::string_view text, std::vector<int64_t>* out, std::string* why) {
  // The copy gives strtoll a NUL-terminated buffer, which a string_view need not provide.
  std::string s(text);
  const char* p = s.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) return true;
    // Only a sign or a digit may start a number, so stray text is quoted in the reason rather than
    // skipped.
    if (!(*p == '-' || *p == '+' || (*p >= '0' && *p <= '9'))) {
      *why = "not a decimal integer at \"" + std::string(p, strnlen(p, 12)) + "\"";
      return false;
    }
    char* end;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    // end == p catches a lone sign, errno catches a value out of long long's range, and the
    // character after the number must be white space or the end. For example, "12ab" stops at 'a'
    // and is refused.
    if (end == p || errno || (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r')) {
      *why = "not a decimal integer at \"" + std::string(p, strnlen(p, 12)) + "\"";
      return false;
    }
    out->push_back(v);
    p = end;
  }
}

}  // namespace

// Requires exactly LEXICON_TOTALS integers, each from 0 to 0xFFFF. It then runs LexiconModelCheck
// and builds the decoder's index. On failure *m may already hold some of the totals.
bool LexiconParseModel(std::string_view text, LexiconModel* m, std::string* why) {
  std::vector<int64_t> v;
  if (!Integers(text, &v, why)) return false;
  if (v.size() != LEXICON_TOTALS) {
    *why = std::to_string(v.size()) + " totals instead of " + std::to_string(LEXICON_TOTALS);
    return false;
  }
  for (int i = 0; i < LEXICON_TOTALS; ++i) {
    if (v[size_t(i)] < 0 || v[size_t(i)] > 0xFFFF) {
      *why = "total " + std::to_string(v[size_t(i)]) + " is not a 16-bit count";
      return false;
    }
    m->totals[i] = int32_t(v[size_t(i)]);
  }
  if (!LexiconModelCheck(*m, why)) return false;
  LexiconModelIndex(m);
  return true;
}

// The first number L is the largest key length, followed by L+1 counts for lengths 0 to L. For
// example, "3\n0 1 1" needs five numbers but has four, which gives "announces 4 counts and holds
// 3".
bool LexiconParseGroups(std::string_view text, std::vector<int32_t>* counts, std::string* why) {
  std::vector<int64_t> v;
  if (!Integers(text, &v, why)) return false;
  if (v.empty() || v[0] < 0 || v[0] > kMaxLength) {
    *why = "the group table does not begin with a key length from 0 to 255";
    return false;
  }
  if (int64_t(v.size()) != v[0] + 2) {
    *why = "the group table announces " + std::to_string(v[0] + 1) + " counts and holds " +
           std::to_string(v.size() - 1);
    return false;
  }
  counts->clear();
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] > kMaxCount) {
      *why = "too many blocks for key length " + std::to_string(i - 1);
      return false;
    }
    // Negative counts are kept as 0 blocks rather than refused.
    counts->push_back(v[i] <= 0 ? 0 : int32_t(v[i]));
  }
  return true;
}

// Each offset must lie in [0, 2^30). Empty text yields no offsets and is accepted.
bool LexiconParseOffsets(std::string_view text, std::vector<uint32_t>* offsets, std::string* why) {
  std::vector<int64_t> v;
  if (!Integers(text, &v, why)) return false;
  offsets->clear();
  for (int64_t o : v) {
    if (o < 0 || o >= int64_t{kMaxEntryFile}) {
      *why = "offset " + std::to_string(o) + " out of range";
      return false;
    }
    offsets->push_back(uint32_t(o));
  }
  return true;
}

// first[len] is the number of blocks of all shorter keys. For example, counts {0, 2, 3} give first
// {0, 0, 2} and count {0, 2, 3}, and every longer length gets first 5 with count 0. Lengths above
// LEXICON_MAX_KEY still add to blocks but get no slot.
LexiconGroups LexiconGroupsOf(const std::vector<int32_t>& counts) {
  LexiconGroups g{};
  int64_t sum = 0;
  for (size_t len = 0; len < counts.size(); ++len) {
    if (len <= size_t(LEXICON_MAX_KEY)) {
      g.first[len] = int32_t(sum);
      g.count[len] = counts[len];
    }
    sum += counts[len];
  }
  for (size_t len = counts.size(); len <= size_t(LEXICON_MAX_KEY); ++len) g.first[len] = int32_t(sum);
  g.blocks = int32_t(sum);
  return g;
}

// The group table and the offsets must name the same number of blocks. Each offset plus one must
// be below entry_size: with a 10-byte file, offset 8 passes and 9 is refused. The 64-bit sum keeps
// 0xFFFFFFFF from wrapping to 0. Offsets must rise strictly, so duplicates are refused.
bool LexiconCheckIndex(uint32_t entry_size, uint32_t blocks, const uint32_t* offsets,
                       uint32_t count, std::string* why) {
  if (blocks != count) {
    *why = "the group table counts " + std::to_string(blocks) + " blocks, the offsets " +
           std::to_string(count);
    return false;
  }
  for (uint32_t k = 0; k < count; ++k) {
    if (uint64_t{offsets[k]} + 1 >= entry_size) {
      *why = "block " + std::to_string(k) + " at " + std::to_string(offsets[k]) +
             " is past the end of the entry file (" + std::to_string(entry_size) + " bytes)";
      return false;
    }
    if (k > 0 && offsets[k] <= offsets[k - 1]) {
      *why = "block " + std::to_string(k) + " does not follow block " + std::to_string(k - 1);
      return false;
    }
  }
  return true;
}

// Produces each kind's loaded form. The entry file's bytes are kept as they are behind a size
// head. The model is parsed and indexed, the group table becomes LexiconGroups, and the offsets
// become a count followed by their values.
bool LexiconCompile(LexiconFile kind, std::string_view text, std::vector<uint8_t>* block, std::string* why) {
  switch (kind) {
    case LEXICON_ENTRIES: {
      // Keeps the size within the uint32 head and below the limit that offsets obey.
      if (text.size() >= kMaxEntryFile) {
        *why = "too large an entry file";
        return false;
      }
      const LexiconEntryFile head{uint32_t(text.size())};
      Compose(kind, &head, sizeof head, text.data(), text.size(), block);
      return true;
    }
    case LEXICON_MODEL: {
      LexiconModel m;
      if (!LexiconParseModel(text, &m, why)) return false;
      Compose(kind, &m, sizeof m, nullptr, 0, block);
      return true;
    }
    case LEXICON_GROUPS: {
      std::vector<int32_t> counts;
      if (!LexiconParseGroups(text, &counts, why)) return false;
      const LexiconGroups g = LexiconGroupsOf(counts);
      Compose(kind, &g, sizeof g, nullptr, 0, block);
      return true;
    }
    case LEXICON_OFFSETS: {
      std::vector<uint32_t> offsets;
      if (!LexiconParseOffsets(text, &offsets, why)) return false;
      const LexiconOffsets head{uint32_t(offsets.size())};
      Compose(kind, &head, sizeof head, offsets.data(), offsets.size() * sizeof offsets[0], block);
      return true;
    }
    case LEXICON_FILES:
      break;
  }
  *why = "no such lexicon file";
  return false;
}

// kind is checked before it indexes kForm and kMagic.
const void* LexiconView(LexiconFile kind, const uint8_t* block, size_t size, std::string* why) {
  if (kind < 0 || kind >= LEXICON_FILES) {
    *why = "no such lexicon file";
    return nullptr;
  }
  static constexpr size_t kForm[LEXICON_FILES] = {sizeof(LexiconEntryFile), sizeof(LexiconModel),
                                                  sizeof(LexiconGroups), sizeof(LexiconOffsets)};
  // Checks the magic and that the block holds at least the head and the fixed part of the form.
  if (!SycDataHeadOf(block, size, kMagic[kind], kHead + kForm[kind], why)) return nullptr;
  const uint8_t* form = block + kHead;
  // What the form announces must fill the block, up to its padding.
  auto fills = [&](uint64_t bytes, const char* what) {
    // Rounds the head plus the announced bytes up to a multiple of 8, and the block must be
    // exactly that size. For example, a total of 25 bytes passes only in a 32-byte block.
    if ((kHead + bytes + 7) / 8 * 8 == size) return true;
    *why = std::string(what) + " of " + std::to_string(bytes - kForm[kind]) + " bytes in a block of " +
           std::to_string(size);
    return false;
  };
  switch (kind) {
    case LEXICON_ENTRIES: {
      const auto* f = reinterpret_cast<const LexiconEntryFile*>(form);
      // The form's fixed part plus the byte count it announces, added in 64 bits.
      if (!fills(kForm[kind] + uint64_t{f->size}, "an entry file")) return nullptr;
      return f;
    }
    case LEXICON_MODEL: {
      const auto* m = reinterpret_cast<const LexiconModel*>(form);
      if (!fills(kForm[kind], "a coding model") || !LexiconModelCheck(*m, why)) return nullptr;
      return m;
    }
    case LEXICON_GROUPS: {
      const auto* g = reinterpret_cast<const LexiconGroups*>(form);
      if (!fills(kForm[kind], "a group table")) return nullptr;
      for (int len = 0; len <= LEXICON_MAX_KEY; ++len) {
        // The 64-bit sum keeps first plus count from overflowing. Each length's run of blocks must
        // lie within [0, blocks].
        if (g->first[len] < 0 || g->count[len] < 0 || int64_t{g->first[len]} + g->count[len] > g->blocks) {
          *why = "the group table's blocks of key length " + std::to_string(len) + " (" +
                 std::to_string(g->count[len]) + " from " + std::to_string(g->first[len]) + ") are not among its " +
                 std::to_string(g->blocks) + " blocks";
          return nullptr;
        }
      }
      return g;
    }
    case LEXICON_OFFSETS: {
      const auto* o = reinterpret_cast<const LexiconOffsets*>(form);
      // The count is widened before it is multiplied by 4, so a huge count cannot wrap to a size
      // that passes.
      if (!fills(kForm[kind] + 4 * uint64_t{o->count}, "a table of offsets")) return nullptr;
      return o;
    }
    case LEXICON_FILES:
      break;
  }
  return nullptr;
}

bool LexiconLoad(LexiconSection section, const char* module, Lexicon* lex) {
  *lex = Lexicon{};
  // Any section other than the tagger uses the transcriber's files.
  const SectionFiles& s = kSections[section == LEXICON_TAGGER ? 1 : 0];
  const char* module_name = module ? module : "";
  auto fail = [&]() {
    LexiconRelease(lex);
    return false;
  };
  const void* forms[LEXICON_FILES] = {};
  for (int k = 0; k < LEXICON_FILES; ++k) {
    const char* name = nullptr;
    // Searches the resource key first, then the default. name receives the name searched for even
    // when nothing is found, and the messages quote it.
    SycStadFile* rec = SycDataFileFind({"Syc", "English", s.name, kKeys[k]}, s.defaults[k], &name);
    if (!rec) {
      if (k == LEXICON_ENTRIES)
        Say(section, kCannotFind, name);
      else if (section == LEXICON_TAGGER)
        SayTaggerTable(k, module_name, name);
      else
        Say(section, kTableMissing, name);
      return fail();
    }
    // Only the entry file gets a found line, written before it is loaded.
    if (k == LEXICON_ENTRIES) Say(section, kFound, rec->name);
    const LexiconFile kind = LexiconFile(k);
    std::string why;
    // The file can load and still fail its view. lex->files keeps it in that case, so fail() still
    // releases it.
    const bool loaded = SycDataFileLoad(rec, CompileLexiconFile, &kind, &why);
    if (loaded) {
      lex->files[k] = rec;
      uint32_t size = 0;
      const uint8_t* block = SycDataBlockOf(rec, &size);
      forms[k] = LexiconView(kind, block, size, &why);
    }
    // An unreadable file gets the open-error line instead of its reason.
    if (why == SYC_DATA_UNREADABLE + std::string(rec->name))
      SycTrace(SYC_TRACE_ATTENTION, "EXCEPT: Erreur ouverture fichier %s\n", rec->name);
    else if (!why.empty())
      Refuse(rec->name, why);
    if (!forms[k]) {
      if (k != LEXICON_ENTRIES)
        Say(section, kTableFailed, rec->name);
      else
        Say(section, loaded ? kNotLoaded : kCannotLoad, rec->name);
      return fail();
    }
  }
  lex->entries = static_cast<const LexiconEntryFile*>(forms[LEXICON_ENTRIES]);
  lex->model = static_cast<const LexiconModel*>(forms[LEXICON_MODEL]);
  lex->groups = static_cast<const LexiconGroups*>(forms[LEXICON_GROUPS]);
  lex->offsets = static_cast<const LexiconOffsets*>(forms[LEXICON_OFFSETS]);
  // Each block was checked whole when it was viewed; the index is checked
  // against the entry file here, every time (a mapped image included).
  std::string why;
  // std::max keeps a negative total from turning into a huge unsigned count.
  if (!LexiconCheckIndex(lex->entries->size, uint32_t(std::max(lex->groups->blocks, 0)),
                         LexiconOffsetValues(lex->offsets), lex->offsets->count, &why)) {
    Refuse(lex->files[LEXICON_ENTRIES]->name, why);
    Say(section, kCannotLoad, lex->files[LEXICON_ENTRIES]->name);
    return fail();
  }
  return true;
}

void LexiconRelease(Lexicon* lex) {
  for (SycStadFile*& f : lex->files) {
    // Null slots are skipped, since fail() calls this after a partial load.
    if (f) SycFreeStad(false, nullptr, SYC_AREA_EXEC, f, nullptr);
    f = nullptr;
  }
  *lex = Lexicon{};
}

// Passes the four forms found by LexiconLoad.
int LexiconFind(const Lexicon& lex, const char* word, LexiconRecord* record) {
  return LexiconLookup(lex.entries, lex.model, lex.groups, lex.offsets, word, record);
}

bool LexiconMemoryBuild(std::string_view entries, std::string_view model, std::string_view groups,
                        std::string_view offsets, LexiconMemory* lex, std::string* why) {
  // Checked before the parses so that the size fits the uint32 head.
  if (entries.size() >= kMaxEntryFile) {
    *why = "too large an entry file";
    return false;
  }
  std::vector<int32_t> counts;
  std::vector<uint32_t> offs;
  if (!LexiconParseModel(model, &lex->model, why) || !LexiconParseGroups(groups, &counts, why) ||
      !LexiconParseOffsets(offsets, &offs, why))
    return false;
  lex->groups = LexiconGroupsOf(counts);
  // The same index check a load makes, run before anything is copied into *lex's vectors.
  if (!LexiconCheckIndex(uint32_t(entries.size()), uint32_t(lex->groups.blocks), offs.data(),
                         uint32_t(offs.size()), why))
    return false;
  // Word 0 holds the size, and the bytes follow, rounded up to whole zero-padded words. For
  // example, 5 bytes take 1 + 2 = 3 words.
  lex->entries.assign(1 + (entries.size() + 3) / 4, 0);
  lex->entries[0] = uint32_t(entries.size());
  if (!entries.empty()) std::memcpy(&lex->entries[1], entries.data(), entries.size());
  // Word 0 holds the count, and the offsets follow, which is the layout that LexiconOffsets is
  // read with.
  lex->offsets.assign(1, uint32_t(offs.size()));
  lex->offsets.insert(lex->offsets.end(), offs.begin(), offs.end());
  return true;
}

// Casts the vectors to the headed forms that LexiconMemoryBuild laid out.
int LexiconMemoryLookup(const LexiconMemory& lex, const char* word, LexiconRecord* record) {
  return LexiconLookup(reinterpret_cast<const LexiconEntryFile*>(lex.entries.data()), &lex.model,
                       &lex.groups, reinterpret_cast<const LexiconOffsets*>(lex.offsets.data()),
                       word, record);
}

// Same forms as LexiconMemoryLookup, asking for the entry's text instead.
std::string LexiconMemoryText(const LexiconMemory& lex, const char* word) {
  return LexiconEntryText(reinterpret_cast<const LexiconEntryFile*>(lex.entries.data()),
                          &lex.model, &lex.groups,
                          reinterpret_cast<const LexiconOffsets*>(lex.offsets.data()), word);
}
