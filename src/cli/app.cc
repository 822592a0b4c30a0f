/*
 * Parses a command line, finds the command it names, and runs its action or prints help.
 * App::Run() reads the global flags up to the first plain word, looks that word up with
 * FindCommand() and hands the rest to RunCommand() or RunHelpCommand(), which call ParseFlags()
 * again with their own flags. The results reach the action through a Context. Help pages are built
 * as template records and go out through help_printer. SetProgramPath() has to run before an App
 * is constructed, because the constructor copies the base name.
 */
#include "cli/app.h"

#include <optional>

#include "platform/console.h"

namespace vt::cli {

// The names after the dots are the keys that ShowAppHelp() and CommandRecord() set, so a key has
// to be renamed in both places. DefaultHelpPrinter() passes the tab between names and usage to
// AlignTabs().
const char* const kAppHelpTemplate =
    "NAME:\n"
    "   {{.Name}} - {{.Usage}}\n"
    "\n"
    "USAGE:\n"
    "   {{.HelpName}} [global options] command [command options] [arguments...]\n"
    "{{with .Version}}\n"
    "VERSION:\n"
    "   {{.}}\n"
    "{{end}}{{with .VisibleCategories}}\n"
    "COMMANDS:{{range .}}{{with .Name}}\n"
    "   {{.}}:{{end}}{{range .VisibleCommands}}\n"
    "     {{.Names}}\t{{.Usage}}{{end}}{{end}}\n"
    "{{end}}{{with .VisibleFlags}}\n"
    "GLOBAL OPTIONS:\n"
    "{{range .}}   {{.}}\n"
    "{{end}}{{end}}";

const char* const kCommandHelpTemplate =
    "NAME:\n"
    "   {{.Name}}{{with .Aliases}}{{range .}}, {{.}}{{end}}{{end}}{{with .Description}} - "
    "{{.}}{{end}}\n"
    "\n"
    "USAGE:\n"
    "   {{.Usage}}{{with .ArgsUsage}} {{.}}{{end}}\n"
    "{{with .VisibleFlags}}\n"
    "OPTIONS:\n"
    "{{range .}}   {{.}}\n"
    "{{end}}{{end}}";

namespace {

// A static inside a function is constructed on first use, so it is ready even when called during
// the static initialization of another source file.
std::string& ProgramPath() {
  static std::string path;
  return path;
}

using ValueMap = std::map<std::string, std::string, std::less<>>;
using SetMap = std::map<std::string, bool, std::less<>>;

// Holds just the flags that were typed; defaults are applied later by the Context getters.
struct ParsedFlags {
  std::vector<std::string> positional;
  ValueMap values;  // by the flag's first name
  SetMap set;       // by the flag's first name
};

// With two_forms false the callers print "Incorrect Usage."; with true they print text in its
// place.
struct FlagFault {
  bool two_forms = false;
  std::string text;  // the two-forms message; empty for other faults
};

// The first flag in list order wins when two share a name, and RunCommand() relies on that.
// first_name receives the key under which ParseFlags() stores the flag, whichever name was asked
// for; it stays untouched when nothing matches.
const Flag* FindFlag(const std::vector<Flag>& flags, std::string_view name,
                     std::string* first_name = nullptr) {
  for (const auto& f : flags) {
    const auto names = f.Names();
    for (const auto& n : names) {
      if (n == name) {
        if (first_name != nullptr) *first_name = names.front();
        return &f;
      }
    }
  }
  return nullptr;
}

// Reads the flags of `args`. With `interspersed`, flags may stand anywhere
// before a "--" and the positional words keep the order typed; without it,
// reading stops at the first word that is not a flag (the global flags).
// A word is a flag when it starts with "-" and is longer than that; "-x"
// and "--x" name the same flag. A value flag takes the text after "=" or
// else the next word, whatever that word looks like.
std::expected<ParsedFlags, FlagFault> ParseFlags(const std::vector<Flag>& flags,
                                                 const std::vector<std::string>& args,
                                                 bool interspersed) {
  ParsedFlags out;
  // Which of a flag's names were used, by its first name.
  std::map<std::string, std::vector<std::string>, std::less<>> forms;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i];
    if (a == "--") {
      out.positional.insert(out.positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      if (!interspersed) {
        // The stopping word goes along, so in Run() the command name ends up as
        // positional.front().
        out.positional.insert(out.positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                              args.end());
        break;
      }
      out.positional.push_back(a);
      ++i;
      continue;
    }
    std::string_view body(a);
    body.remove_prefix(a[1] == '-' ? 2 : 1);
    // Refuses words such as "---x" and "-=v", which have no usable name once the dashes are
    // removed.
    if (body.empty() || body.front() == '-' || body.front() == '=')
      return std::unexpected(FlagFault{});
    std::string_view name = body;
    std::optional<std::string_view> inline_value;
    // Cuts at the first "=", so "--a=b=c" has the value "b=c". "--a=" has an empty inline value,
    // which differs from none: the next word is not taken.
    if (const size_t eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      inline_value = body.substr(eq + 1);
    }
    std::string key;
    const Flag* flag = FindFlag(flags, name, &key);
    if (flag == nullptr) return std::unexpected(FlagFault{});

    std::string value;
    // A switch does not take the next word: in "--x false" the "false" is read on its own, and
    // turning the switch off needs "--x=false".
    if (!flag->TakesValue()) {
      bool b = true;
      if (inline_value) {
        const auto parsed = ParseBool(*inline_value);
        if (!parsed) return std::unexpected(FlagFault{});
        b = *parsed;
      }
      value = b ? "true" : "false";
    } else {
      if (inline_value) {
        value = std::string(*inline_value);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return std::unexpected(FlagFault{});
      }
      if (flag->kind == FlagKind::kInt64) {
        const auto parsed = ParseInt64(value);
        if (!parsed) return std::unexpected(FlagFault{});
        // Stored as std::to_string() writes it, so Context::String() returns the parsed number and
        // not the spelling typed.
        value = std::to_string(*parsed);
      }
    }
    // A repeated flag keeps its last value.
    out.values[key] = std::move(value);
    // Set for "--x=false" as well, so this records that the flag was typed, not that it is on.
    out.set[key] = true;
    auto& used = forms[key];
    bool seen = false;
    for (const auto& u : used) seen = seen || u == name;
    if (!seen) used.emplace_back(name);
    ++i;
  }

