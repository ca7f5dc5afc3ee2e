/*
 * Turns speech-dispatcher bodies into SSML for the engine, applying the punctuation, spelling and
 * capital settings. SpeechdShapeSsml splits a body into markup and text runs: markup is copied as
 * written, while text inside the speak element is decoded from entities, shaped by ShapeText
 * (which names signs through Named and SpeechdSignName, or spells through SayCharacter) and
 * escaped again. SpeechdCharSsml and SpeechdKeySsml build a document from one character or key
 * name through the same SayCharacter, with spelling forced off. SpeechdPlainText goes the other
 * way with MarkupEnd and Decode, dropping elements and keeping their text. No state is kept
 * between calls.
 */
#include "client/speechd/speechd_text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Searched linearly by SpeechdSignName; a character absent here has no name and is never named, in
// any mode.
constexpr std::pair<char, std::string_view> kSigns[] = {
    {'.', "period"},        {',', "comma"},        {';', "semicolon"},      {':', "colon"},
    {'!', "exclamation"},   {'?', "question"},     {'\'', "apostrophe"},    {'"', "quote"},
    {'-', "dash"},          {'(', "left paren"},   {')', "right paren"},    {'[', "left bracket"},
    {']', "right bracket"}, {'{', "left brace"},   {'}', "right brace"},    {'#', "number"},
    {'$', "dollar"},        {'%', "percent"},      {'&', "and"},            {'*', "star"},
    {'+', "plus"},          {'/', "slash"},        {'<', "less than"},      {'=', "equals"},
    {'>', "greater than"},  {'@', "at"},           {'\\', "backslash"},     {'^', "caret"},
    {'_', "underline"},     {'|', "bar"},          {'~', "tilde"},          {'`', "grave"},
};

// Named in every mode except "none", including a mode string that is not recognised, because Named
// tests this list before looking at the mode.
constexpr std::string_view kSome = "#$%&*+/<=>@\\^_|~";
// Named only under "most" and "all".
constexpr std::string_view kMost = "\"()[]{}";
// None of these is in kSome or kMost, so they are named only under "all"; when named, ShapeText
// writes the sign after its name so the engine still pauses there.
constexpr std::string_view kPhrasing = ".,;:!?";

// Example: '%' is named under "some", '(' is not but is under "most", '.' only under "all"; a sign
// absent from kSigns is never named.
bool Named(char c, std::string_view mode) {
  if (mode == "none" || SpeechdSignName(c).empty()) return false;
  if (mode == "all") return true;
  if (kSome.find(c) != std::string_view::npos) return true;
  return mode == "most" && kMost.find(c) != std::string_view::npos;
}

// Escapes only &, < and >; every caller places the result as element content, not inside an
// attribute value, so quotes pass through.
void Escape(std::string_view text, std::string* out) {
  for (char c : text) {
    if (c == '&') *out += "&amp;";
    else if (c == '<') *out += "&lt;";
    else if (c == '>') *out += "&gt;";
    else *out += c;
  }
}

// Writes one code point as 1 to 4 UTF-8 bytes; 0, surrogates and values above 0x10FFFF write
// nothing. Example: 0xE9 is below 0x800, giving 0xC3 then 0xA9.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the entities of a run of text; an entity it does not know is
// kept as written.
std::string Decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // The entity must end within 12 characters of the '&'; otherwise the '&' is kept as text and
    // scanning goes on with the next character.
    const size_t semi = text.find(';', i);
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool done = false;
    // All five names are compared, without stopping at a match; at most one can match.
    for (auto [n, c] : kNamed)
      if (name == n) {
        out += c;
        done = true;
      }
    // A numeric entity is '#' then decimal digits, or "#x"/"#X" then hex digits: "&#x41;" gives
    // 0x41, 'A'; "&#98;" gives 98, 'b'; "&#x;" has no digits and is not decoded.
    if (!done && name.size() > 1 && name[0] == '#') {
      uint32_t cp = 0;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      bool ok = !digits.empty();
      for (char d : digits) {
        int v = (d >= '0' && d <= '9') ? d - '0' : (hex && d >= 'a' && d <= 'f') ? d - 'a' + 10
                                                : (hex && d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
        // The range check comes before the next multiply, so cp never exceeds 0x10FFFF * 16 + 15
        // and cannot wrap a uint32_t.
        if (v < 0 || cp > 0x10FFFF) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
      }
      // Checked again because the last digit can push cp over the limit with no further loop pass.
      if (ok && cp <= 0x10FFFF) {
        // A code point that AppendUtf8 refuses, such as "&#0;", still counts as done, so the
        // entity is removed and writes nothing.
        AppendUtf8(cp, &out);
        done = true;
      }
    }
    // An unknown entity such as "&bogus;" keeps only the '&' here; its name and ';' follow as
    // ordinary text and may then be shaped, e.g. ';' named semicolon.
    if (!done) {
      out += '&';
      continue;
    }
    // The loop's ++i then moves past the ';'.
    i = semi;
  }
  return out;
}

