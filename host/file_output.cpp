/*
 * Replaces a file through a temporary sibling, with the rename as the last step after write, fsync
 * and close have succeeded. The first failure is kept and skips the later steps, except for
 * closing the descriptor and removing the temporary file. Targets that are not regular files are
 * opened and written in place; both routes share WriteAllTo.
 */
#include "host/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace dawn {
namespace {

std::string Reason(int error) { return std::strerror(error); }

std::optional<std::string> WriteDirectly(const std::string& path, std::string_view bytes) {
  // No O_CREAT: the caller's stat has just found something at this path.
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  auto failure = WriteAllTo(fd, bytes);
  if (close(fd) != 0 && !failure) failure = Reason(errno);
  return failure;
}

}  // namespace

std::optional<std::string> WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Reason(errno);
    }
    // write may take only a part: after 4 of 10 bytes, the next round offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty()) return Reason(ENOENT);
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return Reason(EISDIR);
    return WriteDirectly(path, bytes);
  }

  const std::size_t slash = path.rfind('/');
  // "out/a.txt" splits into "out/" and "a.txt"; a bare "a.txt" has an empty folder, the current
  // one. The temporary name stays in that folder because rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return Reason(EISDIR);
  std::string temporary = folder + "." + name + ".XXXXXX";
  std::vector<char> temporary_buffer(temporary.begin(), temporary.end());
  // mkostemp fills in the X's in place, so it needs a writable, terminated buffer.
  temporary_buffer.push_back('\0');
  const int fd = mkostemp(temporary_buffer.data(), O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  temporary = temporary_buffer.data();

  // mkostemp makes the file private; a recording gets the modes any new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  std::optional<std::string> failure;
  // With a umask of 022 the mode becomes 0644.
  if (fchmod(fd, 0666 & ~mask) != 0) failure = Reason(errno);
  if (!failure) failure = WriteAllTo(fd, bytes);
  // A full disk or a lost server may only show here.
  if (!failure && fsync(fd) != 0) failure = Reason(errno);
  if (close(fd) != 0 && !failure) failure = Reason(errno);
  if (!failure && rename(temporary.c_str(), path.c_str()) != 0) failure = Reason(errno);
  if (failure) unlink(temporary.c_str());
  return failure;
}

}  // namespace dawn