  // Runs after the loop, so a fault in a single word is reported ahead of this one. For a flag
  // named both "n" and "num", "-n 1 -n 2" passes, while "-n 1 --num 2" is refused.
  for (const auto& [key, used] : forms) {
    if (used.size() < 2) continue;
    // Cannot be null, because key is the first name of a flag in this same list.
    const Flag* flag = FindFlag(flags, key);
    std::string text = "Cannot use two forms of the same flag:";
    for (const auto& n : flag->Names()) text += " " + n;
    return std::unexpected(FlagFault{true, std::move(text)});
  }
  return out;
}

TemplateValue VisibleFlags(const std::vector<Flag>& flags) {
  auto list = TemplateValue::List();
  for (const auto& f : flags) {
    if (!f.hidden) list.Append(f.HelpLine());
  }
  return list;
}

// Names joins the name and the aliases, as in "list, ls", for the application's page; Aliases
// stays a list, which the command's own page walks through.
TemplateValue CommandRecord(const Command& c) {
  auto aliases = TemplateValue::List();
  std::string names = c.name;
  for (const auto& a : c.aliases) {
    aliases.Append(a);
    names += ", " + a;
  }
  auto r = TemplateValue::Record();
  r.Set("Name", c.name)
      .Set("Names", names)
      .Set("Aliases", std::move(aliases))
      .Set("Usage", c.usage)
      .Set("Description", c.description)
      .Set("Category", c.category)
      .Set("ArgsUsage", c.args_usage)
      .Set("VisibleFlags", VisibleFlags(c.flags));
  return r;
}

void WriteStdout(std::string_view s) { (void)platform::WriteStream(platform::Stream::kStdout, s); }
void WriteStderr(std::string_view s) { (void)platform::WriteStream(platform::Stream::kStderr, s); }

}  // namespace

// Keeps a pointer to the command, not a copy, so the command must outlive the context. Both maps
// must be keyed by first names, as ParseFlags() fills them.
Context::Context(const Command& command, std::vector<std::string> args, ValueMap values, SetMap set)
    : command_(&command),
      args_(std::move(args)),
      values_(std::move(values)),
      set_(std::move(set)) {}

