/*
 * Builds a quoted JSON string in one pass, consuming the view from the front: whole UTF-8
 * sequences are copied, single ASCII bytes are copied or escaped.
 */
#include "app/json_string.h"

#include <cstdio>

#include "screen/utf8.h"

namespace dawn {

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + bytes.size() / 4 + 2);
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    if (byte >= 0x80) {
      const std::size_t length = DecodeUtf8(bytes).length;
      if (length == 0) {
        out += "\\ufffd";
        bytes.remove_prefix(1);
      } else {
        out += bytes.substr(0, length);
        bytes.remove_prefix(length);
      }
      continue;
    }
    bytes.remove_prefix(1);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace dawn
