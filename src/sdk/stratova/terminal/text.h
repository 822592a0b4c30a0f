#pragma once
// Text as it may reach the terminal. Output of the API or of the user can
// hold escape sequences, control characters and invalid UTF-8; printed raw
// they could move the cursor, retitle the window or hide lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::sdk::stratova::terminal {

// `text` with the colour sequences of our own colour functions and line
// breaks and tabs kept, a carriage return before a line break (or at the
// end) dropped, and every other control character (C0, DEL, C1), every
// other escape and every byte that is not valid UTF-8 replaced by U+FFFD.
std::string SafeText(std::string_view text);

// The number of terminal columns `text` takes: wide East Asian characters
// count two, combining marks and zero-width characters none, a byte that is
// not valid UTF-8 one. Colour sequences are not removed here (see
// Decolorize).
size_t DisplayWidth(std::string_view text);

}  // namespace vt::sdk::stratova::terminal
