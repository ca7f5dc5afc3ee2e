// The unit-matching rules of a voice (.rgl, "regles de concatenation") and
// their compiled form.
//
// A rule file has up to four sections, in this order, each opened by its
// keyword: EXTERNE_PHONEMES (phonemes the front end may produce that the
// dictionary lacks), GROUPES (named sets of phones), PHONEMES (rules that
// rewrite phone sequences, with prosody changes) and UNITES (rules that
// replace one diphone by another).
//
// A compiled rule set is one block of static data (area 0) that begins with
// its RuleSet; every reference inside it is an offset from the start of the
// block (0 = none), so the block can be saved in an image and mapped again.
// Readers reach records through RuleRef/RuleText, which check each offset
// against the block. The set carries its own phone table: the dictionary's
// phones followed by the external phonemes of this rule file, so voices
// that share a dictionary but not a rule file do not disturb each other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "appl/dico_phones.h"
#include "kernel/static_data.h"

constexpr int MAX_NBPHON = 128;      // symbols of the extended phone table
constexpr int RULE_LINE = 128;       // bytes of one logical rule line
constexpr const char* RULE_MATCHER_NAME = "appr\t1.0.5 26/11/96 (apparieur psolav1)";

using RuleOff = uint32_t;  // offset from the start of the rule block

enum RuleNodeKind : int32_t {
  RULE_ALT = 0,    // "||": left if it matches, else right
  RULE_SEQ = 1,    // "+": left then right
  RULE_PHONE = 2,  // index = phone number
  RULE_GROUP = 3,  // index = group position from the head (0 = most recent)
};

struct RuleSet {
  uint32_t size;          // bytes of the whole block
  RuleOff phones;         // DicoPhones: dictionary phones + external phonemes
  RuleOff groups;         // RuleGroup list, most recently defined first
  RuleOff phoneme_rules;  // Rule list, file order
  RuleOff unit_rules;     // Rule list, file order
  RuleOff current_phoneme_rule, current_unit_rule;  // last rule of each list
  int16_t language;       // the voice's language (SYC_LANG)
  int16_t phonetic_code;  // 0: CNET code (SYC_C_PHO)
  int32_t group_count;
  int32_t external_count;  // external phonemes, numbered from phones->count
};

struct RuleGroup {
  RuleOff name;
  int32_t count;
  RuleOff members;  // count int16_t phone numbers, ascending, no duplicates
  RuleOff next;
};

struct RuleNode {
  RuleOff left, right;
  int32_t kind;   // RuleNodeKind
  int32_t index;  // phone number or group position (-1: matches nothing)
  RuleOff var;    // name of the variable bound by a leaf (without "$"), or 0
};

struct Rule {
  RuleOff left;    // left context (RuleNode), 0 when none
  RuleOff object;  // RuleNode
  RuleOff right;   // right context, 0 when none
  RuleOff gen;     // GenElement list
  RuleOff vars;    // RuleVar list
  RuleOff next;
};

struct ProsoFactor {
  char op;           // '=', '+', '-', '*', '/' or '_' (unchanged)
  uint8_t percent;   // 1: relative ("%")
  uint8_t pad[2];
  float value;
  RuleOff var;       // takes its value from a bound phone, or 0
};

struct ProsoRecord {
  ProsoFactor f[3];  // position, pitch, second value of a prosody point
  RuleOff var;       // copies the prosody of a bound phone, or 0
  RuleOff next;
};

struct GenElement {
  RuleOff name;   // phone name, "_", "$N", or (UNITES) a unit name
  RuleOff proso;  // ProsoRecord list (PHONEMES rules)
  RuleOff var;    // "N" when the name is "$N", else 0
  RuleOff next;
};

// A variable of a rule. The bound value is not kept here: the block may be
// a read-only mapped image, so the matcher binds variables in its own memory.
struct RuleVar {
  RuleOff name;   // the digits after "$"
  int32_t value;  // always 0 in the block
  RuleOff next;
};

// Argument of LoadRules: what the unit matcher's voice slot provides.
struct RuleLoadArg {
  int32_t language;           // the voice's language
  const DicoPhones* phones;   // the dictionary's phone table
};

// Static-data loader (area 0): compiles the rule file at rec->name for the
// voice given by arg (a RuleLoadArg). Returns 1, or 0 after a report.
int LoadRules(void* arg, SycStadFile* rec, void* user);

// Compiles the open rule file against the dictionary's phone table into
// *block (a RuleSet and everything it references). Returns 0 on success and
// -1 on the first error, which is printed on the error stream as
// "\nERR%d %s ! \n".
int CompileRules(const DicoPhones* phones, FILE* file, std::vector<uint8_t>* block);

// The compiled rule set of a loaded record, checked; null when none.
const RuleSet* RuleSetOf(const SycStadFile* rec);
// A record of a checked set at an offset, or null when the offset is 0 or
// does not hold a whole aligned record of the block.
template <class T>
const T* RuleRef(const RuleSet* set, RuleOff off) {
  if (!set || off == 0 || off % 4 != 0 || uint64_t{off} + sizeof(T) > set->size) return nullptr;
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(set) + off);
}
// A text of the block, or "" when the offset is 0 or the text runs out.
const char* RuleText(const RuleSet* set, RuleOff off);
// The member phone numbers of a group (count entries), or null.
const int16_t* RuleGroupMembers(const RuleSet* set, const RuleGroup* g);

// The group position of a name (0 = most recent), or -1.
int FindGroup(const char* name, const RuleSet* set);
// The number of a phone name in an extended phone table (dictionary phones,
// then external phonemes up to the first empty symbol), or -1. Names of
// three or more characters are never phones.
int FindRulePhone(const char* name, const DicoPhones* phones);

// The text of a compiler error number ("non identifiee" when unknown).
const char* RuleErrorText(int number);
// Where syntax errors are printed (standard error by default; tests).
void RuleSetErrorStream(FILE* stream);
// The number of the last syntax error, 0 when the last compilation passed.
int RuleLastError();

// Factor arithmetic on a 16-bit prosody value v; `bound` is the value of
// the bound phone for a factor that names a variable.
int16_t RuleApplyFactor(const ProsoFactor& f, int16_t v, int16_t bound);

// Matches a node forward from phones[pos] (backward, ending at pos, when
// `backward`); returns the matched length or -1. Group leaves are resolved
// through the set.
int RuleMatchNode(const RuleSet* set, RuleOff node, const int16_t* phones, int count, int pos,
                  bool backward);
