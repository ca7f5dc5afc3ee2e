// Readings of times, telephone numbers, money, roads and dates.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ling/word_tables.h"
#include "modules/etkz/norm_util.h"
#include "modules/etkz/normalise.h"

namespace etkz {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies text into buf (cut to size - 1) with A to Z lowered; returns the
// length copied.
size_t LowerAscii(char* buf, size_t size, const char* text) {
  size_t n = 0;
  for (; text[n] && n + 1 < size; ++n)
    buf[n] = (text[n] >= 'A' && text[n] <= 'Z') ? static_cast<char>(text[n] + 32) : text[n];
  buf[n] = '\0';
  return n;
}

// The cardinal reading of n digits.
void CardinalOf(WordOut& out, const char* d, int n) {
  // Copies at most seven digits into a zeroed buffer, so a slice inside a longer run reads on its
  // own; for example, the "85" of "285" with n of 2 reads as eighty-five.
  char buf[8] = {};
  for (int i = 0; i < n && i < 7; ++i) buf[i] = d[i];
  ExpandCardinal(out, buf);
}

// An empty group counts as all zero.
bool AllZero(const DigitText& t) {
  for (int i = 0; i < t.n; ++i)
    if (t.d[i] != '0') return false;
  return true;
}

// Reads the number under the four-digit rule, then a "-" token, then the unit. A v of 0 or 1,
// taken from at most nine digits, picks the singular, so "00" and "01" both take the singular.
void Unit(WordOut& out, const DigitText& t, const char* one, const char* many) {
  out.Append("( ");
  NumberWords(out, t.d, t.n, kFourDigit);
  out.Append("- ");
  int v = 0;
  for (int i = 0; i < t.n && i < 9; ++i) v = v * 10 + (t.d[i] - '0');
  out.Append(v <= 1 ? one : many);
  out.Append(") ");
}

void Month(WordOut& out, const DigitText& t) {
  // atoi is applied only to one or two digits; 0, values above 12 and longer groups fall through
  // to the cardinal reading.
  int m = t.n <= 2 ? atoi(t.d) : 0;
  if (m >= 1 && m <= 12) {
    out.Append(ling::kMonthNames[m]);
    out.Push(' ');
  } else {
    // Not a month: the number as it stands.
    ExpandCardinal(out, t.d);
  }
}

// One group of a telephone number, joined with "-" into one word (a blank
// instead for each pending separator).
void PhoneGroup(WordOut& out, const char* g, int n, bool& area, int& separators) {
  // The group is first read with brackets into a scratch buffer; then the bracket words are
  // stripped and the rest are joined into one word.
  char buf[512];
  WordOut reading(buf, sizeof buf);
  // z counts the trailing zeros. An all-zero group is read digit by digit. One non-zero digit
  // followed by two or more zeros, as in "500", is read as a number; with a single zero, as in
  // "50", it is read digit by digit.
  int z = 0;
  while (z < n && g[n - 1 - z] == '0') ++z;
  if (z == n) {
    DigitWords(reading, g, n, 0, false);
  } else if (n - z == 1) {
    if (z >= 2)
      NumberWords(reading, g, n, kFourDigit);
    else
      DigitWords(reading, g, n, 0, false);
  } else {
    // In every other case, the digits before the last non-zero digit are read singly and the rest
    // as a number, so "2050" gives two single digits and then fifty.
    int last = n - z - 1;  // the last non-zero digit
    for (int i = 0; i < last; ++i) reading.Append(ling::kDigitWords[g[i] - '0']);
    NumberWords(reading, g + last, n - last, kFourDigit);
  }
  char words[512];
  WordOut plain(words, sizeof words);
  CopyWordsWithoutBrackets(plain, buf);
  // A '+' in the current or an earlier token marks the next group as the area code, and only that
  // one group.
  if (area) {
    out.Append("area-code-");
    area = false;
  }
  // Join the words.
  bool first = true;
  for (const char* p = words; *p;) {
    const char* start = p;
    while (*p && *p != ' ') ++p;
    // Each digit-free token seen earlier turns one later join into a blank, so the spoken words
    // keep that break; all other joins use "-".
    if (!first) {
      if (separators > 0) {
        out.Push(' ');
        --separators;
      } else {
        out.Push('-');
      }
    }
    out.Append(start, static_cast<size_t>(p - start));
    first = false;
    while (*p == ' ') ++p;
  }
  out.Push(' ');
}

}  // namespace

