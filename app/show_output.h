#pragma once

#include <cstdint>
#include <functional>

#include "app/show_sequence.h"
#include "music/clock.h"
#include "music/clocked_music_services.h"
#include "music/music_services.h"
#include "music/note_timer.h"
#include "screen/text_screen.h"

namespace dawn {

// What the show does with a host, on the show's thread: the one seam between
// the show and where it comes out. The terminal, the window, the recording
// and the page implement it. A host's own events (a signal, Ctrl-Z, a closed
// window) go to its sound from its own thread, not through here.
class ShowOutput {
 public:
  virtual ~ShowOutput() = default;
  // Before every wait of the show: the screen as it stands.
  virtual void Present(const TextScreen& screen) = 0;
  // The music is about to start: the opening picture is up, or, where
  // OpeningOnItsNote, it is presented once the first note is heard.
  virtual void StartSound() = 0;
  // The opening picture waits for the first note to be heard, as every later
  // picture waits for its own: a host whose sound is heard some time after
  // it starts (a sound device, which plays ahead).
  virtual bool OpeningOnItsNote() const { return false; }
  // EndProgram has stopped the tone: the show's last screen. It may end the
  // process.
  virtual void End(const TextScreen& screen) = 0;
};

// The show a host runs: the 40 cues, or a test's own.
using ShowProgram = std::function<void(TextScreen& screen, MusicServices& music)>;

// The wiring every host shares: the services' hooks that present `screen`
// to `output` before each wait, present it and start the sound before the
// music first starts (or, where the output asks, start the sound and present
// it once `timer` says the first note is heard), and end the show after
// EndProgram.
MusicHooks OutputHooks(ShowOutput& output, const TextScreen& screen, NoteTimer& timer);

// Runs `program` once on a screen of its own, its pictures and its end to
// `output` through OutputHooks, its music on `clock` and `timer`.
void PlayShow(ShowOutput& output, Clock& clock, NoteTimer& timer,
              const ShowProgram& program = RunShowSequence);

// How long the last picture of a round stands before the next round (--loop).
inline constexpr std::int32_t kLoopStandSeconds = 5;

// --loop: PlayShow round after round, each on a screen and a player state of
// its own, on the same clock and timer (and so on the same sound device):
// after each round's end (the output's End, which must not end the process)
// its last picture stands a pause of kLoopStandSeconds on the 18.2 Hz grid,
// then the timer takes music again and the next round begins. Returns after
// `rounds` rounds (for tests); the hosts end the process themselves.
void PlayShowRounds(ShowOutput& output, Clock& clock, NoteTimer& timer, std::int64_t rounds,
                    const ShowProgram& program = RunShowSequence);

}  // namespace dawn
