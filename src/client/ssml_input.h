// SSML as the command line takes it: a text asked to be read as SSML
// (--ssml), or one that begins with <speak, made into the engine's text
// with in-text commands (client/text/ssml.h), the voices it may choose taken
// from the settings.
#pragma once

#include <string>
#include <vector>

#include "client/text/ssml.h"
#include "platform/settings.h"

// Whether the text is to be read as SSML: asked for, or by its look.
bool TalivoIsSsml(bool asked, const std::string& text);

// Replaces *text (a whole SSML document, UTF-8) by its spoken text with
// in-text commands (UTF-8); gain is the caller's volume in per cent (-1:
// the engine's own). What was read otherwise than asked is said on the
// standard error. False after a message "SSML: line L, column C: reason".
bool TalivoReadSsml(const PlatSettings& settings, int gain, std::string* text, SsmlResult* r);

// The voices of the settings a document may choose with <voice> (read from
// their files through the engine's loaders).
std::vector<SsmlVoice> TalivoSsmlVoices(const PlatSettings& settings);
// What TalivoReadSsml does with voices already read, saying nothing: false
// with r->error set; r->messages holds what was read otherwise than asked.
bool TalivoSsmlToText(const std::vector<SsmlVoice>& voices, int gain, std::string* text, SsmlResult* r);