// Hours use the four-digit rule. Minutes of "00" are left unsaid unless seconds follow, in which
// case "o'clock" is said. Minutes with a leading 0 use the "o' " reading, so "7:05" gives seven,
// "-", then "o'" and five.
int ExpandHour(WordOut& out, const char* text) {
  Counter c(out);
  DigitGroups g(text);
  out.Append("( ");
  if (g.count > 0) NumberWords(out, g.g[0].d, g.g[0].n, kFourDigit);
  if (g.count > 1) {
    const DigitText& m = g.g[1];
    bool seconds = g.count > 2;
    if (AllZero(m)) {
      // Whole hours: nothing more to say unless seconds follow.
      if (seconds) out.Append("- o'clock ");
    } else {
      out.Append("- ");
      if (m.d[0] == '0')
        DigitWords(out, m.d, m.n, 0, true);
      else
        NumberWords(out, m.d, m.n, 0);
    }
    if (seconds) {
      const DigitText& s = g.g[2];
      out.Append("( and - ");
      NumberWords(out, s.d, s.n, 0);
      // A seconds value of 0 or 1 selects the singular.
      out.Append(g.Value(2) <= 1 ? "- second ) " : "- seconds ) ");
    }
  }
  out.Append(") ");
  return c.Words();
}

// Reads a duration. Zero hours are skipped; minutes are read when they are non-zero or when
// non-zero seconds follow; zero seconds are skipped. Each "- " separator is still written, so
// "1:30:00" gives "( ( one - hour ) - ( thirty - minutes ) - )".
int ExpandTime(WordOut& out, const char* text) {
  Counter c(out);
  DigitGroups g(text);
  out.Append("( ");
  if (g.count > 0 && g.Value(0) != 0) Unit(out, g.g[0], "hour ", "hours ");
  if (g.count > 1) {
    out.Append("- ");
    bool seconds = g.count > 2 && g.Value(2) != 0;
    if (g.Value(1) != 0 || seconds) Unit(out, g.g[1], "minute ", "minutes ");
  }
  if (g.count > 2) {
    out.Append("- ");
    if (g.Value(2) != 0) {
      out.Append("and ");
      Unit(out, g.g[2], "second ", "seconds ");
    }
  }
  out.Append(") ");
  return c.Words();
}

// Splits the text at whitespace. A token without digits only counts as a separator. In any other
// token, each run of digits is one group, and runs of 64 digits or more are skipped.
int ExpandPhone(WordOut& out, const char* text) {
  Counter c(out);
  out.Append("( ");
  bool area = false;
  int separators = 0;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    if (p == start) break;
    bool digits = false;
    for (const char* q = start; q < p; ++q) {
      // The whole token is scanned first, so a '+' anywhere in it applies to the token's first
      // group.
      if (*q == '+') area = true;
      digits |= IsDigit(*q);
    }
    if (!digits) {
      ++separators;
      continue;
    }
    for (const char* q = start; q < p;) {
      while (q < p && !IsDigit(*q)) ++q;
      const char* g = q;
      while (q < p && IsDigit(*q)) ++q;
      if (q > g && q - g < 64) PhoneGroup(out, g, static_cast<int>(q - g), area, separators);
    }
  }
  out.Append(") ");
  return c.Words();
}

