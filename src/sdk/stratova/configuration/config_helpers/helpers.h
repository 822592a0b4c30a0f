#pragma once
// Where the host keeps its configuration. Every path is worked out anew from
// the environment and the file system on each call: a directory created
// since the last call is found by the next.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/file.h"

namespace vt::sdk::stratova::configuration::config_helpers {

// QUENORCLOUD_CONFIG_HOME exactly as set; else ".quenorcloud" under the home
// directory when that exists; else ".stratova" there, existing or not. The
// home directory is HomeEnv's, else UserHomeDir, else the account's in the
// system's user database; without any an error (ENOENT), never a path
// relative to the working directory. The paths below are made from it.
platform::Result<std::string> ConfigDir(
    const platform::Environment& env = platform::ProcessEnvironment(),
    platform::FileSystem& fs = platform::DiskFileSystem());
// ConfigDir, which must also lie in an existing directory when it is made
// from the home directory: only the configuration directory is ever
// created, never a home (ENOENT, naming it).
platform::Result<std::string> UsableConfigDir(
    const platform::Environment& env = platform::ProcessEnvironment(),
    platform::FileSystem& fs = platform::DiskFileSystem());
platform::Result<std::string> ConfigFilePath(
    const platform::Environment& env = platform::ProcessEnvironment(),
    platform::FileSystem& fs = platform::DiskFileSystem());
platform::Result<std::string> PluginRepoDir(
    const platform::Environment& env = platform::ProcessEnvironment(),
    platform::FileSystem& fs = platform::DiskFileSystem());
platform::Result<std::string> PluginDir(
    std::string_view plugin_name, const platform::Environment& env = platform::ProcessEnvironment(),
    platform::FileSystem& fs = platform::DiskFileSystem());
platform::Result<std::string> CFHome(
    const platform::Environment& env = platform::ProcessEnvironment(),
    platform::FileSystem& fs = platform::DiskFileSystem());
platform::Result<std::string> CFConfigDir(
    const platform::Environment& env = platform::ProcessEnvironment(),
    platform::FileSystem& fs = platform::DiskFileSystem());
platform::Result<std::string> CFConfigFilePath(
    const platform::Environment& env = platform::ProcessEnvironment(),
    platform::FileSystem& fs = platform::DiskFileSystem());

// HOMEDRIVE followed directly by HOMEPATH, else USERPROFILE; on systems
// other than Windows HOME serves when those are unset. May be empty.
std::string UserHomeDir(const platform::Environment& env = platform::ProcessEnvironment());

// Joins the non-empty parts with the platform separator and cleans the
// result: doubled separators collapsed, "." dropped, ".." resolved, no
// trailing separator. All parts empty give "".
std::string JoinPaths(std::initializer_list<std::string_view> parts);
// The cleaning alone; "" gives ".".
std::string CleanPath(std::string_view path);

}  // namespace vt::sdk::stratova::configuration::config_helpers
