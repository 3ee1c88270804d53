// Renders a long sequence through SDL's disk driver and prints the worst error
// of an entry's onset in the capture against the sample of its tick.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/host_clock.h"
#include "host/sdl_audio.h"
#include "music/clock.h"
#include "music/note_timer.h"

int main() {
  char pattern[] = "/tmp/dawn-onset-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string file = std::string(pattern) + "/capture.raw";
  // These must be set before SdlAudio::Open, because SDL reads them when it chooses and opens its
  // driver.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "2", 1);  // about five times real time

  dawn::HostClock clock(-1);
  dawn::NoteTimer timer(clock);
  auto output = dawn::SdlAudio::Open(timer, clock);
  if (!output) {
    std::fprintf(stderr, "the disk driver did not open\n");
    return 1;
  }
  const int rate_hz = output->sample_rate_hz();

  // The fixed seed repeats the same sequence on each run, so results can be compared.
  std::mt19937 random(20'260'101);
  std::uniform_int_distribution<int> tone_ticks(20, 140);
  std::uniform_int_distribution<int> silence_ticks(12, 40);
  std::uniform_int_distribution<int> pitch(0, 48);
  std::vector<std::int64_t> onset_ticks;
  std::int64_t tick = 0;
  for (int i = 0; i < 300; ++i) {
    // Equal-tempered semitones above 131 Hz: pitch 12 gives 262 Hz and pitch 48 gives 2096 Hz.
    const auto frequency_hz =
        static_cast<std::uint32_t>(std::lround(131.0 * std::pow(2.0, pitch(random) / 12.0)));
    const int tone = tone_ticks(random);
    const int silence = silence_ticks(random);
    // Taken before tick advances, so it is the tone's own start: a tone of 100 and a silence of 20
    // put the next onset 120 ticks later.
    onset_ticks.push_back(tick);
    timer.Add({frequency_hz, tone});
    timer.Add({0, silence});
    tick += tone + silence;
  }
  timer.Start();
  timer.WaitUntilPlayedOut();
  const bool lost = timer.device_lost();
  output->StopSound();

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> capture(bytes.size() / sizeof(float));
  std::memcpy(capture.data(), bytes.data(), capture.size() * sizeof(float));
  std::remove(file.c_str());
  rmdir(pattern);

  std::vector<std::int64_t> onsets;
  // Starts far above the 400 threshold so that the first loud sample counts as an onset even with
  // no silence before it.
  std::size_t quiet = 1'000'000;
  for (std::size_t i = 0; i < capture.size(); ++i) {
    if (std::abs(capture[i]) > 0.002f) {
      // A tone's waveform also passes near zero, so a new onset needs more than 400 quiet samples
      // in a row; shorter gaps stay within the same tone.
      if (quiet > 400) onsets.push_back(static_cast<std::int64_t>(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  // Onsets are paired with ticks by index below, so one missing or extra onset would shift all
  // later pairs; the counts must match first.
  if (lost || onsets.size() != onset_ticks.size()) {
    std::fprintf(stderr, "found %zu onsets of %zu (device lost: %d)\n", onsets.size(),
                 onset_ticks.size(), lost);
    return 1;
  }
  std::int64_t worst = 0;
  for (std::size_t k = 0; k < onsets.size(); ++k) {
    // Expected positions count from the first onset heard, which cancels any constant lead-in in
    // the capture; the error shows only drift and jitter relative to that onset.
    const std::int64_t expected =
        onsets[0] + dawn::SampleRate(rate_hz).SampleOf(dawn::MusicTicks(onset_ticks[k])).count();
    worst = std::max(worst, std::abs(onsets[k] - expected));
  }
  std::printf("sequence_entries %zu\n", 2 * onset_ticks.size());
  std::printf("sequence_seconds %.1f\n", dawn::TicksToSeconds(tick));
  std::printf("worst_onset_error_samples %lld\n", static_cast<long long>(worst));
  // Samples to milliseconds: 48 samples at 48000 Hz print as 1.000.
  std::printf("worst_onset_error_ms %.3f\n", 1000.0 * static_cast<double>(worst) / rate_hz);
  return 0;
}
