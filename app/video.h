#pragma once

// The show as a video: the window's VGA picture at a constant frame rate and
// the tune --wav writes, from the presented show under simulated time. Frame
// 0 and sample 0 are music tick 0, the moment the opening picture is up.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/simulated_show.h"
#include "music/time_units.h"
#include "screen/psf_font.h"
#include "screen/vga_raster.h"

namespace dawn {

inline constexpr int kVideoFramesPerSecond = 30;
// A video frame's length, and a frame's number as the time from frame 0.
using VideoFrames = std::chrono::duration<std::int64_t, std::ratio<1, kVideoFramesPerSecond>>;

// Frames from time 0 to the show's end (ShowEndMicroseconds), the last one
// reaching past it.
std::int64_t VideoFrameCount(const PresentedShow& show);

// What frame `frame` shows: the last picture presented at or before its
// moment, in the VGA's blink and cursor phase of that moment. A picture never
// comes before its moment, and at most one frame after it.
struct VideoFrame {
  std::size_t picture = 0;
  VgaPhase phase;
  friend bool operator==(const VideoFrame&, const VideoFrame&) = default;
};
VideoFrame VideoFrameAt(const PresentedShow& show, std::int64_t frame);

// The samples that belong with frame `frame`: [first, end) of the sound.
struct FrameSamples {
  Samples first;
  Samples end;
};
FrameSamples SamplesOfFrame(std::int64_t frame, SampleRate rate);

// How far the encoding has got, for a progress line.
struct VideoProgress {
  std::int64_t frames_done = 0;
  std::int64_t frame_count = 0;
};

// The whole MP4: every frame rasterized from `show` with `font`, `samples`
// (sample 0 at frame 0) as its sound. nullopt and the reason in `error` when
// it cannot be made. `progress` is told after each frame.
std::optional<std::string> VideoFile(const PresentedShow& show,
                                     std::span<const std::int16_t> samples, SampleRate rate,
                                     const Cp437Font& font,
                                     const std::function<void(const VideoProgress&)>& progress,
                                     std::string& error);

}  // namespace dawn
