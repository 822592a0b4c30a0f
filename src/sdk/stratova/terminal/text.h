#pragma once
// Text as it may reach the terminal. Output of the API or of the user can
// hold escape sequences, control characters and invalid UTF-8; printed raw
// they could move the cursor, retitle the window or hide lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::sdk::stratova::terminal {

// `text` as it may be written: line breaks and tabs kept, a carriage
// return before a line break (or at the end) dropped, and every other
// control character (C0, DEL, C1), every escape, the bidirectional controls
// (U+202A-U+202E, U+2066-U+2069), U+2028, U+2029 and every byte that is not
// valid UTF-8 replaced by U+FFFD. The exact sequences of our own colour
// functions are kept while colour is on; with colour off none can be ours.
// Text from outside must have passed PlainText before it was coloured, or a
// name could spell our own colours.
std::string SafeText(std::string_view text);

// Text from outside (API data, arguments echoed back, error texts) made
// plain before the program colours or lays it out: as SafeText, but every
// escape, whatever it spells, and tabs become U+FFFD too; only line breaks
// stay.
std::string PlainText(std::string_view text);

// The number of terminal columns `text` takes: wide East Asian characters
// count two, combining marks and zero-width characters none, a byte that is
// not valid UTF-8 one. Colour sequences are not removed here (see
// Decolorize).
size_t DisplayWidth(std::string_view text);

}  // namespace vt::sdk::stratova::terminal
