/*
 * Holds the whole show as one constant table of cues, and performs it. RunShowSequence has
 * BuildScenes build the scenes the table draws, then passes the cues in order to RunCue, which
 * turns each into a call on the screen or on the music services. Cues share nothing but those two
 * objects, so what a cue does depends on what the ones before it left there. Drawing cues only
 * change the screen; time passes in the services.
 */
#include "app/show_sequence.h"

#include "scenes/show_scenes.h"
#include "tune/tune.h"

namespace dawn {

// Once the note queue has filled, each music cue returns only when the notes
// before it have made room, so every scene cue lands at a fixed point of the
// tune; the order below is the choreography.
constinit const std::array<Cue, kShowCueCount> ShowSequence = {
    LocateCue{0, {}, {}},          // 1: hide the cursor
    ClearScreenCue{},              // 2
    DrawSceneCue{&OpeningScene},   // 3: complete before any sound
    PlayMusicCue{&TuneSetup},      // 4
    PlayMusicCue{&Phrase1},        // 5
    PlayMusicCue{&Phrase2},        // 6
    PlayMusicCue{&Phrase3},        // 7
    PlayMusicCue{&Phrase1},        // 8
    PlayMusicCue{&Phrase4},        // 9
    PlayMusicCue{&Phrase5},        // 10
    DrawSceneCue{&SunriseFrame1},  // 11
    PlayMusicCue{&Phrase6},        // 12
    DrawSceneCue{&SunriseFrame2},  // 13
    PlayMusicCue{&Phrase7},        // 14
    PlayMusicCue{&Phrase8},        // 15
    PlayMusicCue{&Phrase9},        // 16
    DrawSceneCue{&SunriseFrame3},  // 17
    PlayMusicCue{&Phrase10},       // 18
    PlayMusicCue{&Phrase1},        // 19
    PlayMusicCue{&Phrase2},        // 20
    DrawSceneCue{&SunriseFrame4},  // 21
    PlayMusicCue{&Phrase3},        // 22
    PlayMusicCue{&Phrase1},        // 23
    PlayMusicCue{&Phrase4},        // 24
    DrawSceneCue{&SunriseFrame5},  // 25
    PlayMusicCue{&Phrase5},        // 26
    PlayMusicCue{&Phrase6},        // 27
    DrawSceneCue{&SunriseFrame6},  // 28
    PlayMusicCue{&Phrase7},        // 29
    PlayMusicCue{&Phrase8},        // 30
    DrawSceneCue{&SunriseFrame7},  // 31
    PlayMusicCue{&Phrase9},        // 32
    PlayMusicCue{&Phrase11},       // 33
    DrawSceneCue{&SunriseFrame8},  // 34
    PlayMusicCue{&Phrase12},       // 35: the last music string
    SleepSecondsCue{3},            // 36
    DrawSceneCue{&FinaleScene},    // 37
    SetColorCue{7, 0},             // 38: light grey on black
    LocateCue{1, 6, 7},            // 39: show the cursor as an underline
    EndProgramCue{},               // 40
};

// The visitor needs an overload for each alternative of Cue: a new kind of step without one does
// not compile, rather than being skipped at run time.
void RunCue(const Cue& cue, TextScreen& screen, MusicServices& services) {
  struct Run {
    TextScreen& screen;
    MusicServices& services;
    void operator()(const LocateCue& locate) const {
      screen.Locate(std::nullopt, std::nullopt, locate.cursor, locate.cursor_start,
                    locate.cursor_stop);
    }
    void operator()(const ClearScreenCue&) const { screen.ClearScreen(); }
    void operator()(const DrawSceneCue& draw) const {
      // A scene's own pauses go through the same services as the music, so they follow the show's
      // clock. The callback captures this visitor, which lives only until std::visit returns, so
      // it must not be kept for later.
      DrawScene(draw.scene(), screen,
                [this](std::int32_t seconds) { services.SleepSeconds(seconds); });
    }
    void operator()(const PlayMusicCue& play) const { services.PlayMusic(*play.music); }
    void operator()(const SleepSecondsCue& sleep) const { services.SleepSeconds(sleep.seconds); }
    void operator()(const SetColorCue& color) const {
      screen.SetColor(color.foreground, color.background);
    }
    void operator()(const EndProgramCue&) const { services.EndProgram(); }
  };
  std::visit(Run{screen, services}, cue);
}

std::optional<std::string> BuildScenes(std::span<const Cue> cues) {
  try {
    for (const Cue& cue : cues) {
      // Called only to get the building done: the reference is dropped, and RunCue calls the same
      // function again when the cue's turn comes.
      if (const auto* draw = std::get_if<DrawSceneCue>(&cue)) draw->scene();
    }
  } catch (const SceneDataError& error) {
    return error.what();
  }
  return std::nullopt;
}

void RunShowSequence(TextScreen& screen, MusicServices& services) {
  // BuildScenes hands back text, not the exception, so a new one is thrown from it, with the
  // screen still untouched.
  if (const auto error = BuildScenes()) throw SceneDataError(*error);
  // Where EndProgram returns instead of ending the process, as in a loop or a simulated show, this
  // returns to its caller after the last cue.
  for (const Cue& cue : ShowSequence) RunCue(cue, screen, services);
}

}  // namespace dawn
