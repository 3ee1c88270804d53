#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace dawn {

// Whether this build can write videos: FFmpeg's libraries were there when it
// was built, and its video encoder's module with them.
bool VideoEncodingBuilt();

// Loads the video encoder's module (and with it FFmpeg's libraries), once: a
// run that makes no video never does. false and one line saying which file
// and why in `error` when it cannot be had.
bool LoadVideoModule(std::string& error);

// What goes into the file: RGB pictures of one size at a constant frame rate,
// and mono 16-bit sound, both from time 0.
struct VideoFormat {
  int width = 0;
  int height = 0;
  int frames_per_second = 30;
  int sample_rate_hz = 48'000;
};

// An MP4 built in memory through FFmpeg's libraries, in the module: H.264 (libx264, yuv420p,
// BT.601 limited range) and AAC (FFmpeg's own encoder), the index (moov) at
// the front so that a player can start before it has the whole file. One
// thread, fixed settings and no timestamps of the moment: the same input
// gives the same bytes every time.
class VideoEncoder {
 public:
  // nullptr and the reason in `error` when the module or the encoders cannot
  // be had (or this build has none).
  static std::unique_ptr<VideoEncoder> Open(const VideoFormat& format, std::string& error);
  virtual ~VideoEncoder() = default;

  // The next frame: width x height pixels, 0xAARRGGBB, row-major.
  virtual bool AddFrame(std::span<const std::uint32_t> pixels, std::string& error) = 0;
  // The frame before, once more (no conversion).
  virtual bool RepeatFrame(std::string& error) = 0;
  // The next samples of the sound, any number.
  virtual bool AddSamples(std::span<const std::int16_t> samples, std::string& error) = 0;
  // Flushes both encoders and closes the file: its bytes.
  virtual std::optional<std::string> Finish(std::string& error) = 0;
};

}  // namespace dawn
