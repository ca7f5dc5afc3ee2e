/*
 * Checks SSML shaping against exact output strings for the plain, some, most, all and spelling
 * styles. The expected strings keep the spacing ShapeText writes, a space on each side of every
 * sign name, so adjacent names show doubled spaces. Further tables cover single characters and key
 * names, and a last test covers the conversion back to plain text.
 */
#include "client/speechd/speechd_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* body;
  SpeechdStyle style;
  const char* expected;
};

// Fields in order: punctuation, spelling, capitals; kSpell also says "capital" before a spelled
// capital letter.
const SpeechdStyle kPlain{};
const SpeechdStyle kSome{"some", false, "none"};
const SpeechdStyle kMost{"most", false, "none"};
const SpeechdStyle kAll{"all", false, "none"};
const SpeechdStyle kSpell{"none", true, "spell"};

TEST(SpeechdText, SpeakBodies) {
  // In the entity case "&bogus;" is unknown, so its '&' is named "and" and its ';' named semicolon
  // and kept after the name.
  const Case cases[] = {
      // Without punctuation or spelling the server's document goes as it is.
      {"<speak>a &lt; b.<mark name=\"__spd_0\"/></speak>", kPlain, "<speak>a &lt; b.<mark name=\"__spd_0\"/></speak>"},
      // Symbols named, sentence signs kept, entities decoded then escaped
      // again, elements and their quoted '>' untouched.
      {"<speak>5 &amp; 6 = 11, 50%.<mark name=\"a>b\"/></speak>", kSome,
       "<speak>5  and  6  equals  11, 50 percent .<mark name=\"a>b\"/></speak>"},
      {"<speak>(x) \"y\", z.</speak>", kMost, "<speak> left paren x right paren   quote y quote , z.</speak>"},
      {"<speak>Hi, you.<!-- a, b --></speak>", kAll, "<speak>Hi comma,  you period. <!-- a, b --></speak>"},
      {"<speak>&#x41;&#98;&quot;&apos;&bogus;</speak>", kAll,
       "<speak>Ab quote  apostrophe  and bogus semicolon; </speak>"},
      // Spelling: letters as characters, capitals announced, a blank a pause.
      {"<speak>Ab c</speak>", kSpell,
       "<speak> capital <say-as interpret-as=\"characters\">A</say-as><say-as interpret-as=\"characters\">b</say-as>"
       "<break time=\"200ms\"/><say-as interpret-as=\"characters\">c</say-as></speak>"},
      // Only the document's text is shaped.
      {" <?xml version=\"1.0\"?>\n<speak>a.</speak>\n", kAll, " <?xml version=\"1.0\"?>\n<speak>a period. </speak>\n"},
      // A body that is not a document is escaped and wrapped.
      {"a<b", kPlain, "<speak>a&lt;b</speak>"},
  };
  // Each failure is labelled with its body.
  for (const Case& c : cases) EXPECT_EQ(SpeechdShapeSsml(c.body, c.style), c.expected) << c.body;
}

TEST(SpeechdText, CharsAndKeys) {
  // "icon" raises the pitch of a capital instead of saying "capital".
  const SpeechdStyle icon{"none", false, "icon"};
  // A blank with kSpell still says "space", because character bodies are shaped with spelling off.
  const Case chars[] = {
      {"a", kPlain, "<speak><say-as interpret-as=\"characters\">a</say-as></speak>"},
      {"A", kSpell, "<speak> capital <say-as interpret-as=\"characters\">A</say-as></speak>"},
      {"A", icon, "<speak><prosody pitch=\"+50%\"><say-as interpret-as=\"characters\">A</say-as></prosody></speak>"},
      {"A", kPlain, "<speak><say-as interpret-as=\"characters\">A</say-as></speak>"},
      {"space", kSpell, "<speak>space</speak>"},
      {" ", kSpell, "<speak>space</speak>"},
      {"<", kPlain, "<speak> less than </speak>"},
      {"\xc3\xa9", kPlain, "<speak><say-as interpret-as=\"characters\">\xc3\xa9</say-as></speak>"},
  };
  for (const Case& c : chars) EXPECT_EQ(SpeechdCharSsml(c.body, c.style), c.expected) << c.body;
  // Key cases trace modifier peeling, table names, the keypad prefix, function keys, a lone sign
  // and a modifier with nothing after it.
  const Case keys[] = {
      {"a", kPlain, "<speak><say-as interpret-as=\"characters\">a</say-as></speak>"},
      {"shift_a", kPlain, "<speak>shift <say-as interpret-as=\"characters\">a</say-as></speak>"},
      {"space", kPlain, "<speak>space</speak>"},
      {"shift_kp-enter", kPlain, "<speak>shift keypad enter</speak>"},
      {"control_alt_delete", kPlain, "<speak>control alt delete</speak>"},
      {"kp-multiply", kPlain, "<speak>keypad times</speak>"},
      {"prior", kPlain, "<speak>page up</speak>"},
      {"double-quote", kPlain, "<speak>quote</speak>"},
      {"f12", kPlain, "<speak>F 12</speak>"},
      {"_", kPlain, "<speak> underline </speak>"},
      {"shift_", kPlain, "<speak>shift </speak>"},
  };
  for (const Case& c : keys) EXPECT_EQ(SpeechdKeySsml(c.body, c.style), c.expected) << c.body;
}

TEST(SpeechdText, PlainText) {
  // Each element becomes one space and entities are decoded, so the mark between "b" and "c" gives
  // "b c".
  EXPECT_EQ(SpeechdPlainText("<speak>a &amp; b<mark name=\"x\"/>c &lt;d</speak>"), " a & b c <d ");
  EXPECT_EQ(SpeechdPlainText("x <unterminated"), "x ");
}

}  // namespace
