// How long the scenes take to build from their rows and to draw on the text
// screen model. Drawing must end well before the music reaches the next cue.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <variant>

#include "app/show_sequence.h"
#include "scenes/show_scenes.h"
#include "screen/text_screen.h"

namespace {

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  auto start = std::chrono::steady_clock::now();
  for (const dawn::Cue& cue : dawn::ShowSequence) {
    if (const auto* draw = std::get_if<dawn::DrawSceneCue>(&cue)) draw->scene();
  }
  std::printf("build all ten scenes: %.1f us\n", MicrosecondsSince(start));

  dawn::TextScreen screen;
  constexpr int kRounds = 200;
  for (const dawn::Cue& cue : dawn::ShowSequence) {
    const auto* draw = std::get_if<dawn::DrawSceneCue>(&cue);
    if (draw == nullptr) continue;
    const dawn::Scene& scene = draw->scene();
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
      screen.Locate(scene.rows().first, 1);
      dawn::DrawScene(scene, screen, [](std::int32_t) {});
    }
    std::printf("draw %-14s %4zu runs: %6.2f us\n", scene.name().c_str(), scene.run_count(),
                MicrosecondsSince(start) / kRounds);
  }
  return 0;
}
