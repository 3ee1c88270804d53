// The video encoder's module (host/video_module.h): FFmpeg's libraries are
// linked here, never into the program.
#include "host/video_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dawn {
namespace {

// The file as it is being written: the muxer seeks back to fill in sizes and,
// for the index at the front, reads what it wrote to move it along.
struct MemoryFile {
  std::string bytes;
};

// One open view of a MemoryFile. Several can share the same bytes, each with a position of its
// own, as when the muxer reads back what it is still writing.
struct Cursor {
  MemoryFile* file = nullptr;
  std::int64_t position = 0;
};

constexpr int kIoBufferBytes = 1 << 16;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

// Writes at the cursor, over old bytes or past the end. In a file of 100 bytes, 8 bytes at
// position 40 replace 40 to 47 and the size stays 100; at position 96 they end at 104, so the file
// grows to 104 first. If a seek went beyond the end, resize fills the gap with zeros.
int WriteBytes(void* opaque, WrittenBytes data, int size) {
  auto& cursor = *static_cast<Cursor*>(opaque);
  std::string& bytes = cursor.file->bytes;
  const auto end = static_cast<std::size_t>(cursor.position) + static_cast<std::size_t>(size);
  if (bytes.size() < end) bytes.resize(end);
  std::memcpy(bytes.data() + cursor.position, data, static_cast<std::size_t>(size));
  cursor.position += size;
  return size;
}

int ReadBytes(void* opaque, std::uint8_t* data, int size) {
  auto& cursor = *static_cast<Cursor*>(opaque);
  const auto length = static_cast<std::int64_t>(cursor.file->bytes.size());
  // What is left, at most `size`: at position 90 of 100 a request for 64 gives 10. A cursor beyond
  // the end gives a negative remainder, which the clamp makes 0.
  const int count = static_cast<int>(std::clamp<std::int64_t>(length - cursor.position, 0, size));
  // FFmpeg wants the end of a file told by this code and not by a count of 0.
  if (count == 0) return AVERROR_EOF;
  std::memcpy(data, cursor.file->bytes.data() + cursor.position, static_cast<std::size_t>(count));
  cursor.position += count;
  return count;
}

// Moves the cursor and returns its new position. AVSEEK_SIZE asks for the length and moves
// nothing; AVSEEK_FORCE is a mere hint that may be mixed into `whence`, so it is masked off before
// the switch. A position past the end is allowed, one before the start is not.
std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence) {
  auto& cursor = *static_cast<Cursor*>(opaque);
  const auto length = static_cast<std::int64_t>(cursor.file->bytes.size());
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return length;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += cursor.position;
      break;
    case SEEK_END:
      offset += length;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  cursor.position = offset;
  return offset;
}

// The context returned owns its buffer and its Cursor, and CloseCursor frees both; `file` has to
// outlive it. Just one of the two callbacks is set, according to `write`. nullptr when FFmpeg is
// out of memory.
AVIOContext* OpenCursor(MemoryFile& file, bool write) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return nullptr;
  auto* cursor = new Cursor{&file, 0};
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, write ? 1 : 0, cursor,
                                       write ? nullptr : ReadBytes, write ? WriteBytes : nullptr,
                                       SeekBytes);
  if (io == nullptr) {
    av_free(buffer);
    delete cursor;
  }
  return io;
}

