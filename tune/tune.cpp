#include "tune/tune.h"

namespace dawn {

// The phrases are being composed; until then they hold no notes.
const std::string_view TuneSetup = "T255O3MB";
const std::string_view Phrase1 = "";
const std::string_view Phrase2 = "";
const std::string_view Phrase3 = "";
const std::string_view Phrase4 = "";
const std::string_view Phrase5 = "";
const std::string_view Phrase6 = "";
const std::string_view Phrase7 = "";
const std::string_view Phrase8 = "";
const std::string_view Phrase9 = "";
const std::string_view Phrase10 = "";
const std::string_view Phrase11 = "";
const std::string_view Phrase12 = "";

}  // namespace dawn
