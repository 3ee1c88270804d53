#pragma once

#include <string>
#include <string_view>

namespace dawn::testing {

// A folder of the caller's own (mode 0700) in the temporary directory,
// removed with all it holds when this goes.
class PrivateFolder {
 public:
  // Named `prefix` and six random characters.
  explicit PrivateFolder(std::string_view prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace dawn::testing
