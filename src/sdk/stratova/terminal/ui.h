#pragma once
// The terminal UI through which every command prints and asks.
//
// A format with no arguments is written unchanged (a "%" stays "%"); with
// arguments it is filled printf-style (see format.h). Text written through
// the UI is made safe for the terminal first (see SafeText); Writer gives
// the raw output for JSON.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/stratova/terminal/format.h"
#include "sdk/stratova/terminal/prompt.h"
#include "sdk/stratova/terminal/streams.h"
#include "sdk/stratova/terminal/table.h"

namespace vt::sdk::stratova::terminal {

class UI {
 public:
  virtual ~UI() = default;

  // Asks for a text; the answer read with surrounding blanks removed.
  virtual std::expected<std::string, PromptError> Ask(std::string_view format,
                                                      const FormatArgs& args = {}) = 0;
  // The same, read without echo from a terminal and kept as typed.
  virtual std::expected<std::string, PromptError> AskForPassword(std::string_view format,
                                                                 const FormatArgs& args = {}) = 0;
  // A prompt over `choices` on this UI's streams, not yet asked.
  virtual terminal::Prompt ChoicesPrompt(
      std::string_view message, std::vector<std::string> choices,
      const std::optional<PromptOptions>& options = std::nullopt) = 0;
  // y/yes (any case) is true, n/no or an empty answer false, anything else
  // the error "input must be 'y', 'n', 'yes' or 'no'", asked only once.
  virtual std::expected<bool, PromptError> Confirm(std::string_view format,
                                                   const FormatArgs& args = {}) = 0;
  // Like Confirm, an empty answer giving `def`.
  virtual std::expected<bool, PromptError> ConfirmWithDefault(bool def, std::string_view format,
                                                              const FormatArgs& args = {}) = 0;
  // The translated FAILED in the failure colour, the message and an empty
  // line, on the error stream.
  virtual void Failed(std::string_view format, const FormatArgs& args = {}) = 0;
  // The translated OK in the success colour.
  virtual void Ok() = 0;
  // A one-value prompt on this UI's streams, not yet asked.
  virtual terminal::Prompt Prompt(std::string_view message,
                                  const std::optional<PromptOptions>& options = std::nullopt) = 0;
  // The text and a line break on the output stream.
  virtual void Say(std::string_view format, const FormatArgs& args = {}) = 0;
  // The index of the chosen choice; -1 when the answer chose none (empty).
  virtual std::expected<int, PromptError> SelectOne(const std::vector<std::string>& choices,
                                                    std::string_view format,
                                                    const FormatArgs& args = {}) = 0;
  virtual std::unique_ptr<terminal::Table> Table(const std::vector<std::string>& headers) = 0;
  // The filled format in the warning colour.
  virtual void Warn(std::string_view format, const FormatArgs& args = {}) = 0;
  // The raw output stream.
  virtual Output& Writer() = 0;
};

class TerminalUI final : public UI {
 public:
  TerminalUI(Input& in, Output& out, Output& err_out) : In(&in), Out(&out), ErrOut(&err_out) {}

  std::expected<std::string, PromptError> Ask(std::string_view format,
                                              const FormatArgs& args = {}) override;
  std::expected<std::string, PromptError> AskForPassword(std::string_view format,
                                                         const FormatArgs& args = {}) override;
  terminal::Prompt ChoicesPrompt(
      std::string_view message, std::vector<std::string> choices,
      const std::optional<PromptOptions>& options = std::nullopt) override;
  std::expected<bool, PromptError> Confirm(std::string_view format,
                                           const FormatArgs& args = {}) override;
  std::expected<bool, PromptError> ConfirmWithDefault(bool def, std::string_view format,
                                                      const FormatArgs& args = {}) override;
  void Failed(std::string_view format, const FormatArgs& args = {}) override;
  void Ok() override;
  terminal::Prompt Prompt(std::string_view message,
                          const std::optional<PromptOptions>& options = std::nullopt) override;
  void Say(std::string_view format, const FormatArgs& args = {}) override;
  std::expected<int, PromptError> SelectOne(const std::vector<std::string>& choices,
                                            std::string_view format,
                                            const FormatArgs& args = {}) override;
  std::unique_ptr<terminal::Table> Table(const std::vector<std::string>& headers) override;
  void Warn(std::string_view format, const FormatArgs& args = {}) override;
  Output& Writer() override { return *Out; }

  // Say on the error stream.
  void Error(std::string_view format, const FormatArgs& args = {});

  Input* In;
  Output* Out;
  Output* ErrOut;
};

// A terminal UI on standard input, standard output and standard error.
std::unique_ptr<UI> NewStdUI();

// Start-up of the terminal: makes the console writers and sets the colour
// switch from the environment and the terminal test. Run it once from main,
// after the platform's console set-up.
void Init();

}  // namespace vt::sdk::stratova::terminal
