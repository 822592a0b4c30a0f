#include "platform/file_lock.h"

namespace vt::platform {

std::string LockPathFor(const std::string& path) { return path + ".lock"; }

}  // namespace vt::platform
