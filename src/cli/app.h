#pragma once
// The command-line application: global flags, one command selected by its
// name, the command's flags and positional arguments, help output through a
// replaceable template and printer, and exit codes.
//
// Outcomes of App::Run (the first argument is the program position and is
// skipped):
//   no words, "help"/"h" alone, --help/-h     application help, 0
//   --version/-v                              "<name> version <version>", 0
//   help WORD (a command)                     that command's help, 0
//   help WORD / WORD (no such command)        "No help topic for 'WORD'" on
//                                             the error stream, 3
//   CMD --help/-h                             the command's help, 0
//   an undefined flag, a flag without its     "Incorrect Usage.", an empty
//   value, a value of the wrong kind          line and the help, 1
//   both forms of one flag                    "Cannot use two forms of the
//                                             same flag: a b", an empty line
//                                             and the help, 1
//   CMD whose action fails with code N        its message on the error
//                                             stream when not empty, N
// Usage errors end with 1 rather than 0 so that scripts see a command line
// that did not run.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"
#include "cli/template.h"

namespace vt::cli {

// An error that ends the run with `code`; a non-empty message goes to the
// error stream first.
struct ExitError {
  int code = 1;
  std::string message;
};
using ActionResult = std::expected<void, ExitError>;

inline ExitError NewExitError(std::string message, int code) {
  return ExitError{code, std::move(message)};
}

class Command;

// What an action sees of its command line.
class Context {
 public:
  Context(const Command& command, std::vector<std::string> args,
          std::map<std::string, std::string, std::less<>> values,
          std::map<std::string, bool, std::less<>> set);

  // The positional arguments, flags removed, in the order typed.
  const std::vector<std::string>& Args() const { return args_; }
  size_t NArg() const { return args_.size(); }
  // A flag's value by any of its names. A flag the command does not define
  // reads as "", false or 0; a defined flag that is not given reads as its
  // default.
  std::string String(std::string_view name) const;
  bool Bool(std::string_view name) const;
  int64_t Int64(std::string_view name) const;
  // Whether the flag stands on the command line (under any of its names).
  bool IsSet(std::string_view name) const;
  const Command& command() const { return *command_; }

 private:
  const Command* command_;
  std::vector<std::string> args_;
  // Keyed by the flag's first name.
  std::map<std::string, std::string, std::less<>> values_;
  std::map<std::string, bool, std::less<>> set_;
};

using Action = std::function<ActionResult(const Context&)>;

class Command {
 public:
  std::string name;
  std::vector<std::string> aliases;
  // The usage line shown under USAGE: and beside the name in command lists.
  std::string usage;
  std::string description;
  std::string category;
  std::string args_usage;
  std::vector<Flag> flags;
  Action action;

  bool HasName(std::string_view n) const;
};

// Where help and messages go.
using Output = std::function<void(std::string_view)>;
// Renders a template with its data and writes the result to `out`.
using HelpPrinter =
    std::function<void(const Output& out, std::string_view templ, const TemplateValue& data)>;

// Renders, aligns the tab-separated columns and writes; writes nothing when
// the template cannot be rendered.
void DefaultHelpPrinter(const Output& out, std::string_view templ, const TemplateValue& data);

extern const char* const kAppHelpTemplate;
extern const char* const kCommandHelpTemplate;

// The name of the program as the process was started; main records it so
// that the application help can name the executable.
void SetProgramPath(std::string_view path);
// The last element of the recorded program path.
std::string ProgramBaseName();

class App {
 public:
  // Defaults: name and help name from the program path, usage "A new cli
  // application", version "0.0.0", the global flags help and version, the
  // built-in help command, output on the process's standard streams.
  App();

  std::string name;
  std::string help_name;
  std::string usage = "A new cli application";
  std::string version = "0.0.0";
  std::vector<Command> commands;
  std::vector<Flag> flags;
  std::string app_help_template = kAppHelpTemplate;
  std::string command_help_template = kCommandHelpTemplate;
  HelpPrinter help_printer = DefaultHelpPrinter;
  Output out;
  Output err;

  // Runs one command line and returns the exit code; it never ends the
  // process itself.
  int Run(const std::vector<std::string>& args);

  void ShowAppHelp() const;
  void ShowCommandHelp(const Command& command) const;

 private:
  const Command* FindCommand(std::string_view name) const;
  int RunHelpCommand(const std::vector<std::string>& args);
  int RunCommand(const Command& command, const std::vector<std::string>& args);

  Command help_command_;
};

}  // namespace vt::cli
