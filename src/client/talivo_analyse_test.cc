/*
 * Checks TalivoAnalyseChain against a made-up module table. Each case builds a description whose
 * middle set holds the given modules and asks for the chain up to `upto`. It then compares the
 * modules joined by spaces, or the error text when the call fails. A module counts as built only
 * when its go is set.
 */
#include "client/talivo_analyse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This does nothing. It only marks a module as built, since Module otherwise leaves go null
// through value-initialisation.
int Go(SycTask*) { return 0; }

SycModule Module(const char* name, bool built) {
  SycModule m{};
  m.name = name;
  if (built) m.go = Go;
  return m;
}

// The modules given go into set 1, between the input and output sets, so every successful case
// expects set 1.
TalivoChannelDesc Desc(std::vector<std::string> syn) {
  TalivoChannelDesc d;
  d.sets[0].modules = {"wininput"};
  d.sets[1].modules = std::move(syn);
  d.sets[2].modules = {"waveout"};
  return d;
}

TEST(TalivoAnalyse, ChainFromPredocWithTheBuiltFrontEndModulesInPlace) {
  // ini and etkz are built, abrev is not; the table's names carry versions.
  const SycModule table[] = {Module("wininput", true), Module("predoc", true), Module("ini", true),
                             Module("abrev", false),   Module("appr\t1.0.5", true),
                             Module("rgl 1.0.3", true), Module("tds", true), Module("waveout", true),
                             Module("etkz   1.0     02/02/99", true), Module("null", false)};
  const int n = static_cast<int>(std::size(table));
  const struct {
    std::vector<std::string> syn;
    std::string upto;
    std::string chain;  // or the error
  } cases[] = {
      {{"predoc", "appr", "rgl", "tds"}, "", "predoc ini etkz"},
      {{"predoc", "appr", "rgl", "tds"}, "ini", "predoc ini"},
      {{"predoc", "appr", "rgl", "tds"}, "tds", "predoc ini etkz appr rgl tds"},
      {{"predoc", "etkz", "appr"}, "", "predoc ini etkz"},
      {{"predoc", "ini", "etkz", "appr"}, "etkz", "predoc ini etkz"},
      {{"predoc"}, "", "predoc ini etkz"},
      {{"predoc", "appr"}, "abrev", "the module abrev is not built yet"},
      {{"predoc", "appr"}, "nosuch", "there is no module nosuch"},
      {{"predoc", "appr"}, "null", "there is no module null"},
      {{"predoc", "appr"}, "waveout", "the module waveout is not in the chain analysed: predoc ini etkz appr"},
      {{"appr", "rgl"}, "", "the channel description has no predoc"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> chain;
    std::string error;
    // Starting at -1 makes a success that never writes *set fail the check.
    int set = -1;
    const bool ok = TalivoAnalyseChain(Desc(c.syn), table, n, c.upto, &chain, &set, &error);
    // On failure the error text is compared. On success it is replaced by the chain, e.g. predoc,
    // ini, etkz becomes "predoc ini etkz".
    std::string got = error;
    if (ok) {
      got.clear();
      for (const std::string& m : chain) got += (got.empty() ? "" : " ") + m;
      EXPECT_EQ(set, 1);
    }
    EXPECT_EQ(got, c.chain) << "upto " << c.upto;
  }
}

}  // namespace
