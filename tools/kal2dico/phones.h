// The kal voice's phone inventory: the database's phone names, the
// two-character symbols the dictionary gives them, and their classes.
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

// The inventory in dictionary order; the silence phone is first.
const std::vector<KalPhone>& KalPhones();

// Index in KalPhones() of a database phone name, -1 when unknown.
int KalPhoneIndex(std::string_view name);

// Index of the plain phone of a cluster member ("hh_" and "_y" give "hh"
// and "y"); a plain phone gives itself.
int KalPlainPhone(int index);

}  // namespace kal
