#pragma once

#include <string>

#include "platform/file.h"

namespace vt::sdk::common::file_helpers {

// True when the path's status can be read (a file or a directory); false on
// any failure, not only when the path is missing.
bool FileExists(const std::string& path, platform::FileSystem& fs = platform::DiskFileSystem());

}  // namespace vt::sdk::common::file_helpers
