// What the speech-dispatcher module gives the engine to say: the server's
// SSML shaped by the reading settings a screen reader sets, and characters,
// keys and sound icons put into words.
//
// Choices, as a screen reader's user expects them:
// - Punctuation: "none" says no sign by name (the signs still shape the
//   phrasing); "some" names the symbols that are not sentence punctuation
//   (# $ % & * + / < = > @ \ ^ _ | ~); "most" adds brackets and quotes;
//   "all" names every sign. A named sign that also ends a phrase (. , ; : ! ?)
//   is kept after its name, so that the phrasing stays.
// - Spelling: each character of the text is said alone, letters and digits
//   as characters, signs by their names, a blank as a short pause.
// - Capital letters are announced where a letter is said alone (CHAR,
//   spelling): "spell" says "capital" before it, "icon" says it at a higher
//   pitch (the module has no sound of its own). Capitals inside words are
//   not announced, as screen readers do when reading text.
#pragma once

#include <string>
#include <string_view>

struct SpeechdStyle {
  std::string punctuation = "none";  // none, some, most, all
  bool spelling = false;
  std::string capitals = "none";  // none, spell, icon
};

// The server's SPEAK body (SSML, or text that is not) with the style
// applied to its text, elements and marks kept where they were. The result
// is an SSML document.
std::string SpeechdShapeSsml(std::string_view body, const SpeechdStyle& style);

// A CHAR body: one character, or "space". An SSML document.
std::string SpeechdCharSsml(std::string_view ch, const SpeechdStyle& style);

// A KEY body (shift_a, kp-enter, control_alt_delete, space, f5 ...) as words:
// "shift a", "keypad enter", "control alt delete", "space", "F 5". An SSML
// document.
std::string SpeechdKeySsml(std::string_view key, const SpeechdStyle& style);

// The text of a document with its elements dropped and its entities
// decoded (what is said when a body is not SSML the engine accepts).
std::string SpeechdPlainText(std::string_view ssml);

// The spoken name of a sign ("comma", "dollar"), or "" for none.
std::string_view SpeechdSignName(char c);
