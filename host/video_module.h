#pragma once

// The video encoder's module: FFmpeg's libraries are loaded with it, and only
// when a video is asked for, so that every other run starts without them. The
// program and the module meet only here, through plain C, so that a module of
// another build is told by its interface number rather than by a crash.
#include <cstddef>
#include <cstdint>

extern "C" {

// Raised whenever anything below changes. The table's first member stays
// `abi`, whatever else changes, so that any module can be asked it.
inline constexpr std::uint32_t kDawnVideoModuleAbi = 1;

// The one symbol the module exports, and its type.
inline constexpr const char kDawnVideoModuleEntry[] = "dawn_video_module";

struct DawnVideoEncoder;

struct DawnVideoModule {
  std::uint32_t abi;
  // A new encoder, already open unless `error` says why not (then it is only
  // to be closed); nullptr only when out of memory.
  DawnVideoEncoder* (*open)(int width, int height, int frames_per_second, int sample_rate_hz);
  // What went wrong last, or "".
  const char* (*error)(const DawnVideoEncoder* encoder);
  // Each: 1 when it went well, else 0 and error() says why.
  int (*add_frame)(DawnVideoEncoder* encoder, const std::uint32_t* pixels, std::size_t count);
  int (*repeat_frame)(DawnVideoEncoder* encoder);
  int (*add_samples)(DawnVideoEncoder* encoder, const std::int16_t* samples, std::size_t count);
  // The whole file, held by the encoder until it is closed.
  int (*finish)(DawnVideoEncoder* encoder, const char** bytes, std::size_t* size);
  void (*close)(DawnVideoEncoder* encoder);
};

using DawnVideoModuleEntry = const DawnVideoModule* (*)();

}  // extern "C"