// Turns any of the flag's names into its first one, then prefers the typed value to the flag's
// default. Names are looked up in the command's own flags, so the help flag that RunCommand() adds
// for parsing is not found here.
std::string Context::String(std::string_view name) const {
  std::string key;
  const Flag* f = FindFlag(command_->flags, name, &key);
  if (f == nullptr) return "";
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return f->kind == FlagKind::kInt64 ? std::to_string(f->int_value) : f->value;
}

// Uses no default from the flag: a switch that was not typed is false.
bool Context::Bool(std::string_view name) const {
  std::string key;
  const Flag* f = FindFlag(command_->flags, name, &key);
  if (f == nullptr || f->kind != FlagKind::kBool) return false;
  auto it = values_.find(key);
  return it != values_.end() && it->second == "true";
}

int64_t Context::Int64(std::string_view name) const {
  std::string key;
  const Flag* f = FindFlag(command_->flags, name, &key);
  if (f == nullptr || f->kind != FlagKind::kInt64) return 0;
  if (auto it = values_.find(key); it != values_.end()) return ParseInt64(it->second).value_or(0);
  return f->int_value;
}

// Tells a typed value from a default, which the results of the other getters cannot show when the
// two are equal.
bool Context::IsSet(std::string_view name) const {
  std::string key;
  if (FindFlag(command_->flags, name, &key) == nullptr) return false;
  return set_.contains(key);
}

bool Command::HasName(std::string_view n) const {
  if (name == n) return true;
  for (const auto& a : aliases) {
    if (a == n) return true;
  }
  return false;
}

// Writes nothing at all when the template does not render.
void DefaultHelpPrinter(const Output& out, std::string_view templ, const TemplateValue& data) {
  auto text = RenderTemplate(templ, data);
  if (!text) return;
  out(AlignTabs(*text));
}

void SetProgramPath(std::string_view path) { ProgramPath() = std::string(path); }

std::string ProgramBaseName() {
  std::string_view p = ProgramPath();
  while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
  // Trailing separators are gone by now, so "/opt/tool/" gives "tool" and not an empty name. A
  // path of separators alone gives an empty name.
  const size_t slash = p.find_last_of("/\\");
  if (slash != std::string_view::npos) p.remove_prefix(slash + 1);
  return std::string(p);
}

App::App()
    : name(ProgramBaseName()),
      help_name(ProgramBaseName()),
      flags{HelpFlag(), VersionFlag()},
      out(WriteStdout),
      err(WriteStderr) {
  // The built-in help command is kept outside commands, so FindCommand() and ShowAppHelp() each
  // have to add it themselves.
  help_command_.name = "help";
  help_command_.aliases = {"h"};
  help_command_.usage = "Shows a list of commands or help for one command";
  help_command_.args_usage = "[command]";
}

// The application's commands are searched first, so one that is called "help" or "h" hides the
// built-in one. The result points into this App and must not be kept across a change to commands.
const Command* App::FindCommand(std::string_view word) const {
  for (const auto& c : commands) {
    if (c.HasName(word)) return &c;
  }
  if (help_command_.HasName(word)) return &help_command_;
  return nullptr;
}

void App::ShowAppHelp() const {
  // Categories in name order, the commands of each in list order; the help
  // command comes after the application's own.
  std::map<std::string, std::vector<const Command*>> by_category;
  for (const auto& c : commands) by_category[c.category].push_back(&c);
  by_category[help_command_.category].push_back(&help_command_);
  auto categories = TemplateValue::List();
  // The map sorts by category name, so commands with an empty category come first.
  for (const auto& [category, list] : by_category) {
    auto cmds = TemplateValue::List();
    for (const Command* c : list) cmds.Append(CommandRecord(*c));
    auto rec = TemplateValue::Record();
    rec.Set("Name", category).Set("VisibleCommands", std::move(cmds));
    categories.Append(std::move(rec));
  }
  auto data = TemplateValue::Record();
  data.Set("Name", name)
      .Set("HelpName", help_name)
      .Set("Usage", usage)
      .Set("Version", version)
      .Set("VisibleCategories", std::move(categories))
      .Set("VisibleFlags", VisibleFlags(flags));
  help_printer(out, app_help_template, data);
}

