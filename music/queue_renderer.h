#pragma once

#include <cstdint>
#include <span>

#include "music/note_queue.h"
#include "music/square_synth.h"

namespace dawn {

// The music timer on a sample stream: renders `out`, whose first sample is
// `first_sample` on a count where music tick 0 is sample 0, taking each entry
// at the exact sample of its tick. Returns how often it changed the queue
// (took an entry, or found it dry and stopped playing).
int RenderQueue(NoteQueue& queue, SquareSynth& synth, std::int64_t first_sample,
                std::span<float> out);

}  // namespace dawn
