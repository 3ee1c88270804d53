#pragma once

#include <cstddef>
#include <string_view>

namespace dawn::testing {

// REP sequences (CSI n b) in a terminal's output, by what they repeat.
struct RepCount {
  std::size_t after_ascii = 0;      // a printable ASCII character
  std::size_t after_non_ascii = 0;  // a UTF-8 character beyond ASCII
  std::size_t after_other = 0;      // a control or another sequence: nothing the writer meant
};

RepCount CountReps(std::string_view output);

}  // namespace dawn::testing
