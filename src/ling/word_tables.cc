/*
 * Fixed tables that English text normalisation reads by index: number words in three forms, digit
 * and month words, letter, symbol and operator characters each paired with a name table in the
 * same order, and web prefixes with their spoken spellings. A character found at position i is
 * spoken as entry i of its name table. The tables are constant and need no setup or call order.
 */
#include "ling/word_tables.h"

namespace ling {

// The tens sit at 19 + t for t from 2 to 9, so 47 reads as entry 23 "forty " and then entry 7
// "seven ".
const char* const kCardinalWords[kWordTableSize] = {
    "zero ", "one ", "two ", "three ", "four ", "five ", "six ", "seven ",
    "eight ", "nine ", "ten ", "eleven ", "twelve ", "thirteen ", "fourteen ",
    "fifteen ", "sixteen ", "seventeen ", "eighteen ", "nineteen ", "oh ",
    "twenty ", "thirty ", "forty ", "fifty ", "sixty ", "seventy ", "eighty ",
    "ninety "};

// On the same indices, 47th can be built from cardinal entry 23 "forty " and ordinal entry 7
// "seventh ", while 40th is ordinal entry 23 "fortieth " alone.
const char* const kOrdinalWords[kWordTableSize] = {
    "zeroth ", "first ", "second ", "third ", "fourth ", "fifth ", "sixth ",
    "seventh ", "eighth ", "ninth ", "tenth ", "eleventh ", "twelfth ",
    "thirteenth ", "fourteenth ", "fifteenth ", "sixteenth ", "seventeenth ",
    "eighteenth ", "nineteenth ", "zeroth ", "twentieth ", "thirtieth ",
    "fortieth ", "fiftieth ", "sixtieth ", "seventieth ", "eightieth ",
    "ninetieth "};

// Plural forms on the same indices, as for decades: 1990s is cardinal entry 19 "nineteen "
// followed by plural entry 28 "nineties ".
const char* const kPluralWords[kWordTableSize] = {
    "zeros ", "ones ", "twos ", "threes ", "fours ", "fives ", "sixes ",
    "sevens ", "eights ", "nines ", "tens ", "elevens ", "twelves ",
    "thirteens ", "fourteens ", "fifteens ", "sixteens ", "seventeens ",
    "eighteens ", "nineteens ", "zeros ", "twenties ", "thirties ", "forties ",
    "fifties ", "sixties ", "seventies ", "eighties ", "nineties "};

// Only the ten digits and no "oh", so digit i is entry i with no offset.
const char* const kDigitWords[10] = {"zero ", "one ", "two ",   "three ", "four ",
                                     "five ", "six ", "seven ", "eight ", "nine "};

// The empty entry 0 lets month numbers 1 to 12 index the table directly; unlike the other word
// tables, these names carry no trailing blank.
const char* const kMonthNames[13] = {
    "",     "January", "February", "March",     "April",   "May",     "June",
    "July", "August",  "September", "October", "November", "December"};

// Position i here and position i in kLowerLetters hold the two cases of one letter, and both are
// named kLetterNames[i]. The extra slot holds the terminating NUL, so the set can also be searched
// as a C string.
const char kUpperLetters[kLetterCount + 1] = {
    'A', '\xC0', '\xC1', '\xC2', '\xC3', '\xC4', '\xC5', '\xC6', 'B', 'C', '\xC7',
    'D', 'E', '\xC8', '\xC9', '\xCA', '\xCB', 'F', 'G', 'H', 'I', '\xCC', '\xCD',
    '\xCE', '\xCF', 'J', 'K', 'L', 'M', 'N', '\xD1', 'O', '\xD2', '\xD3', '\xD4',
    '\xD5', '\xD6', '\x8C', 'P', 'Q', 'R', 'S', 'T', 'U', '\xD9', '\xDA', '\xDB',
    '\xDC', 'V', 'W', 'X', 'Y', '\xDD', '\x9F', 'Z', '\x8A', '\x8E', '\xD0',
    '\xD8', '\xDE', '\xDF', '\0'};

// A byte found here at position i has kUpperLetters[i] as its other case.
const char kLowerLetters[kLetterCount + 1] = {
    'a', '\xE0', '\xE1', '\xE2', '\xE3', '\xE4', '\xE5', '\xE6', 'b', 'c', '\xE7',
    'd', 'e', '\xE8', '\xE9', '\xEA', '\xEB', 'f', 'g', 'h', 'i', '\xEC', '\xED',
    '\xEE', '\xEF', 'j', 'k', 'l', 'm', 'n', '\xF1', 'o', '\xF2', '\xF3', '\xF4',
    '\xF5', '\xF6', '\x9C', 'p', 'q', 'r', 's', 't', 'u', '\xF9', '\xFA', '\xFB',
    '\xFC', 'v', 'w', 'x', 'y', '\xFD', '\xFF', 'z', '\x9A', '\x9E', '\xF0',
    '\xF8', '\xFE', '\xDF', '\0'};

// One name per position, shared by both cases; there is no terminator, so an index must stay below
// kLetterCount.
const char* const kLetterNames[kLetterCount] = {
    "A ", "A with grave ", "A with acute ", "A with circumflex ", "A with tilde ",
    "A with diaeresis ", "A with ring above ", "ligature A E ", "B ", "C ",
    "C with cedilla ", "D ", "E ", "E with grave ", "E with acute ",
    "E with circumflex ", "E with diaeresis ", "F ", "G ", "H ", "I ",
    "I with grave ", "I with acute ", "I with circumflex ", "I with diaeresis ",
    "J ", "K ", "L ", "M ", "N ", "N with tilde ", "O ", "O with grave ",
    "O with acute ", "O with circumflex ", "O with tilde ", "O with diaeresis ",
    "ligature O E ", "P ", "Q ", "R ", "S ", "T ", "U ", "U with grave ",
    "U with acute ", "U with circumflex ", "U with diaeresis ", "V ", "W ", "X ",
    "Y ", "Y with acute ", "Y with diaeresis ", "Z ", "che ", "Z chech ", "eth ",
    "O with stroke ", "Thorn ", "ess-zed "};

// NUL-terminated in the extra slot; a byte's position here is the index of its name in
// kSymbolNames.
const char kSymbols[kSymbolCount + 1] = {
    '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    ':', ';', '<', '=', '>', '?', '@', '[', '\\', ']', '^', '_', '`', '{', '|',
    '}', '~', '\x7F', '\x80', '\x81', '\x82', '\x83', '\x84', '\x85', '\x86',
    '\x87', '\x88', '\x89', '\x8A', '\x8B', '\x8D', '\x8E', '\x8F', '\x90',
    '\x91', '\x92', '\x93', '\x94', '\x95', '\x96', '\x97', '\x98', '\x99',
    '\x9A', '\x9B', '\x9D', '\x9E', '\xA0', '\xA1', '\xA2', '\xA3', '\xA4',
    '\xA5', '\xA6', '\xA7', '\xA8', '\xA9', '\xAA', '\xAB', '\xAC', '\xAD',
    '\xAE', '\xAF', '\xB0', '\xB1', '\xB2', '\xB3', '\xB4', '\xB5', '\xB6',
    '\xB7', '\xB8', '\xB9', '\xBA', '\xBB', '\xBC', '\xBD', '\xBE', '\xBF',
    '\xD0', '\xD7', '\xD8', '\xDE', '\xDF', '\xF0', '\xF7', '\xF8', '\xFE', '\0'};

// Several names occur more than once, for example "apostrophe " and "unknown symbol ", so a name
// does not identify a single byte.
const char* const kSymbolNames[kSymbolCount] = {
    "exclamation mark ", "quotation marks ", "sharp ", "dollar ", "per cent ",
    "and ", "apostrophe ", "open parenthesis ", "close parenthesis ",
    "asterisk ", "plus ", "comma ", "dash ", "dot ", "slash ", "colon ",
    "semi-colon ", "less ", "equals ", "greater ", "question mark ", "at ",
    "open square brackets ", "back-slash ", "close square brackets ",
    "circumflex accent ", "underscore ", "apostrophe ", "open braces ",
    "vertical bar ", "close braces ", "tilde ", "unknown symbol ", "euro ",
    "unknown symbol ", "apostrophe ", "florin ", "quote ",
    "points of suspension ", "cross ", "double cross ", "circumflex accent ",
    "per mil ", "che ", "open sripes ", "unknown symbol ", "Z chech ",
    "unknown symbol ", "unknown symbol ", "open quotes ", "close quotes ",
    "open quotation marks ", "close quotation marks ", "medium dot ", "dash ",
    "large dash ", "tilde ", "T M ", "che ", "close stripes ",
    "unknown symbol ", "Z chech ", "non breaking-space ",
    "inverted exclamation mark ", "cent ", "pound ", "money ", "yen ",
    "vertical bar ", "section mark ", "diaeresis ", "copyright ",
    "feminine ordinal indicator ", "open quotation marks ", "not ",
    "little dash ", "registered mark ", "superscript macron ", "degree ",
    "plus or minus ", "squared ", "cubed ", "acute accent ", "micro ",
    "pilcrow sign ", "big point ", "cedilla ", "superscript one ",
    "masculine ordinal indicator ", "close quotation marks ", "one quarter ",
    "one half ", "three quarters ", "inverted question mark ", "eth ",
    "multiplication sign ", "O with stroke ", "Thorn ", "ess-zed ", "eth ",
    "division sign ", "O with stroke ", "Thorn "};

// Parallel to kOperatorNames, giving arithmetic readings such as "times " for '*' where
// kSymbolNames has "asterisk ".
const char kOperators[kOperatorCount + 1] = {'*', '+', '-', '/', '<', '=', '>', '^',
                                             '\x96', '\xB1', '\xB2', '\xB3', '\xD7',
                                             '\xF7', '\0'};

// "minus ", "times " and "divided by " each name two positions: an ASCII one and a later byte.
const char* const kOperatorNames[kOperatorCount] = {
    "times ",   "plus ",  "minus ",         "divided by ", "less than ",
    "equals ", "greater than ", "superscript ", "minus ", "plus or minus ",
    "squared ", "cubed ", "times ",         "divided by "};

const char* const kWebPrefixes[] = {
    "ftp://ftp.", "ftp://",   "ftp.",     "http://www.", "http://",
    "www.",       "gopher://", "news://", "news.",       "nntp://",
    "telnet://",  "wais://",  "file://",  "prospero://", "mailto:",
    "mail.",      "pop.",     ""};

const char* const kWebPrefixWords[] = {
    "F-T-P colon slash slash F-T-P dot ",
    "F-T-P colon slash slash ",
    "F-T-P dot ",
    "H-T-T-P colon slash slash W-W-W dot ",
    "H-T-T-P colon slash slash ",
    "W-W-W dot ",
    "gopher colon slash slash ",
    "news colon slash slash ",
    "news dot ",
    "N-N-T-P colon slash slash ",
    "telnet colon slash slash ",
    "wais colon slash slash ",
    "file colon slash slash ",
    "prospero colon slash slash ",
    "mail to colon ",
    "mail dot ",
    "pop dot ",
    ""};

}  // namespace ling
