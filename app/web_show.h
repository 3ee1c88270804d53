#pragma once

#include "music/clock.h"
#include "music/note_timer.h"
#include "screen/text_screen.h"

namespace dawn {

// What a host does for the show: the one place its pictures and its sound go.
// The web page implements it in web/; the show is wired to it once, here.
class ShowOutput {
 public:
  virtual ~ShowOutput() = default;
  // The screen as the show has drawn it so far, before the show waits.
  virtual void Present(const TextScreen& screen) = 0;
  // The first music is about to be queued.
  virtual void StartSound() = 0;
  // The page was hidden or shown again: the sound and the clock hold meanwhile.
  virtual void PauseSound() = 0;
  virtual void ResumeSound() = 0;
  // The end: the tone has been stopped and the queue discarded.
  virtual void StopSound() = 0;
  // After the last picture; the finale stays.
  virtual void End(const TextScreen& screen) = 0;
};

// The opening picture, as the show draws it before its first note.
TextScreen OpeningPicture();

// Runs the whole show on `clock` and `timer` (whose time source the host has
// set up), presenting through `output`. Returns after the end.
void RunShowOn(Clock& clock, NoteTimer& timer, ShowOutput& output);

}  // namespace dawn
