/*
 * Builds the show's cast and WAV bytes from simulated time. One path goes from a PresentedShow
 * through CastEvents to CastText; the other runs the show on a simulated sound device in
 * ShowSamples and hands the samples to WavFile. Both add kSoundStop after the end tick, which
 * keeps the two recordings equally long.
 */
#include "app/recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/recording_output.h"
#include "app/show_output.h"
#include "music/clock.h"
#include "music/simulated_device.h"
#include "music/square_synth.h"
#include "screen/utf8.h"

namespace dawn {
namespace {

// The tick EndProgram ran at, or, for a timeline that never got there, the
// end of the last entry.
std::int64_t EndTick(const MusicTimeline& timeline) {
  // A negative end_tick means EndProgram was not reached; then a last entry starting at tick 100
  // and lasting 20 gives 120, and a timeline without entries gives 0.
  if (timeline.end_tick >= 0) return timeline.end_tick;
  if (timeline.entry_starts.empty()) return 0;
  const EntryStart& last = timeline.entry_starts.back();
  return last.tick + last.entry.duration_ticks;
}

std::int64_t MicrosecondsOfTick(std::int64_t tick) {
  return MicrosecondsOfTicks(MusicTicks(tick)).count();
}

// Lowest byte first: 48000 is BB80 in hex, so its four bytes come out as 80 BB 00 00.
void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::int64_t ShowEndMicroseconds(const MusicTimeline& timeline) {
  return (MicrosecondsOfTicks(MusicTicks(EndTick(timeline))) + kSoundStop).count();
}

std::vector<CastEvent> CastEvents(const PresentedShow& show, TerminalCapabilities capabilities) {
  std::vector<CastEvent> events;
  TerminalRenderer renderer(capabilities, TerminalSize{});
  std::string frame(EnterModesSequence());  // sent with the first frame, as Terminal::Start does
  for (const PresentedPicture& picture : show.pictures) {
    // The renderer is kept across pictures and appends to frame; a picture that leaves it empty
    // makes no event.
    renderer.Render(picture.screen, frame);
    if (frame.empty()) continue;
    events.push_back({MicrosecondsOfTick(picture.due_tick), std::move(frame)});
    // Moving leaves the string valid but with unspecified contents, and the next picture must
    // start from none.
    frame.clear();
  }
  const TextScreen* last = show.pictures.empty() ? nullptr : &show.pictures.back().screen;
  // Added even when there are no pictures, with a null screen for the resting cursor.
  events.push_back(
      {ShowEndMicroseconds(show.timeline), ResetSequence(RestingCursor(last, TerminalSize{}))});
  return events;
}

CastTerminal CastTerminalFor(TerminalCapabilities capabilities) {
  CastTerminal terminal;
  // Any mode but true colour gets an empty COLORTERM, so the header agrees with the bytes.
  if (capabilities.color_mode != ColorMode::kTrueColor) terminal.colorterm = "";
  return terminal;
}

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + bytes.size() / 4 + 2);
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    if (byte >= 0x80) {
      const std::size_t length = DecodeUtf8(bytes).length;
      // Length 0 marks a byte that starts no valid sequence; skipping just that byte lets valid
      // text after it survive.
      if (length == 0) {
        out += "\\ufffd";
        bytes.remove_prefix(1);
      } else {
        out += bytes.substr(0, length);
        bytes.remove_prefix(length);
      }
      continue;
    }
    bytes.remove_prefix(1);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
  return out;
}

std::string CastSeconds(std::int64_t microseconds) {
  char text[32];
  // Integer division and remainder avoid binary fractions: 2000005 gives 2.000005.
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(microseconds / 1'000'000),
                static_cast<long long>(microseconds % 1'000'000));
  return text;
}

std::string CastText(const std::vector<CastEvent>& events, const CastTerminal& terminal) {
  std::string text =
      "{\"version\": 2, \"width\": " + std::to_string(TextScreen::kColumns) +
      ", \"height\": " + std::to_string(TextScreen::kRows) +
      ", \"title\": \"Dawn Over Ridgeway\", \"env\": {\"TERM\": " + JsonString(terminal.term) +
      ", \"COLORTERM\": " + JsonString(terminal.colorterm) + "}}\n";
  // Line breaks inside the bytes are escaped, so one event stays one line: 1500000 with the byte A
  // gives [1.500000, "o", "A"].
  for (const CastEvent& event : events) {
    text += '[';
    text += CastSeconds(event.time_us);
    text += ", \"o\", ";
    text += JsonString(event.bytes);
    text += "]\n";
  }
  return text;
}

std::vector<std::int16_t> ShowSamples(int sample_rate_hz) {
  SimulatedClock clock;
  NoteTimer timer(clock);
  const SampleRate rate(sample_rate_hz);
  SimulatedDevice device(clock, timer, rate);
  SoundRecording recording(clock);
  // The show must run first, as end_tick is read from the recording below.
  PlayShow(recording, clock, timer);
  // The synth's output lags its input: render that much further and drop as
  // much from the front, so that sample n is what sounds from tick time n.
  const std::int64_t latency = SquareSynth::kLatencySamples;
  // At 48000 Hz, an end at 2 s gives 96000 samples plus 480 for the 10 ms of kSoundStop.
  const Samples total =
      rate.SampleOf(MusicTicks(recording.end_tick())) + rate.SamplesIn(kSoundStop);
  device.RenderUntil(total + Samples(latency));
  std::vector<std::int16_t> samples(static_cast<std::size_t>(total.count()));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Clamped before scaling, so the result stays within -32767 to 32767 and fits 16 bits.
    const float value =
        std::clamp(device.samples()[i + static_cast<std::size_t>(latency)], -1.0f, 1.0f);
    samples[i] = static_cast<std::int16_t>(std::lrint(value * 32767.0f));
  }
  return samples;
}

std::string WavFile(std::span<const std::int16_t> samples, int sample_rate_hz) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBitsPerSample = 16;
  constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * kBlockAlign);
  const auto rate = static_cast<std::uint32_t>(sample_rate_hz);

  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // The RIFF size leaves out the file's first 8 bytes: 44 header bytes less 8, plus the data.
  AppendLittleEndian(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  AppendLittleEndian(out, 16, 4);  // fmt chunk size
  AppendLittleEndian(out, 1, 2);   // PCM
  AppendLittleEndian(out, kChannels, 2);
  AppendLittleEndian(out, rate, 4);
  AppendLittleEndian(out, rate * kBlockAlign, 4);  // bytes per second
  AppendLittleEndian(out, kBlockAlign, 2);
  AppendLittleEndian(out, kBitsPerSample, 2);
  out += "data";
  AppendLittleEndian(out, data_bytes, 4);
  for (std::int16_t sample : samples) {
    // The unsigned cast keeps the two's complement bits: -2 is written as FE FF.
    AppendLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
  }
  return out;
}

}  // namespace dawn