void CloseCursor(AVIOContext*& io) {
  if (io == nullptr) return;
  // Bytes still in the buffer go out through WriteBytes, which needs the Cursor, so the flush
  // comes before the delete.
  if (io->write_flag) avio_flush(io);
  delete static_cast<Cursor*>(io->opaque);
  // Freed through the context and not through the pointer first allocated, because libavformat may
  // have put another buffer in its place.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

// The muxer opens the file again to read it back when it moves the index to
// the front: a second cursor on the same bytes.
int OpenAgain(AVFormatContext* format, AVIOContext** io, const char* /*url*/, int flags,
              AVDictionary** /*options*/) {
  // The one writer is muxer_->pb; whatever is opened through here can just read.
  if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
  *io = OpenCursor(*static_cast<MemoryFile*>(format->opaque), false);
  return *io == nullptr ? AVERROR(ENOMEM) : 0;
}

#if LIBAVFORMAT_VERSION_MAJOR >= 60
int CloseAgain(AVFormatContext* /*format*/, AVIOContext* io) {
  CloseCursor(io);
  return 0;
}
#else
void CloseAgain(AVFormatContext* /*format*/, AVIOContext* io) { CloseCursor(io); }
#endif

std::string Reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

constexpr int kAudioBitRate = 128'000;
// Text on flat colours: a low rate factor keeps glyph edges clean, and the
// picture changes seldom, so it costs little.
constexpr const char* kRateFactor = "16";
constexpr const char* kPreset = "veryfast";

// The module's own form of the settings, filled from the plain integers that come through the C
// interface, hence without useful defaults.
struct VideoFormat {
  int width = 0;
  int height = 0;
  int frames_per_second = 0;
  int sample_rate_hz = 0;
};

// Encodes pictures and sound and muxes them into an MP4 in file_. Open comes first and must
// succeed; then AddFrame, RepeatFrame and AddSamples in any mix, with an AddFrame before the first
// RepeatFrame; then Finish, once. Time is not passed in: it follows from the number of frames and
// samples given so far. The muxer holds pointers into this object, so it must stay where it was
// made.
class FfmpegEncoder {
 public:
  explicit FfmpegEncoder(const VideoFormat& format) : format_(format) {}
  // Also cleans up after an Open that stopped halfway, as FFmpeg's free functions accept null
  // pointers. The streams belong to the muxer and go with it. With custom I/O the muxer does not
  // free `pb`, so CloseCursor does that first, while file_ still exists to take the flush.
  ~FfmpegEncoder() {
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (muxer_ != nullptr) {
      CloseCursor(muxer_->pb);
      avformat_free_context(muxer_);
    }
  }

  // The order matters: the streams need the muxer, OpenVideo fills in picture_, and the header can
  // be written only when both streams are in place. On failure the parts made so far are left to
  // the destructor.
  bool Open(std::string& error) {
    if (avformat_alloc_output_context2(&muxer_, nullptr, "mp4", nullptr) < 0 || muxer_ == nullptr) {
      error = "FFmpeg has no MP4 muxer";
      return false;
    }
    // BITEXACT keeps things that vary, such as library versions, out of the file. CUSTOM_IO tells
    // libavformat that `pb` is ours to close.
    muxer_->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
    // OpenAgain finds the bytes through this pointer.
    muxer_->opaque = &file_;
    muxer_->io_open = OpenAgain;
#if LIBAVFORMAT_VERSION_MAJOR >= 60
    muxer_->io_close2 = CloseAgain;
#else
    muxer_->io_close = CloseAgain;
#endif
    muxer_->pb = OpenCursor(file_, true);
    packet_ = av_packet_alloc();
    picture_ = av_frame_alloc();
    sound_ = av_frame_alloc();
    if (muxer_->pb == nullptr || packet_ == nullptr || picture_ == nullptr || sound_ == nullptr) {
      error = "out of memory";
      return false;
    }
    if (!OpenVideo(error) || !OpenAudio(error)) return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int written = avformat_write_header(muxer_, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
    // whether the header went well or not.
    av_dict_free(&options);
    if (written < 0) {
      error = "cannot start the MP4: " + Reason(written);
      return false;
    }
    return true;
  }

  bool AddFrame(std::span<const std::uint32_t> pixels, std::string& error) {
    if (pixels.size() !=
        static_cast<std::size_t>(format_.width) * static_cast<std::size_t>(format_.height)) {
      error = "a frame of the wrong size";
      return false;
    }
    // The encoder may still hold a reference to the last picture's buffer. This gives picture_ a
    // buffer of its own when it does; otherwise the conversion would paint over a frame not yet
    // encoded.
    if (av_frame_make_writable(picture_) < 0) {
      error = "out of memory";
      return false;
    }
    const auto* source = reinterpret_cast<const std::uint8_t*>(pixels.data());
    // In bytes: four for each pixel, with no padding between rows.
    const int source_stride = format_.width * 4;
    sws_scale(scaler_, &source, &source_stride, 0, format_.height, picture_->data,
              picture_->linesize);
    return RepeatFrame(error);
  }

  // Sends picture_ as it stands under the next frame number. AddFrame ends here too, so both share
  // one count. With a time base of 1/30, frame 45 is shown at 1.5 s.
  bool RepeatFrame(std::string& error) {
    picture_->pts = frames_++;
    return Encode(video_, video_stream_, picture_, error);
  }

  bool AddSamples(std::span<const std::int16_t> samples, std::string& error) {
    for (const std::int16_t sample : samples) {
      // Maps -32768 to -1.0 and 32767 to just under 1.0, the range of FFmpeg's float samples.
      pending_.push_back(static_cast<float>(sample) / 32768.0f);
      // The encoder takes blocks of exactly frame_size samples, the last one excepted, so the rest
      // waits in pending_ for the next call. With a frame_size of 1024, 2500 samples send two
      // blocks and leave 452.
      if (static_cast<int>(pending_.size()) == audio_->frame_size && !SendSound(error)) {
        return false;
      }
    }
    return true;
  }

  // First the last, perhaps shorter, block of sound, then the end of both encoders, then the
  // trailer, which needs every packet to be in. Writing the trailer also moves the index to the
  // front, reading the file through OpenAgain. The bytes are moved out, so nothing can be added
  // afterwards.
  std::optional<std::string> Finish(std::string& error) {
    if (!pending_.empty() && !SendSound(error)) return std::nullopt;
    if (!Encode(video_, video_stream_, nullptr, error) ||
        !Encode(audio_, audio_stream_, nullptr, error)) {
      return std::nullopt;
    }
    const int ended = av_write_trailer(muxer_);
    if (ended < 0) {
      error = "cannot finish the MP4: " + Reason(ended);
      return std::nullopt;
    }
    // Anything left in the I/O buffer has to reach file_ before its bytes are taken.
    avio_flush(muxer_->pb);
    return std::move(file_.bytes);
  }

 private:
  // FFmpeg's encoder of that name (libx264, or its own aac), not yet open.
  static AVCodecContext* NewEncoder(const char* name, const AVCodec*& codec, std::string& error) {
    // Asked for by name, since the codec's id could give another encoder of the same format, with
    // other options and other output.
    codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
      error = std::string("FFmpeg's libavcodec has no ") + name + " encoder";
      return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) error = "out of memory";
    return context;
  }

  // Opens the encoder as set up and gives it a stream of its own in the file.
  AVStream* AddStream(AVCodecContext* context, const AVCodec* codec, std::string& error) {
    // Opening comes before the parameters are copied, because the encoder makes its global headers
    // as it opens and the stream needs them.
    const int opened = avcodec_open2(context, codec, nullptr);
    if (opened < 0) {
      error = std::string("cannot open the ") + codec->name + " encoder: " + Reason(opened);
      return nullptr;
    }
    AVStream* stream = avformat_new_stream(muxer_, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, context) < 0) {
      error = std::string("cannot add the ") + codec->name + " stream";
      return nullptr;
    }
    // A wish: avformat_write_header may choose another time base for the stream, which is why
    // Encode rescales each packet.
    stream->time_base = context->time_base;
    return stream;
  }

  bool OpenVideo(std::string& error) {
    const AVCodec* codec = nullptr;
    video_ = NewEncoder("libx264", codec, error);
    if (video_ == nullptr) return false;
    video_->width = format_.width;
    video_->height = format_.height;
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->time_base = AVRational{1, format_.frames_per_second};
    video_->framerate = AVRational{format_.frames_per_second, 1};
    video_->sample_aspect_ratio = AVRational{1, 1};
    video_->gop_size = 2 * format_.frames_per_second;  // a key frame every 2 s, to seek to
    video_->thread_count = 1;
    // MP4 keeps the encoder's headers once, in its index, and not in the stream; GLOBAL_HEADER
    // asks for them that way. Like the other settings it has to be made before the encoder is
    // opened.
    video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->colorspace = AVCOL_SPC_SMPTE170M;
    video_->color_primaries = AVCOL_PRI_SMPTE170M;
    video_->color_trc = AVCOL_TRC_SMPTE170M;
    // Each chroma sample is the mean of its 2x2 pixels (SWS_AREA below).
    video_->chroma_sample_location = AVCHROMA_LOC_CENTER;
    // Both are options of libx264 itself, so they are set on the private data.
    av_opt_set(video_->priv_data, "preset", kPreset, 0);
    av_opt_set(video_->priv_data, "crf", kRateFactor, 0);
    video_stream_ = AddStream(video_, codec, error);
    if (video_stream_ == nullptr) return false;
    video_stream_->avg_frame_rate = video_->framerate;

    // The one picture that is converted into and sent again and again; format and size have to be
    // set before its buffer is allocated.
    picture_->format = video_->pix_fmt;
    picture_->width = format_.width;
    picture_->height = format_.height;
    picture_->color_range = video_->color_range;
    picture_->colorspace = video_->colorspace;
    if (av_frame_get_buffer(picture_, 0) < 0) {
      error = "out of memory";
      return false;
    }
    // 0xAARRGGBB words in memory are RGB32 in FFmpeg's terms, on either byte order.
    scaler_ = sws_getContext(format_.width, format_.height, AV_PIX_FMT_RGB32, format_.width,
                             format_.height, AV_PIX_FMT_YUV420P,
                             SWS_AREA | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr,
                             nullptr);
    if (scaler_ == nullptr) {
      error = "cannot convert the frames to YUV";
      return false;
    }
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Full-range RGB in (1), limited-range YUV out (0), both with BT.601's coefficients, and
    // neutral brightness, contrast and saturation (1 << 16 is 1.0 in 16.16 fixed point). This must
    // agree with the colour tags set on video_ above, or players show wrong colours.
    sws_setColorspaceDetails(scaler_, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
    return true;
  }

  bool OpenAudio(std::string& error) {
    const AVCodec* codec = nullptr;
    audio_ = NewEncoder("aac", codec, error);
    if (audio_ == nullptr) return false;
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio_->sample_rate = format_.sample_rate_hz;
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->bit_rate = kAudioBitRate;
    audio_->time_base = AVRational{1, format_.sample_rate_hz};
    audio_->thread_count = 1;
    audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    audio_stream_ = AddStream(audio_, codec, error);
    if (audio_stream_ == nullptr) return false;
    // frame_size is known only once the encoder is open.
    pending_.reserve(static_cast<std::size_t>(audio_->frame_size));
    return true;
  }

  // Sends what is in pending_ as one block and empties it. Callers make sure that there is
  // something to send, as a frame of 0 samples gets no buffer.
  bool SendSound(std::string& error) {
    // Drops our hold on the last block, which the encoder may still be using, and clears the
    // fields, so they are all set again and a new buffer is allocated below.
    av_frame_unref(sound_);
    sound_->format = audio_->sample_fmt;
    sound_->sample_rate = audio_->sample_rate;
    sound_->nb_samples = static_cast<int>(pending_.size());
    if (av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout) < 0 ||
        av_frame_get_buffer(sound_, 0) < 0) {
      error = "out of memory";
      return false;
    }
    // The format is planar float and the sound is mono, so data[0] holds all the samples.
    std::copy(pending_.begin(), pending_.end(), reinterpret_cast<float*>(sound_->data[0]));
    // The block's time is the number of its first sample, in units of 1 / sample rate.
    sound_->pts = samples_;
    samples_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    return Encode(audio_, audio_stream_, sound_, error);
  }

  // Sends one frame (nullptr: the end) and muxes every packet that comes out.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
    // The encoder has room for this frame, because the call before took packets out until none was
    // left.
    int result = avcodec_send_frame(codec, frame);
    while (result >= 0) {
      result = avcodec_receive_packet(codec, packet_);
      // EAGAIN: it wants more input before the next packet. EOF: it was told the end and has given
      // everything. Both mean that this frame is done.
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) break;
      // From the encoder's time base to the one the muxer settled on: with 1/30 and 1/15360, frame
      // 3 becomes 1536.
      av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // Orders the packets of both streams by time, holding some back if need be. It takes over
      // the packet's data and leaves packet_ blank for the next round.
      result = av_interleaved_write_frame(muxer_, packet_);
    }
    // Reached with the negative result of whichever of the three calls failed.
    error = std::string("cannot encode the ") + (codec == video_ ? "picture" : "sound") + ": " +
            Reason(result);
    return false;
  }

  const VideoFormat format_;
  MemoryFile file_;
  AVFormatContext* muxer_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  // Frames and samples sent so far, which are also the times of the next ones.
  std::int64_t frames_ = 0;
  std::int64_t samples_ = 0;
  std::vector<float> pending_;
};

}  // namespace
}  // namespace dawn

