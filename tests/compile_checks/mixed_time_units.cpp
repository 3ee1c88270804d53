// Compiled by ctest, never linked (see CMakeLists.txt). As it stands it must
// compile; with one of the DAWN_MIX_* macros defined it must fail to, on the
// line that names the mix.
#include "music/time_units.h"

namespace dawn {
namespace {

[[maybe_unused]] void UnitsThatMeet(ShowTime now, ShowTime origin, SampleRate rate) {
  [[maybe_unused]] const MusicTicks since_origin = std::chrono::ceil<MusicTicks>(now - origin);
  [[maybe_unused]] const bool late = Seconds(0.1) > rate.DurationOf(Samples(1024)) / 2.0;
  [[maybe_unused]] const Samples sample = rate.SampleOf(MusicTicks(10));
  [[maybe_unused]] const PitCounts counts = MusicTicks(1);
#if defined(DAWN_MIX_SecondsWithSamples)
  [[maybe_unused]] const bool SecondsWithSamples = Seconds(0.1) > Samples(1024);
#elif defined(DAWN_MIX_SamplesAsTicks)
  [[maybe_unused]] const Samples SamplesAsTicks = rate.SampleOf(Samples(10));
#elif defined(DAWN_MIX_MomentAsLength)
  [[maybe_unused]] const MusicTicks MomentAsLength = std::chrono::ceil<MusicTicks>(now);
#elif defined(DAWN_MIX_CountAsSamples)
  [[maybe_unused]] const Samples CountAsSamples = 1024;
#elif defined(DAWN_MIX_TicksFromCountsUnrounded)
  [[maybe_unused]] const MusicTicks TicksFromCountsUnrounded = PitCounts(4097);
#endif
}

}  // namespace
}  // namespace dawn
