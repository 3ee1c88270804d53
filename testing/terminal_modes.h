#pragma once

#include <termios.h>

#include <string>

namespace dawn::testing {

// Whether two terminal mode sets are the same in every flag and control character.
bool SameModes(const termios& a, const termios& b);
std::string DescribeModes(const termios& modes);

}  // namespace dawn::testing
