/*
 * Checks the text and bytes that recordings are made of: JSON strings, event times and WAV files.
 * The writers are compared with literal expected output, and JSON strings and WAV files are also
 * read back through the parsers of the testing namespace. The last case builds the cast events and
 * the sound of the same show and checks that both end at the same moment.
 */
#include "app/cast_file.h"
#include "app/json_string.h"
#include "app/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/clock.h"
#include "testing/recording_files.h"

namespace dawn {
namespace {

TEST(JsonString, EscapesWhatJsonMustAndPassesUtf8Through) {
  const struct {
    // A std::string rather than a C string, because one case holds a NUL byte and has to be built
    // with an explicit length of 4.
    std::string bytes;
    std::string json;
  } cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"\"quoted\" \\ back", "\"\\\"quoted\\\" \\\\ back\""},
      {"\x1b[?25l", "\"\\u001b[?25l\""},
      {"\r\n\t", "\"\\r\\n\\t\""},
      {std::string("\0\x01\x18\x1f", 4), "\"\\u0000\\u0001\\u0018\\u001f\""},
      {"\x7f", "\"\\u007f\""},
      {"/", "\"/\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},                                  // é
      {"\xe2\x95\x94\xe2\x96\x91", "\"\xe2\x95\x94\xe2\x96\x91\""},  // ╔░
      {"\xf0\x9f\x8c\x85", "\"\xf0\x9f\x8c\x85\""},                  // U+1F305
      // Not UTF-8: each stray byte becomes U+FFFD.
      {"\x80", "\"\\ufffd\""},
      {"a\xc3", "\"a\\ufffd\""},                                 // cut short
      {"\xc0\x80", "\"\\ufffd\\ufffd\""},                        // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
      {"\xff", "\"\\ufffd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonString(c.bytes), c.json);
  }
}

TEST(JsonString, ReadsBackAsTheBytesThroughAJsonReader) {
  std::string all;
  // All of ASCII, controls included, followed by one character each of three, two and four UTF-8
  // bytes (U+255D, U+00A0 and U+10000).
  for (int byte = 0; byte < 0x80; ++byte) all += static_cast<char>(byte);
  all += "\xe2\x95\x9d\xc2\xa0\xf0\x90\x80\x80";
  const std::string line = "[1.000000, \"o\", " + JsonString(all) + "]\n";
  std::string error;
  // The "{}" line takes the place of the cast's header, so the event is read from the second line.
  const auto cast = testing::ParseCast("{}\n" + line, &error);
  ASSERT_TRUE(cast) << error;
  ASSERT_EQ(cast->events.size(), 1u);
  EXPECT_EQ(cast->events[0].data, all);
}

TEST(CastSeconds, WritesWholeMicrosecondsWithSixDecimals) {
  // The last six digits are the fraction, padded with zeros: 62'130'629 gives 62 and 130629. The
  // hour-long case exceeds 32 signed bits.
  const struct {
    std::int64_t microseconds;
    std::string_view text;
  } cases[] = {
      {0, "0.000000"},         {1, "0.000001"},           {999'999, "0.999999"},
      {1'000'000, "1.000000"}, {62'130'629, "62.130629"}, {3'600'000'001, "3600.000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CastSeconds(c.microseconds), c.text);
  }
}

TEST(WavFile, IsA16BitMonoPcmRiffWaveOfTheSamples) {
  const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 256};
  const std::string file = WavFile(samples, 48'000);
  // A 44-byte header and two bytes a sample, 56 bytes here. It is asserted first because substr
  // throws when it starts past the end.
  ASSERT_EQ(file.size(), 44u + 2 * samples.size());
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(file.substr(36, 4), "data");
  // The first two samples, 0 and 1, low byte first. The explicit length keeps the NUL bytes in the
  // expected string.
  EXPECT_EQ(file.substr(44, 4), std::string("\x00\x00\x01\x00", 4));  // little-endian
  const auto wav = testing::ParseWav(file);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->format, 1);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->sample_rate_hz, 48'000);
  EXPECT_EQ(wav->bits_per_sample, 16);
  EXPECT_EQ(wav->samples, samples);
}

// The live show restores the terminal only once its sound has stopped, one
// faded buffer after EndProgram: the cast's last event and the WAV's end both
// come 10 ms after the finale's picture.
TEST(CastEvents, TheShowEndsTenMillisecondsAfterTheFinaleWhereTheWavEnds) {
  const PresentedShow show = PresentShow();
  const std::vector<CastEvent> events = CastEvents(show, TerminalCapabilities{});
  // Without two events, size() - 2 below would wrap round to a huge index.
  ASSERT_GE(events.size(), 2u);
  const CastEvent& finale = events[events.size() - 2];
  const CastEvent& end = events.back();
  EXPECT_EQ(finale.time_us, MicrosecondsOfTicks(MusicTicks(show.timeline.end_tick)).count());
  EXPECT_EQ(end.time_us - finale.time_us, 10'000);
  // The 480 samples added below are the same 10 ms at 48,000 samples a second.
  const SampleRate rate(48'000);
  EXPECT_EQ(Samples(static_cast<std::int64_t>(ShowSamples(rate).size())),
            rate.SampleOf(MusicTicks(show.timeline.end_tick)) + Samples(480));
}

}  // namespace
}  // namespace dawn