// The length of the UTF-8 character that begins with byte c (1 for a stray
// continuation byte, so that every byte is passed on).
size_t CharLength(unsigned char c) {
  // 0xF0 and up start four bytes, 0xE0 three, 0xC0 two; ASCII and continuation bytes count as one.
  // Callers clip the length to what remains, so a character cut off at the end is not read past.
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// One character said alone, as SSML.
void SayCharacter(std::string_view ch, const SpeechdStyle& style, std::string* out) {
  // Only a one-byte character can be a blank, a sign or an ASCII capital; longer UTF-8 characters
  // go straight to say-as.
  if (ch.size() == 1) {
    const char c = ch[0];
    // With spelling a blank is a 200 ms pause; without it, the word "space", which is what
    // SpeechdCharSsml and SpeechdKeySsml get since they turn spelling off.
    if (c == ' ' || c == '\t' || c == '\n') {
      *out += style.spelling ? "<break time=\"200ms\"/>" : "space";
      return;
    }
    // Signs are named here whatever the punctuation mode, so a character said alone is always
    // heard.
    if (std::string_view name = SpeechdSignName(c); !name.empty()) {
      *out += ' ';
      *out += name;
      *out += ' ';
      return;
    }
    // With "spell" the word is added and the letter falls through to the plain say-as below;
    // "icon" wraps the letter in raised pitch and returns; any other value adds nothing.
    if (c >= 'A' && c <= 'Z') {
      if (style.capitals == "spell") *out += " capital ";
      if (style.capitals == "icon") {
        *out += "<prosody pitch=\"+50%\"><say-as interpret-as=\"characters\">";
        *out += c;
        *out += "</say-as></prosody>";
        return;
      }
    }
  }
  *out += "<say-as interpret-as=\"characters\">";
  Escape(ch, out);
  *out += "</say-as>";
}

// A run of decoded text with the style applied, written escaped.
void ShapeText(std::string_view text, const SpeechdStyle& style, std::string* out) {
  // Spelling steps by whole UTF-8 characters, so a multi-byte character is said as one.
  if (style.spelling) {
    for (size_t i = 0; i < text.size();) {
      const size_t n = std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
      SayCharacter(text.substr(i, n), style, out);
      i += n;
    }
    return;
  }
  // Without spelling the text is walked byte by byte; a byte of a multi-byte character is never a
  // sign, so it is copied as it is and the character stays whole.
  for (char c : text) {
    if (Named(c, style.punctuation)) {
      *out += ' ';
      *out += SpeechdSignName(c);
      // Example under "all": "a." becomes "a period. ", the kept '.' giving the pause.
      if (kPhrasing.find(c) != std::string_view::npos) *out += c;
      *out += ' ';
    } else {
      Escape(std::string_view(&c, 1), out);
    }
  }
}

// The end of the markup that begins at text[i] == '<' (past its '>'), or
// npos when it does not end. Quoted attribute values may hold '>'.
size_t MarkupEnd(std::string_view text, size_t i) {
  // A comment ends only at "-->", so a '>' inside it does not end the markup.
  if (text.substr(i).starts_with("<!--")) {
    const size_t e = text.find("-->", i + 4);
    return e == std::string_view::npos ? e : e + 3;
  }
  // Inside a quoted attribute value a '>' is skipped, as in name="a>b"; a quote left open makes
  // the markup unterminated.
  char quote = 0;
  for (size_t k = i + 1; k < text.size(); ++k) {
    const char c = text[k];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return k + 1;
    }
  }
  return std::string_view::npos;
}

// Leading blanks, tabs, CRs and LFs are skipped before looking for <speak or an XML declaration.
bool HasSpeak(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\n' || body[i] == '\t' || body[i] == '\r')) ++i;
  return body.substr(i).starts_with("<speak") || body.substr(i).starts_with("<?xml");
}

std::string Document(std::string_view inner) {
  return "<speak>" + std::string(inner) + "</speak>";
}

}  // namespace

std::string_view SpeechdSignName(char c) {
  for (auto [sign, name] : kSigns)
    if (sign == c) return name;
  return {};
}