int ExpandMoney(WordOut& out, const char* text) {
  Counter c(out);
  char low[256];
  size_t n = LowerAscii(low, sizeof low, text);

  struct Currency {
    const char* sign;
    const char *one, *many, *fraction_one, *fraction_many;
  };
  // The yen has no smaller unit in use: its fractions are read as decimals.
  static const Currency kCurrencies[] = {
      {"$", "dollar ", "dollars ", "cent ", "cents "},
      {"\x80", "euro ", "euros ", "cent ", "cents "},
      {"\xA3", "pound ", "pounds ", "penny ", "pence "},
      {"\xA5", "yen ", "yen ", nullptr, nullptr},
      {"\xA2", "cent ", "cents ", "cent ", "cents "},
      {"\xC7", "cent ", "cents ", "cent ", "cents "},
      {"\xE7", "cent ", "cents ", "cent ", "cents "},
  };
  // The currency is the first table entry whose sign occurs in the text; when none occurs, the
  // dollar entry is used.
  const Currency* cur = &kCurrencies[0];
  for (const Currency& k : kCurrencies)
    if (std::strstr(low, k.sign)) {
      cur = &k;
      break;
    }
  // "millions" is tried before "million", so the spelling that is written out is the one found.
  const char* scale = nullptr;
  for (const char* s : {"millions", "million", "billions", "billion"})
    if (std::strstr(low, s)) {
      scale = s;
      break;
    }

  // DigitText keeps only digits, so "1,234.50" gives a whole part of "1234" and a fraction of
  // "50". Leading zeros of the whole part and trailing zeros of the fraction are then removed,
  // which leaves "5".
  const char* dot = std::strchr(low, '.');
  DigitText whole, frac;
  whole.Take(low, dot ? dot : low + n);
  if (dot) frac.Take(dot + 1, low + n);
  const char* w = whole.d;
  int wn = whole.n;
  while (wn > 0 && *w == '0') ++w, --wn;
  while (frac.n > 0 && frac.d[frac.n - 1] == '0') frac.d[--frac.n] = '\0';

  if (wn == 0 && frac.n == 0) {
    out.Append("zero ");
    out.Append(cur->many);
    return c.Words();
  }
  // With a scale word, the amount is read as a number with its fraction after "point", then the
  // scale, then the plural currency, so "$1.5 million" gives one point five million dollars.
  if (scale) {
    ExpandReal(out, wn ? w : "0");
    if (frac.n) {
      out.Append("point ");
      if (frac.n <= 2 && frac.d[0] != '0')
        ExpandCardinal(out, frac.d);
      else
        for (int i = 0; i < frac.n; ++i) out.Append(ling::kDigitWords[frac.d[i] - '0']);
    }
    out.Append(scale);
    out.Push(' ');
    out.Append(cur->many);
    return c.Words();
  }
  if (wn) {
    ExpandReal(out, w);
    // The singular is used only when the whole part is exactly 1.
    out.Append(wn == 1 && *w == '1' ? cur->one : cur->many);
  }
  if (frac.n == 0) return c.Words();
  // One or two fraction digits with a subunit are padded to two digits, so ".5" is fifty and ".05"
  // is five. Only "01" takes the singular subunit.
  if (frac.n <= 2 && cur->fraction_one) {
    if (wn) out.Append("and ");
    char f[3] = {frac.d[0], frac.n == 2 ? frac.d[1] : '0', '\0'};
    const char* fp = f[0] == '0' ? f + 1 : f;
    ExpandCardinal(out, fp);
    out.Append(std::strcmp(f, "01") == 0 ? cur->fraction_one : cur->fraction_many);
  } else {
    // Longer fractions, or a currency with no subunit such as the yen entry, are read digit by
    // digit after "point". With no whole part, the subunit plural, or else the currency plural,
    // closes the reading.
    if (wn) out.Append("point ");
    for (int i = 0; i < frac.n; ++i) CardinalOf(out, frac.d + i, 1);
    if (!wn) out.Append(cur->fraction_many ? cur->fraction_many : cur->many);
  }
  return c.Words();
}

// kind picks a leading word and direction a trailing one; only the first digit group is read.
int ExpandRoad(WordOut& out, const char* text, char kind, char direction) {
  Counter c(out);
  switch (kind) {
    case 'R': out.Append("route "); break;
    case 'f': out.Append("freeway "); break;
    case 'h': out.Append("highway "); break;
    case 'i': out.Append("interstate "); break;
    case 'r': out.Append("road "); break;
    default: break;
  }
  DigitGroups g(text);
  if (g.count > 0) {
    const char* d = g.g[0].d;
    int n = g.g[0].n;
    if (n <= 2) {
      ExpandCardinal(out, d);
    } else if (n == 3) {
      char first[2] = {d[0], '\0'};
      if (d[1] == '0' && d[2] == '0') {
        NumberWords(out, d, 3, 0);
      } else if (d[1] == '0') {
        ExpandCardinal(out, first);
        out.Append("o ");
        CardinalOf(out, d + 2, 1);
      } else {
        ExpandCardinal(out, first);
        CardinalOf(out, d + 1, 2);
      }
    } else {
      // Four or more digits are read two at a time, with a final odd digit read alone; a pair with
      // a leading 0 is read digit by digit.
      for (int i = 0; i < n; i += 2) {
        char pair[3] = {d[i], i + 1 < n ? d[i + 1] : '\0', '\0'};
        ExpandCardinal(out, pair);
      }
    }
  }
  switch (direction) {
    case 'E': out.Append("east "); break;
    case 'N': out.Append("north "); break;
    case 'S': out.Append("south "); break;
    case 'W': out.Append("west "); break;
    default: break;
  }
  return c.Words();
}

