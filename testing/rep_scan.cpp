/*
 * Walks terminal output once, one character or escape sequence at a time, remembering only what
 * kind came last, and counts each repeat sequence under that kind.
 */
#include "testing/rep_scan.h"

#include <algorithm>

#include "screen/utf8.h"

namespace dawn::testing {

RepCount CountReps(std::string_view output) {
  enum class Last { kOther, kAscii, kNonAscii };
  RepCount count;
  Last last = Last::kOther;
  std::size_t at = 0;
  while (at < output.size()) {
    const auto byte = static_cast<unsigned char>(output[at]);
    if (byte == 0x1b && at + 1 < output.size() && output[at + 1] == '[') {
      std::size_t end = at + 2;
      bool digits_only = true;
      while (end < output.size() && output[end] >= 0x20 && output[end] <= 0x3f) {
        digits_only = digits_only && output[end] >= '0' && output[end] <= '9';
        ++end;
      }
      // A private marker or intermediate byte, as in ESC [ ? 5 b, makes it a different sequence;
      // no digits at all still counts.
      if (end < output.size() && output[end] == 'b' && digits_only) {
        if (last == Last::kAscii) ++count.after_ascii;
        if (last == Last::kNonAscii) ++count.after_non_ascii;
        if (last == Last::kOther) ++count.after_other;
      }
      // Also after a repeat itself, so a second one directly behind it counts as after_other.
      last = Last::kOther;
      at = end + 1;
    } else if (byte == 0x1b) {
      last = Last::kOther;
      at += 2;
    } else if (byte < 0x20 || byte == 0x7f) {
      last = Last::kOther;
      ++at;
    } else if (byte < 0x80) {
      last = Last::kAscii;
      ++at;
    } else {
      last = Last::kNonAscii;
      // At least one byte, so the scan always advances.
      at += std::max<std::size_t>(DecodeUtf8(output.substr(at)).length, 1);
    }
  }
  return count;
}

}  // namespace dawn::testing
