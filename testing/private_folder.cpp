/*
 * Makes a uniquely named folder under the system's temporary directory, and deletes it with its
 * contents on destruction.
 */
#include "testing/private_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace dawn::testing {

PrivateFolder::PrivateFolder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp makes it 0700.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  // With an error_code a failed removal is reported there instead of thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace dawn::testing