void App::ShowCommandHelp(const Command& command) const {
  auto data = CommandRecord(command);
  data.Set("HelpName", help_name + " " + command.name);
  help_printer(out, command_help_template, data);
}

// Returns the exit code: 0 after help or version output, 1 for a flag fault, 3 for an unknown
// command, and otherwise what RunCommand() or RunHelpCommand() returns.
int App::Run(const std::vector<std::string>& args) {
  // Drops the first word, the program itself. For empty args both iterators are end(), since
  // begin() + 1 would step past it.
  const std::vector<std::string> words(args.empty() ? args.end() : args.begin() + 1, args.end());
  auto global = ParseFlags(flags, words, /*interspersed=*/false);
  if (!global) {
    out(global.error().two_forms ? global.error().text + "\n\n" : "Incorrect Usage.\n\n");
    ShowAppHelp();
    return 1;
  }
  // set is keyed by first names, so the name asked for has to be resolved through FindFlag()
  // before the lookup.
  const auto is_set = [&](std::string_view flag_name) {
    std::string key;
    return FindFlag(flags, flag_name, &key) != nullptr && global->set.contains(key);
  };
  // Tested ahead of version and of any command word, so help wins when several are given and no
  // action runs.
  if (is_set("help")) {
    ShowAppHelp();
    return 0;
  }
  if (is_set("version")) {
    out(name + " version " + version + "\n");
    return 0;
  }
  if (global->positional.empty()) {
    ShowAppHelp();
    return 0;
  }
  const std::string& word = global->positional.front();
  const Command* command = FindCommand(word);
  if (command == nullptr) {
    err("No help topic for '" + word + "'\n");
    return 3;
  }
  const std::vector<std::string> rest(global->positional.begin() + 1, global->positional.end());
  // Compares addresses, not names, so an application command named "help" still goes to
  // RunCommand().
  if (command == &help_command_) return RunHelpCommand(rest);
  return RunCommand(*command, rest);
}

int App::RunHelpCommand(const std::vector<std::string>& args) {
  auto parsed = ParseFlags({HelpFlag()}, args, /*interspersed=*/true);
  if (!parsed) {
    out(parsed.error().two_forms ? parsed.error().text + "\n\n" : "Incorrect Usage.\n\n");
    ShowCommandHelp(help_command_);
    return 1;
  }
  if (parsed->set.contains("help")) {
    ShowCommandHelp(help_command_);
    return 0;
  }
  if (parsed->positional.empty()) {
    ShowAppHelp();
    return 0;
  }
  // Further words are ignored. "help help" describes the help command itself, as long as no
  // application command takes that name.
  const std::string& topic = parsed->positional.front();
  const Command* command = FindCommand(topic);
  if (command == nullptr) {
    err("No help topic for '" + topic + "'\n");
    return 3;
  }
  ShowCommandHelp(*command);
  return 0;
}

int App::RunCommand(const Command& command, const std::vector<std::string>& args) {
  // Works on a copy, so the command's flag list stays as declared. The built-in flag goes last,
  // which lets the command's own flags win in FindFlag().
  std::vector<Flag> with_help = command.flags;
  with_help.push_back(HelpFlag());
  auto parsed = ParseFlags(with_help, args, /*interspersed=*/true);
  if (!parsed) {
    out(parsed.error().two_forms ? parsed.error().text + "\n\n" : "Incorrect Usage.\n\n");
    ShowCommandHelp(command);
    return 1;
  }
  // A command's own flag named "help" would win over the built-in one.
  if (parsed->set.contains("help") && FindFlag(command.flags, "help") == nullptr) {
    ShowCommandHelp(command);
    return 0;
  }
  // A command without an action has nothing to run, so its help page is the result and counts as
  // success.
  if (!command.action) {
    ShowCommandHelp(command);
    return 0;
  }
  // Refers to command, not to with_help, so the getters see just the declared flags. The members
  // of parsed are moved out here and must not be read afterwards.
  const Context context(command, std::move(parsed->positional), std::move(parsed->values),
                        std::move(parsed->set));
  const ActionResult result = command.action(context);
  if (result) return 0;
  // The code is returned even when the message is empty, so an action can end with its own exit
  // code and print nothing.
  if (!result.error().message.empty()) err(result.error().message + "\n");
  return result.error().code;
}

}  // namespace vt::cli