int ExpandDigitDate(WordOut& out, const char* text, int country) {
  Counter c(out);
  DigitGroups g(text);
  // With fewer than two digit groups, the text is read as one cardinal.
  if (g.count < 2) return ExpandCardinal(out, text);
  out.Append("( ");
  // Country 850 puts the month before the ordinal day; any other country gives the ordinal day,
  // "of", then the month.
  if (country == 850) {
    Month(out, g.g[0]);
    NumberWords(out, g.g[1].d, g.g[1].n, kOrdinal | kFourDigit);
  } else {
    NumberWords(out, g.g[0].d, g.g[0].n, kOrdinal | kFourDigit);
    out.Append("of ");
    Month(out, g.g[1]);
  }
  if (g.count > 2) {
    char year[8];
    const DigitText& y = g.g[2];
    // A two-digit year up to 70 is taken as 20xx, and one above 70 as 19xx; longer years keep
    // their first four digits. The year is read in pairs mode, so "85" becomes 1985, read nineteen
    // eighty-five.
    if (y.n == 2)
      std::snprintf(year, sizeof year, "%s%s", g.Value(2) <= 70 ? "20" : "19", y.d);
    else
      std::snprintf(year, sizeof year, "%.4s", y.d);
    NumberWords(out, year, static_cast<int>(std::strlen(year)), kPairs | kFourDigit);
  }
  out.Append(") ");
  return c.Words();
}

// Day and month names are found as three-letter substrings anywhere in the lowered text, the first
// in table order winning; "the" is matched anywhere in the same way.
int ExpandWordDate(WordOut& out, const char* text) {
  Counter c(out);
  char low[128];
  LowerAscii(low, sizeof low, text);
  static const char* const kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static const char* const kDayNames[] = {"Monday ", "Tuesday ", "Wednesday ", "Thursday ",
                                          "Friday ",  "Saturday ", "Sunday "};
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 7; ++i)
    if (std::strstr(low, kDays[i])) {
      out.Append(kDayNames[i]);
      break;
    }
  for (int i = 0; i < 12; ++i)
    if (std::strstr(low, kMonths[i])) {
      out.Append(ling::kMonthNames[i + 1]);
      out.Push(' ');
      break;
    }
  if (std::strstr(low, "the")) out.Append("the ");
  DigitGroups g(low);
  // The first digit group is the ordinal day, read without the four-digit rule.
  if (g.count > 0) NumberWords(out, g.g[0].d, g.g[0].n, kOrdinal);
  if (g.count > 1) {
    const DigitText& y = g.g[1];
    // A two-digit year below 70 becomes 20xx and is read as one number. A four-digit year whose
    // second digit is not 0 is read as two pairs, as in "1985". Anything else is read as one
    // cardinal, so "2005" becomes two thousand and five.
    if (y.n == 2 && y.d[0] < '7') {
      char year[5] = {'2', '0', y.d[0], y.d[1], '\0'};
      ExpandCardinal(out, year);
    } else if (y.n == 4 && y.d[1] != '0') {
      CardinalOf(out, y.d, 2);
      CardinalOf(out, y.d + 2, 2);
    } else {
      ExpandCardinal(out, y.d);
    }
  }
  return c.Words();
}

int ExpandYearRange(WordOut& out, const char* text) {
  Counter c(out);
  DigitGroups g(text);
  // Two groups with the first one smaller are each read in pairs mode, joined by "to", as in
  // "1990-1995". Otherwise every group is spelled digit by digit; this includes "1990-95", where
  // 1990 is larger than 95.
  if (g.count >= 2 && g.Value(0) < g.Value(1)) {
    for (int i = 0; i < 2; ++i) {
      if (i == 1) out.Append("to ");
      out.Append("( ");
      NumberWords(out, g.g[i].d, g.g[i].n, kPairs | kFourDigit);
      out.Append(") ");
    }
  } else {
    for (int i = 0; i < g.count; ++i) ling::TextSpellDigits(out, g.g[i].d, ling::kDigitWords);
  }
  return c.Words();
}

}  // namespace etkz
