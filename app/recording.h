#pragma once

// The show as files: the pictures as an asciicast v2 recording and the tune
// as a WAV, computed from the presented show under simulated time. Pure: the
// bytes are built here and written elsewhere (host/file_output.h).
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/presented_show.h"
#include "music/simulated_music.h"
#include "screen/terminal_renderer.h"

namespace dawn {

inline constexpr int kWavSampleRateHz = 48'000;

// After EndProgram the live sound device plays one more buffer, so the tone
// that was cut fades out instead of stopping mid-cycle, and only then is the
// terminal restored. The recordings keep this much of it: the synth's fade and
// latency fit well inside.
inline constexpr std::chrono::microseconds kSoundStop(10'000);

// Time in the recordings is from music tick 0, which is when the opening
// picture is presented, the cast's time 0 and the WAV's sample 0.
// The moment the show ends: its sound has stopped and the terminal is reset.
std::int64_t ShowEndMicroseconds(const MusicTimeline& timeline);

// One "o" event: bytes for the terminal at a time.
struct CastEvent {
  std::int64_t time_us = 0;
  std::string bytes;
  friend bool operator==(const CastEvent&, const CastEvent&) = default;
};

// What the live terminal is sent for the show, frame by frame: the first
// event carries the terminal's modes before the opening picture; the last
// one is the reset that gives the terminal back, cursor below the finale.
std::vector<CastEvent> CastEvents(const PresentedShow& show, TerminalCapabilities capabilities);

// The terminal the bytes are meant for, as the cast's header names it.
// Fixed, not read from the environment, so every machine makes the same file.
struct CastTerminal {
  std::string_view term = "xterm-256color";
  std::string_view colorterm = "truecolor";  // empty for 16 colours
};
CastTerminal CastTerminalFor(TerminalCapabilities capabilities);

// The whole asciicast v2 file: a header line, then one event a line.
// Times have six decimals (whole microseconds), written without the locale.
std::string CastText(const std::vector<CastEvent>& events, const CastTerminal& terminal);

// `bytes` as a JSON string with its quotes. UTF-8 passes through as it is,
// control characters, quote and backslash are escaped; a byte that is not
// part of well-formed UTF-8 becomes U+FFFD, so the file is always valid JSON.
std::string JsonString(std::string_view bytes);
// Whole microseconds as seconds with six decimals: 1234567 -> "1.234567".
std::string CastSeconds(std::int64_t microseconds);

// The tune as the show plays it on a sound device of simulated time: the
// host's player (NoteTimer::Render, at the device's buffer size) with the
// tone stopped at EndProgram and faded for kSoundStop, as the
// live device fades it. Sample 0 is music tick 0 (the synth's latency taken
// out); the length is ShowEndMicroseconds.
std::vector<std::int16_t> ShowSamples(int sample_rate_hz);

// A RIFF WAVE file: 16-bit PCM, mono.
std::string WavFile(std::span<const std::int16_t> samples, int sample_rate_hz);

}  // namespace dawn
