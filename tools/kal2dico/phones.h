// The phone inventories of the diphone group files kal2dico converts (the
// kal and ked speakers): the database's phone names, the two-character
// symbols the dictionary gives them, and their classes; and what each
// speaker's dictionaries say of their origin.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kal {

struct KalPhone {
  const char* name;    // name in the database ("pau", "hh_", "_t")
  const char* symbol;  // dictionary symbol, one or two characters
  const char* type;    // "SI", "VO" or "CO"
  const char* klass;   // characteristic word of the phone line
  bool voiced;         // can carry voicing (vowels, voiced consonants)
  float cost;          // unit-choice cost of a unit ending on this phone
};

using PhoneSet = std::vector<KalPhone>;

// The kal inventory in dictionary order; the silence phone is first.
const PhoneSet& KalPhones();
// The ked inventory: kal's phones with the same symbols, less the cluster
// members ked lacks.
const PhoneSet& KedPhones();

// Index in a phone set (KalPhones() by default) of a database phone name,
// -1 when unknown.
int KalPhoneIndex(std::string_view name);
int PhoneIndex(const PhoneSet& set, std::string_view name);

// Index of the plain phone of a cluster member ("hh_" and "_y" give "hh"
// and "y"); a plain phone gives itself.
int KalPlainPhone(int index);
int PlainPhone(const PhoneSet& set, int index);

// A speaker whose group file kal2dico converts: the base name of its
// dictionaries (name, name8, namea, nameu, name.axm), its phones, the phones
// its group file records whose diphones are left out, and the comment lines
// of its descriptors (origin and copyright notice).
struct Speaker {
  const char* name;
  const PhoneSet& (*phones)();
  const char* const* left_out;  // null-terminated, or null
  const char* credit;           // whole lines, each ending in a newline; %s the name
};

// The speaker of that name ("kal", "ked"), null when unknown.
const Speaker* FindSpeaker(std::string_view name);

// True when the speaker's diphones with this phone are left out.
bool LeftOut(const Speaker& speaker, std::string_view phone);

}  // namespace kal
