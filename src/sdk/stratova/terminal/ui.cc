/*
 * Turns the calls of a command into lines on the output or error stream and into questions
 * answered from the input. Lines meet in WriteLine, which fills the format and then cleans the
 * whole line, so colour has to be put on before that. Questions go through Prompt or
 * ChoicesPrompt, which only build a prompt on this UI's streams; nothing is asked until Resolve.
 * The streams are held by pointer and must outlive the UI.
 */
#include "sdk/stratova/terminal/ui.h"

#include "sdk/i18n/i18n.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/terminal/text.h"

namespace vt::sdk::stratova::terminal {
namespace {

// Without arguments the format is not parsed, so a text such as 100% done can be passed as it is.
std::string Fill(std::string_view format, const FormatArgs& args) {
  return args.empty() ? std::string(format) : Sprintf(format, args);
}

// Cleaning comes after filling, so escapes brought in by arguments are caught as well; text and
// line break go out in one write.
void WriteLine(Output& out, std::string_view format, const FormatArgs& args) {
  std::string line = Fill(format, args);
  line.push_back('\n');
  out.Write(SafeText(line));
}

// With no_loop a bad answer comes back as an error; without it the question is put again.
PromptOptions Switches(bool hide_input, bool hide_default, bool no_loop) {
  PromptOptions o;
  o.HideInput = hide_input;
  o.HideDefault = hide_default;
  o.NoLoop = no_loop;
  return o;
}

}  // namespace

void TerminalUI::Say(std::string_view format, const FormatArgs& args) {
  WriteLine(*Out, format, args);
}

void TerminalUI::Error(std::string_view format, const FormatArgs& args) {
  WriteLine(*ErrOut, format, args);
}

void TerminalUI::Warn(std::string_view format, const FormatArgs& args) {
  Say(WarningColor(Sprintf(format, args)));
}

void TerminalUI::Ok() { Say(SuccessColor(sdk::i18n::T("OK"))); }

void TerminalUI::Failed(std::string_view format, const FormatArgs& args) {
  Error(FailureColor(sdk::i18n::T("FAILED")));
  Error(format, args);
  Error("");
}

// The type is written terminal::Prompt because inside the class the plain name means this method.
terminal::Prompt TerminalUI::Prompt(std::string_view message,
                                    const std::optional<PromptOptions>& options) {
  return terminal::Prompt(std::string(message), {}, options.value_or(PromptOptions{}), *In, *Out);
}

terminal::Prompt TerminalUI::ChoicesPrompt(std::string_view message,
                                           std::vector<std::string> choices,
                                           const std::optional<PromptOptions>& options) {
  return terminal::Prompt(std::string(message), std::move(choices),
                          options.value_or(PromptOptions{}), *In, *Out);
}

std::expected<std::string, PromptError> TerminalUI::Ask(std::string_view format,
                                                        const FormatArgs& args) {
  std::string answer;
  auto r = Prompt(Fill(format, args), Switches(false, true, true)).Resolve(answer);
  if (!r) return std::unexpected(r.error());
  return answer;
}

std::expected<std::string, PromptError> TerminalUI::AskForPassword(std::string_view format,
                                                                   const FormatArgs& args) {
  std::string answer;
  auto r = Prompt(Fill(format, args), Switches(true, true, true)).Resolve(answer);
  if (!r) return std::unexpected(r.error());
  return answer;
}

std::expected<bool, PromptError> TerminalUI::Confirm(std::string_view format,
                                                     const FormatArgs& args) {
  return ConfirmWithDefault(false, format, args);
}

std::expected<bool, PromptError> TerminalUI::ConfirmWithDefault(bool def, std::string_view format,
                                                                const FormatArgs& args) {
  // Resolve leaves the destination alone on an empty answer, so starting from def makes def the
  // result.
  bool answer = def;
  auto r = Prompt(Fill(format, args), Switches(false, true, true)).Resolve(answer);
  if (!r) return std::unexpected(r.error());
  return answer;
}

std::expected<int, PromptError> TerminalUI::SelectOne(const std::vector<std::string>& choices,
                                                      std::string_view format,
                                                      const FormatArgs& args) {
  std::string chosen;
  auto r = ChoicesPrompt(Fill(format, args), choices, Switches(false, true, false)).Resolve(chosen);
  if (!r) return std::unexpected(r.error());
  // The prompt gives back the text of the choice, not its number, so the index is looked up; of
  // equal texts the first counts.
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == chosen) return static_cast<int>(i);
  }
  return -1;
}

// The table keeps a pointer to the output stream, so it must not print after that stream is gone.
std::unique_ptr<terminal::Table> TerminalUI::Table(const std::vector<std::string>& headers) {
  return std::make_unique<PrintableTable>(*Out, headers);
}

std::unique_ptr<UI> NewStdUI() {
  return std::make_unique<TerminalUI>(ConsoleIn(), ConsoleOut(), ConsoleErr());
}

void Init() {
  ConsoleOut();
  ConsoleErr();
  ConsoleIn();
  InitColorSupport();
}

}  // namespace vt::sdk::stratova::terminal
