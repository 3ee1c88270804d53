// The show as the program runs it with sound, except that after every stop
// the audio thread's first callback is held back half a second, as a slow
// sound server's would be. The end-to-end stop cases drive the race between
// the audio thread and the rest of the program on going on with it.
#include <chrono>
#include <cstdlib>

#include "app/terminal_show.h"
#include "host/terminfo.h"

int main() {
  const char* colorterm = std::getenv("COLORTERM");
  dawn::TerminalShowOptions options{
      .capabilities = dawn::DetectCapabilities(
          colorterm != nullptr ? colorterm : "", dawn::AskTerminfo(std::getenv("TERM")).offers_rep,
          dawn::ColorChoice::kAuto, dawn::RepeatPolicy::kAfterAscii),
      .mute = false,
      .audio = {.delay_after_resume = std::chrono::milliseconds(500)},
  };
  return dawn::RunTerminalShow(options);
}