// Each entry keeps C++'s exceptions (an allocation that fails) on this side.
struct DawnVideoEncoder {
  explicit DawnVideoEncoder(const dawn::VideoFormat& format) : encoder(format) {}
  dawn::FfmpegEncoder encoder;
  // The last call's message, or empty. A pointer got from Error holds until the next call that
  // goes through Run.
  std::string error;
  // Keeps the finished bytes alive for the pointer that Finish gives out.
  std::string file;
};

namespace {

// Runs one step with a cleared message and turns its result into the interface's 1 or 0. An
// exception must not cross into the program through the C functions, so a failed allocation
// becomes a message like any other.
template <typename Step>
int Run(DawnVideoEncoder* encoder, Step step) {
  try {
    encoder->error.clear();
    return step(encoder->error) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
}

DawnVideoEncoder* Open(int width, int height, int frames_per_second, int sample_rate_hz) {
  // FFmpeg's own messages would only repeat what the error says.
  av_log_set_level(AV_LOG_QUIET);
  auto* encoder = new (std::nothrow)
      DawnVideoEncoder({width, height, frames_per_second, sample_rate_hz});
  if (encoder != nullptr) {
    // The result is not needed: a message left in `error` tells the caller that opening failed,
    // and the encoder is returned so that it can be read and then closed.
    Run(encoder, [&](std::string& error) { return encoder->encoder.Open(error); });
  }
  return encoder;
}

const char* Error(const DawnVideoEncoder* encoder) { return encoder->error.c_str(); }

int AddFrame(DawnVideoEncoder* encoder, const std::uint32_t* pixels, std::size_t count) {
  return Run(encoder, [&](std::string& error) {
    return encoder->encoder.AddFrame(std::span(pixels, count), error);
  });
}

int RepeatFrame(DawnVideoEncoder* encoder) {
  return Run(encoder, [&](std::string& error) { return encoder->encoder.RepeatFrame(error); });
}

int AddSamples(DawnVideoEncoder* encoder, const std::int16_t* samples, std::size_t count) {
  return Run(encoder, [&](std::string& error) {
    return encoder->encoder.AddSamples(std::span(samples, count), error);
  });
}

int Finish(DawnVideoEncoder* encoder, const char** bytes, std::size_t* size) {
  return Run(encoder, [&](std::string& error) {
    std::optional<std::string> file = encoder->encoder.Finish(error);
    if (!file) return false;
    // Moved into the encoder before its address is taken, since the local string ends with this
    // step.
    encoder->file = std::move(*file);
    *bytes = encoder->file.data();
    *size = encoder->file.size();
    return true;
  });
}

void Close(DawnVideoEncoder* encoder) { delete encoder; }

constexpr DawnVideoModule kModule = {
    .abi = kDawnVideoModuleAbi,
    .open = Open,
    .error = Error,
    .add_frame = AddFrame,
    .repeat_frame = RepeatFrame,
    .add_samples = AddSamples,
    .finish = Finish,
    .close = Close,
};

}  // namespace

// dlsym looks for exactly this name, hence extern "C" and the default visibility. The table is
// static, so the pointer is good for as long as the module is loaded.
extern "C" __attribute__((visibility("default"))) const DawnVideoModule* dawn_video_module() {
  return &kModule;
}