std::string SpeechdShapeSsml(std::string_view body, const SpeechdStyle& style) {
  std::string out;
  // A body that is not a document is shaped whole and wrapped without being decoded, so its '&'
  // and '<' are escaped: "a<b" becomes "<speak>a&lt;b</speak>".
  if (!HasSpeak(body)) {
    ShapeText(body, style, &out);
    return Document(out);
  }
  // With no sign named and no spelling, shaping would only decode and escape again, so the
  // document is returned byte for byte.
  const bool plain = style.punctuation == "none" && !style.spelling;
  if (plain) return std::string(body);
  // Text inside the document's element is shaped; the elements, comments,
  // the XML declaration and what lies outside are copied as they are.
  bool inside = false;
  // inside turns on at a <speak tag and off at </speak; text before, after or between them, the
  // XML declaration and comments are copied unchanged.
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '<') {
      const size_t e = MarkupEnd(body, i);
      if (e == std::string_view::npos) {
        out += body.substr(i);  // unterminated: the engine's reader says why
        break;
      }
      inside = inside || body.substr(i).starts_with("<speak");
      if (body.substr(i).starts_with("</speak")) inside = false;
      out += body.substr(i, e - i);
      i = e;
      continue;
    }
    size_t e = body.find('<', i);
    if (e == std::string_view::npos) e = body.size();
    // Text runs are decoded before shaping, so entities count as their characters: under "some",
    // "&amp;" is named "and".
    if (inside) ShapeText(Decode(body.substr(i, e - i)), style, &out);
    else out += body.substr(i, e - i);
    i = e;
  }
  return out;
}

std::string SpeechdCharSsml(std::string_view ch, const SpeechdStyle& style) {
  std::string out;
  // An empty body and the word "space" both say "space".
  if (ch == "space" || ch.empty()) {
    out = "space";
  } else {
    SpeechdStyle alone = style;
    alone.spelling = false;  // a blank is named, not a pause
    // Only the first UTF-8 character of the body is said; anything after it is ignored.
    SayCharacter(ch.substr(0, std::min(ch.size(), CharLength(static_cast<unsigned char>(ch[0])))), alone, &out);
  }
  return Document(out);
}

std::string SpeechdKeySsml(std::string_view key, const SpeechdStyle& style) {
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"prior", "page up"},     {"next", "page down"},   {"double-quote", "quote"},
      {"scroll-lock", "scroll lock"}, {"num-lock", "num lock"}, {"caps-lock", "caps lock"}, {"backspace", "back space"},
      {"kp-multiply", "keypad times"}, {"kp-divide", "keypad slash"}, {"kp-add", "keypad plus"},
      {"kp-subtract", "keypad minus"}, {"kp-decimal", "keypad point"}};
  std::string words;
  // Modifiers come first, joined to the key by underscores; a key that is
  // an underscore itself is named "underscore".
  std::string_view rest = key;
  // Modifiers are peeled pass after pass, each pass trying all six in list order, until none
  // matches; one is taken only if something follows it, so "shift_" alone stays the key name
  // "shift_".
  for (;;) {
    bool found = false;
    for (std::string_view m : {"shift_", "control_", "alt_", "super_", "hyper_", "meta_"}) {
      if (rest.starts_with(m) && rest.size() > m.size()) {
        words += m.substr(0, m.size() - 1);
        words += ' ';
        rest.remove_prefix(m.size());
        found = true;
      }
    }
    if (!found) break;
  }
  std::string name;
  for (auto [k, w] : kKeys)
    if (rest == k) name = w;
  // A table name comes first; otherwise "kp-" becomes "keypad" and the rest, else the key name is
  // used as it is.
  if (name.empty() && rest.starts_with("kp-")) {
    name = "keypad " + std::string(rest.substr(3));
  } else if (name.empty()) {
    name = std::string(rest);
  }
  std::string out;
  Escape(words, &out);
  // A name that is exactly one UTF-8 character is said as a character, so "a" is spelled and "_"
  // named underline; "f" with only digits after it becomes "F" and the digits; anything else has
  // '-' and '_' turned into spaces, e.g. "shift_" gives "shift ".
  if (name.size() == 1 || (!name.empty() && CharLength(static_cast<unsigned char>(name[0])) == name.size())) {
    SpeechdStyle alone = style;
    alone.spelling = false;
    SayCharacter(name, alone, &out);
  } else if (name.size() >= 2 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
    out += "F " + name.substr(1);
  } else {
    for (char& c : name)
      if (c == '-' || c == '_') c = ' ';
    Escape(name, &out);
  }
  return Document(out);
}

// Each element is replaced by one space so the words around it stay apart; an unterminated '<'
// ends the text there, so "x <unterminated" gives "x ".
std::string SpeechdPlainText(std::string_view ssml) {
  std::string text;
  for (size_t i = 0; i < ssml.size();) {
    if (ssml[i] == '<') {
      const size_t e = MarkupEnd(ssml, i);
      if (e == std::string_view::npos) break;
      text += ' ';
      i = e;
      continue;
    }
    size_t e = ssml.find('<', i);
    if (e == std::string_view::npos) e = ssml.size();
    text += Decode(ssml.substr(i, e - i));
    i = e;
  }
  return text;
}
