#pragma once

#include "app/settings.h"
#include "music/time_units.h"
#include "screen/terminal_capabilities.h"

namespace dawn {

inline constexpr SampleRate kWavSampleRate{48'000};

// The colours and REP a recording uses: truecolor unless 16 colours were
// asked for, REP as --repeat says. No terminal is asked.
TerminalCapabilities RecordingCapabilities(const Settings& settings);

// --video in a build without FFmpeg's libraries, or where its module cannot
// be loaded (as for a wrong command line).
inline constexpr int kNoVideoExitStatus = 2;

// Writes the recordings `settings` asks for (--record, --wav, --video) without playing
// the show: no terminal is set up and no sound device opened, and stdout is
// touched only for "-". Each file is written whole or not at all; a failure
// is reported on stderr with the file's name and the reason. Returns the exit
// status: 0, or 1 if any file could not be written (or the video made),
// kNoVideoExitStatus (before anything is done) for a video this build cannot
// make. While a video is made, a progress line goes to stderr if it is a
// terminal.
int RecordShow(const Settings& settings);

}  // namespace dawn
