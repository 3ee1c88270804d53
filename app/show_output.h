#pragma once

#include <functional>

#include "music/clock.h"
#include "music/music_services.h"
#include "music/note_timer.h"
#include "screen/text_screen.h"

namespace dawn {

// What a host does with the show: the one seam between the show and where it
// comes out. The terminal, the window and the recording implement it. The
// show's thread calls Present, StartSound and End; a host's own events (a
// signal, Ctrl-Z, a closed window) call StopSound and PauseSound from theirs.
class ShowOutput {
 public:
  virtual ~ShowOutput() = default;
  // Before every wait of the show: the screen as it stands.
  virtual void Present(const TextScreen& screen) = 0;
  // The opening picture is up and the music is about to start.
  virtual void StartSound() = 0;
  // The tone stops for good and the queue is discarded.
  virtual void StopSound() = 0;
  // The process is about to stop (Ctrl-Z) / has gone on: the music stands
  // still in between.
  virtual void PauseSound(bool paused) = 0;
  // EndProgram has stopped the tone: the show's last screen. It may end the
  // process.
  virtual void End(const TextScreen& screen) = 0;
};

// The show a host runs: the 40 cues, or a test's own.
using ShowProgram = std::function<void(TextScreen& screen, MusicServices& music)>;
void RunWholeShow(TextScreen& screen, MusicServices& music);

// Runs `program` once, its pictures and its end to `output`, its music on
// `clock` and `timer`: the wiring every host shares.
void PlayShow(ShowOutput& output, Clock& clock, NoteTimer& timer,
              const ShowProgram& program = RunWholeShow);

}  // namespace dawn
