/*
 * Answers whether a path exists by asking the given file system.
 */
#include "sdk/common/file_helpers/file.h"

namespace vt::sdk::common::file_helpers {

bool FileExists(const std::string& path, platform::FileSystem& fs) { return fs.Exists(path); }

}  // namespace vt::sdk::common::file_helpers
