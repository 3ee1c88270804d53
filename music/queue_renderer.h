#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "music/note_queue.h"
#include "music/square_synth.h"
#include "music/time_units.h"

namespace dawn {

// The samples at which entries were taken during one buffer, in order. Fixed
// size, so the audio callback never allocates: even the shortest entries
// (one tick, 82 samples at 48 kHz) give fewer takes than this per 4096 frames.
struct TakeLog {
  static constexpr std::size_t kCapacity = 128;
  std::array<Samples, kCapacity> samples{};
  std::size_t count = 0;
  void Add(Samples sample) {
    if (count < kCapacity) samples[count++] = sample;
  }
};

// The music timer on a sample stream: renders `out`, whose first sample is
// `first_sample` on a count where music tick 0 is sample 0, taking each entry
// at the exact sample of its tick. Returns how often it changed the queue
// (took an entry, or found it dry and stopped playing). Each entry taken
// adds the sample at which it starts to `takes`, when given.
int RenderQueue(NoteQueue& queue, SquareSynth& synth, Samples first_sample,
                std::span<float> out, TakeLog* takes = nullptr);

}  // namespace dawn
