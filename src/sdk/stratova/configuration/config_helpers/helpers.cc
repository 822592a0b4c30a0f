/*
 * Works out where the configuration lives from environment variables, the home directory and what
 * exists on disk. ConfigDir picks the directory; the functions for the config file, the plug-ins
 * and the .cf tree each append one part through Below, which hands an error on unchanged.
 * JoinPaths and CleanPath work on the text alone, so symbolic links are not resolved.
 */
#include "sdk/stratova/configuration/config_helpers/helpers.h"

#include <cerrno>
#include <vector>

#include "sdk/common/file_helpers/file.h"
#include "sdk/stratova/env.h"

namespace vt::sdk::stratova::configuration::config_helpers {
namespace {

constexpr std::string_view kConfigDirNew = ".quenorcloud";
constexpr std::string_view kConfigDirOld = ".stratova";
constexpr std::string_view kConfigFile = "config.json";
constexpr std::string_view kPluginsDir = "plugins";
constexpr std::string_view kCFDir = ".cf";

bool IsWindows() { return platform::PathSeparator() == '\\'; }

// Elsewhere than on Windows a backslash is an ordinary character in a file name and must not split
// the path.
bool IsSep(char c) { return c == '/' || (IsWindows() && c == '\\'); }

// An unset variable and one set to nothing look the same to the callers.
std::string Value(const platform::Environment& env, const char* name) {
  return env.Get(name).value_or("");
}

// The first non-empty source wins, with the account database as the last resort; an empty result
// means that no home is known.
std::string homeDir(const platform::Environment& env) {
  if (auto home = HomeEnv().Get(env); !home.empty()) return home;
  if (auto home = UserHomeDir(env); !home.empty()) return home;
  return env.AccountHomeDir().value_or("");
}

// The path below the configuration directory.
platform::Result<std::string> Below(platform::Result<std::string> dir, std::string_view part) {
  if (!dir) return dir;
  return JoinPaths({*dir, part});
}

}  // namespace

// Works lexically: "/a/./b//../c" becomes "/a/c", and both "" and "a/.." become ".".
std::string CleanPath(std::string_view path) {
  const char sep = platform::PathSeparator();
  // A drive ("C:") or a UNC lead ("\\") stays in front on Windows.
  std::string volume;
  if (IsWindows() && path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    volume = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  } else if (IsWindows() && path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
    volume = std::string(2, sep);
    path.remove_prefix(2);
  }
  // Tested after the volume is cut off, so "C:x" stays relative to its drive and a UNC path does
  // not get a third separator.
  const bool rooted = !path.empty() && IsSep(path[0]);
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSep(path[i])) ++i;
    size_t j = i;
    while (j < path.size() && !IsSep(path[j])) ++j;
    const std::string_view part = path.substr(i, j - i);
    i = j;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A kept ".." cannot be cancelled by the next one: "../../a" must stay as it is.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;  // nothing above the root
    }
    parts.push_back(part);
  }
  std::string out = volume;
  if (rooted) out.push_back(sep);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back(sep);
    out.append(parts[k]);
  }
  if (out.empty()) return ".";
  // A bare "C:" becomes "C:."; the test of the first character leaves a UNC lead out of this.
  if (out == volume && !volume.empty() && volume[0] != sep) out.push_back('.');
  return out;
}

std::string JoinPaths(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (auto p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined.push_back(platform::PathSeparator());
    joined.append(p);
  }
  // Returns early because CleanPath would turn nothing into ".", the current directory.
  if (joined.empty()) return "";
  return CleanPath(joined);
}

// HOMEDRIVE and HOMEPATH are two halves of one path, such as "C:" and "\Users\x", and are joined
// without a separator.
std::string UserHomeDir(const platform::Environment& env) {
  std::string home = Value(env, "HOMEDRIVE") + Value(env, "HOMEPATH");
  if (home.empty()) home = Value(env, "USERPROFILE");
  if (home.empty() && !IsWindows()) home = Value(env, "HOME");
  return home;
}

platform::Result<std::string> ConfigDir(const platform::Environment& env,
                                        platform::FileSystem& fs) {
  // The host's own setting is taken as it stands: not joined, not cleaned.
  if (auto dir = ConfigHomeEnv().Get(env); !dir.empty()) return dir;
  const std::string home = homeDir(env);
  if (home.empty()) {
    return std::unexpected(platform::Error{
        ENOENT,
        "no home directory: HOME is not set and the user database has none for this "
        "account"});
  }
  // The new directory counts only if it exists already; otherwise the old name is answered,
  // whether or not it exists.
  if (auto dir = JoinPaths({home, kConfigDirNew}); common::file_helpers::FileExists(dir, fs))
    return dir;
  return JoinPaths({home, kConfigDirOld});
}

platform::Result<std::string> UsableConfigDir(const platform::Environment& env,
                                              platform::FileSystem& fs) {
  auto dir = ConfigDir(env, fs);
  // The home directory is checked only when the path was derived from it; a directory set by the
  // host need not lie below it.
  if (!dir || !ConfigHomeEnv().Get(env).empty()) return dir;
  if (const std::string home = homeDir(env); !fs.IsDirectory(home))
    return std::unexpected(
        platform::Error{ENOENT, "the home directory " + home + " does not exist"});
  return dir;
}

platform::Result<std::string> ConfigFilePath(const platform::Environment& env,
                                             platform::FileSystem& fs) {
  return Below(ConfigDir(env, fs), kConfigFile);
}

platform::Result<std::string> PluginRepoDir(const platform::Environment& env,
                                            platform::FileSystem& fs) {
  return Below(ConfigDir(env, fs), kPluginsDir);
}

platform::Result<std::string> PluginDir(std::string_view plugin_name,
                                        const platform::Environment& env,
                                        platform::FileSystem& fs) {
  return Below(PluginRepoDir(env, fs), plugin_name);
}

// The same directory as ConfigDir, so the Cloud Foundry file is .cf/config.json below it, apart
// from the config.json directly inside.
platform::Result<std::string> CFHome(const platform::Environment& env, platform::FileSystem& fs) {
  return ConfigDir(env, fs);
}

platform::Result<std::string> CFConfigDir(const platform::Environment& env,
                                          platform::FileSystem& fs) {
  return Below(CFHome(env, fs), kCFDir);
}

platform::Result<std::string> CFConfigFilePath(const platform::Environment& env,
                                               platform::FileSystem& fs) {
  return Below(CFConfigDir(env, fs), kConfigFile);
}

}  // namespace vt::sdk::stratova::configuration::config_helpers
