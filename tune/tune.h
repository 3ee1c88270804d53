#pragma once

#include <string_view>

namespace dawn {

// The tune's music strings, named by the order of their first play.
extern const std::string_view TuneSetup;
extern const std::string_view Phrase1;
extern const std::string_view Phrase2;
extern const std::string_view Phrase3;
extern const std::string_view Phrase4;
extern const std::string_view Phrase5;
extern const std::string_view Phrase6;
extern const std::string_view Phrase7;
extern const std::string_view Phrase8;
extern const std::string_view Phrase9;
extern const std::string_view Phrase10;
extern const std::string_view Phrase11;
extern const std::string_view Phrase12;

}  // namespace dawn
