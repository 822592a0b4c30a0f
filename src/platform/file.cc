/*
 * Path handling and error texts shared by the disk and in-memory file systems. The path functions
 * work on the text alone and never consult the disk.
 */
#include "platform/file.h"

#include <cerrno>

namespace vt::platform {

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  const char sep = PathSeparator();
  if (out.back() != sep && out.back() != '/') out.push_back(sep);
  out.append(b);
  return out;
}

std::string DirName(std::string_view path) {
  const auto pos = path.find_last_of(PathSeparator() == '/' ? "/" : "/\\");
  if (pos == std::string_view::npos) return "";
  // Keeps the root: "/a" gives "/", and "/" gives itself, so loops that climb by DirName stop when
  // the result repeats.
  if (pos == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, pos));
}

Error NotARegularFile(std::string_view op, const std::string& path) {
  return Error{EINVAL, std::string(op) + " " + path + ": not a regular file"};
}

Error LargerThan(const std::string& path, std::size_t max_size) {
  return Error{EFBIG, "read " + path + ": larger than " + std::to_string(max_size) + " bytes"};
}

}  // namespace vt::platform
