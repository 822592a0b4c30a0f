#pragma once
// Colours of the terminal output: one process-wide switch, decided once at
// start-up, and eight colour functions that wrap a text in ANSI SGR
// sequences (ESC "[" attributes "m" ... ESC "[0m") when the switch is on.
// Texts are used unchanged, never as formats.

#include <array>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace vt::sdk::stratova::terminal {

// Colour is wanted when QUENORCLOUD_COLOR (else STRATOVA_COLOR) is "true";
// not when it is "false"; otherwise exactly when standard output is a
// terminal. Both words are compared exactly.
bool ColorsEnabled(const platform::Environment& env, bool stdout_is_terminal);

// Sets the switch from ColorsEnabled. The form without arguments reads the
// process environment and tests standard output; it is part of Init.
void InitColorSupport(const platform::Environment& env, bool stdout_is_terminal);
void InitColorSupport();

// Whether the colour functions colour; off until InitColorSupport runs.
bool ColorOutputOn();
// For tests of code that prints in colour.
void SetColorOutputForTesting(bool on);

// `text` wrapped in the sequences of `attributes` (such as "33;1"), or
// unchanged with colour off.
std::string Colorize(std::string_view text, std::string_view attributes);

std::string HeaderColor(std::string_view text);              // 1: bold
std::string CommandColor(std::string_view text);             // 33;1: yellow
std::string FailureColor(std::string_view text);             // 31;1: red
std::string SuccessColor(std::string_view text);             // 32;1: green
std::string EntityNameColor(std::string_view text);          // 36;1: cyan
std::string PromptColor(std::string_view text);              // 36;1: cyan
std::string TableContentHeaderColor(std::string_view text);  // 36;1: cyan
std::string WarningColor(std::string_view text);             // 35;1: magenta

// Removes every sequence of the form ESC "[" [n[;n]] followed by "m", "|"
// or "K", where each n is one or two digits, whatever the switch says.
std::string Decolorize(std::string_view text);

// The exact sequences the colour functions write. Terminal output keeps
// these and neutralises every other escape.
inline constexpr std::array<std::string_view, 7> kOwnSequences = {
    "\x1b[0m", "\x1b[1m", "\x1b[31;1m", "\x1b[32;1m", "\x1b[33;1m", "\x1b[35;1m", "\x1b[36;1m"};

}  // namespace vt::sdk::stratova::terminal
