// Arbitrary lexicon files through the module's load, named to the
// transcriber by its resources: the input is the coding model, the group
// table and the offsets as text, each ended by a NUL, then the entry file.
// The load and the same files built in memory agree: both refuse (the load
// with a report) or both accept, every block of the group table given an
// offset, and then every lookup gives the same record.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "appl/fuzz_support.h"
#include "kernel/trace.h"
#include "ling/lexicon_load.h"

namespace {

void Put(const std::string& dir, const char* name, std::string_view text) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view part[3];
  for (std::string_view& p : part) {
    const size_t cut = in.find('\0');
    if (cut == std::string_view::npos) return 0;
    p = in.substr(0, cut);
    in.remove_prefix(cut + 1);
  }
  const std::string path = SycFuzzFile(reinterpret_cast<const uint8_t*>(in.data()), in.size(), "lexicon.all");
  const std::string dir = path.substr(0, path.rfind('/'));
  Put(dir, "totals.gbr", part[0]);
  Put(dir, "adr_fin_groupe.gbr", part[1]);
  Put(dir, "offset_adr_grp.gbr", part[2]);
  // The transcriber's resources name the four files (by their full paths:
  // the process keeps its directory, where libFuzzer writes).
  const std::string rsrc = "Syc.English.Transcriber.Lexicon_cmp : " + path +
                           "\nSyc.English.Transcriber.Total_cmp : " + dir + "/totals.gbr" +
                           "\nSyc.English.Transcriber.Adresse_cmp : " + dir + "/adr_fin_groupe.gbr" +
                           "\nSyc.English.Transcriber.Offset_cmp : " + dir + "/offset_adr_grp.gbr\n";
  Put(dir, "rsrc.dsc", rsrc);
  if (!SycLoadResources((dir + "/rsrc.dsc").c_str())) std::abort();
  LexiconMemory mem;
  std::string why;
  const bool built = LexiconMemoryBuild(in, part[0], part[1], part[2], &mem, &why);
  SycTraceKeepFirstProblem();
  Lexicon lex;
  const bool loaded = LexiconLoad(LEXICON_TRANSCRIBER, "exsc", &lex);
  if (loaded != built) std::abort();
  if (!loaded) {
    if (*SycTraceFirstProblem() == '\0') std::abort();
    return 0;
  }
  if (lex.entries->size != in.size() || lex.groups->blocks < 0 ||
      static_cast<uint32_t>(lex.groups->blocks) != lex.offsets->count)
    std::abort();
  static LexiconRecord a, b;
  for (const char* word : {"a", "the", "record", "lead", "tomato", "xyzzy", "", "zz", "qqqqqqqq"}) {
    const int found = LexiconFind(lex, word, &a);
    if (found != LexiconMemoryLookup(mem, word, &b)) std::abort();
    if (found && (std::strcmp(LexiconTags(&a), LexiconTags(&b)) != 0 ||
                  std::memcmp(a.pron, b.pron, sizeof a.pron) != 0))
      std::abort();
  }
  LexiconRelease(&lex);
  return 0;
}
