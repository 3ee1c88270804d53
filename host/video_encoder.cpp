/*
 * Gives the program a VideoEncoder whose work is done by a module loaded at run time, or, when
 * DAWN_VIDEO_MODULE_DIR is not defined, functions that just report that there is no video. In the
 * first case VideoEncoder::Open goes through LoadVideoModule to Loaded, which runs Load once and
 * keeps its result, good or bad. The module's table of C functions then opens an encoder, and
 * ModuleEncoder turns each virtual call into a call through that table. Failures come back as one
 * line of text in `error`.
 */
#include "host/video_encoder.h"

#ifndef DAWN_VIDEO_MODULE_DIR

namespace dawn {

bool VideoEncodingBuilt() { return false; }

bool LoadVideoModule(std::string& error) {
  error = "this build has no video (it was built without FFmpeg's libraries)";
  return false;
}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const VideoFormat& /*format*/,
                                                 std::string& error) {
  // Called for its message alone; its result is false here in any case.
  LoadVideoModule(error);
  return nullptr;
}

}  // namespace dawn

#else

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "host/video_module.h"

namespace dawn {
namespace {

namespace fs = std::filesystem;

// Where the module is, from the program's own file alone: beside it in a
// build tree, else where the package puts it (DAWN_VIDEO_MODULE_DIR, relative
// to the program's folder). Never from the environment or the current folder,
// which would let whoever starts the program choose the code it runs.
std::optional<fs::path> ModulePath(std::string& error) {
  std::error_code failed;
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "cannot load the video encoder: the program's own file is not known "
            "(/proc/self/exe: " + failed.message() + ")";
    return std::nullopt;
  }
  const fs::path beside = program.parent_path() / DAWN_VIDEO_MODULE_FILE;
  // An error while looking counts as "not there" and leads on to the packaged place. That path is
  // not checked here: if it is missing too, dlopen says so, naming it.
  if (fs::exists(beside, failed)) return beside;
  return (program.parent_path() / DAWN_VIDEO_MODULE_DIR / DAWN_VIDEO_MODULE_FILE)
      .lexically_normal();
}

// dlerror's reason, without the file's name when it begins with it.
std::string LoadError(const std::string& file) {
  // dlerror hands out its message once and then forgets it, so this has to run straight after the
  // dl call that failed.
  const char* reason = dlerror();
  std::string text = reason != nullptr ? reason : "unknown error";
  // "/a/m.so: undefined symbol: f" becomes "undefined symbol: f", since the caller's text has
  // named the file already.
  if (text.starts_with(file + ": ")) text.erase(0, file.size() + 2);
  return text;
}

// Either `module` is set and `error` is empty, or `module` is null and `error` says why.
struct LoadedModule {
  const DawnVideoModule* module = nullptr;
  std::string error;
};

// Loaded once, and kept until the program ends: FFmpeg's libraries are not
// made to be unloaded.
LoadedModule Load() {
  std::string error;
  const std::optional<fs::path> path = ModulePath(error);
  if (!path) return {nullptr, error};
  const std::string file = *path;
  const std::string cannot = "cannot load the video encoder " + file + ": ";
  // RTLD_NOW resolves the functions at once, so a missing one fails here with a message and not in
  // the middle of a video. RTLD_LOCAL keeps the module's symbols out of the lookups of libraries
  // loaded later.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return {nullptr, cannot + LoadError(file)};
  auto entry = reinterpret_cast<DawnVideoModuleEntry>(dlsym(handle, kDawnVideoModuleEntry));
  if (entry == nullptr) {
    // The reason is fetched before dlclose, which may replace dlerror's message.
    std::string error = cannot + LoadError(file);
    dlclose(handle);
    return {nullptr, error};
  }
  const DawnVideoModule* module = entry();
  if (module == nullptr || module->abi != kDawnVideoModuleAbi) {
    // Copied to text before dlclose, because the table lies in the module's own memory.
    const std::string abi = module == nullptr ? "none" : std::to_string(module->abi);
    dlclose(handle);
    return {nullptr, cannot + "it is of interface " + abi + ", this program's is " +
                         std::to_string(kDawnVideoModuleAbi) + " (a module of another build)"};
  }
  return {module, ""};
}

// The static is set up on the first call, even if several threads make it together. A failure is
// kept as well: later calls repeat its message and do not try again.
const LoadedModule& Loaded() {
  static const LoadedModule loaded = Load();
  return loaded;
}

// Owns one encoder of the module and closes it on destruction. The table it refers to stays valid
// because a module that loaded well is not closed.
class ModuleEncoder final : public VideoEncoder {
 public:
  ModuleEncoder(const DawnVideoModule& module, DawnVideoEncoder& encoder)
      : module_(module), encoder_(encoder) {}
  ~ModuleEncoder() override { module_.close(&encoder_); }
  ModuleEncoder(const ModuleEncoder&) = delete;
  ModuleEncoder& operator=(const ModuleEncoder&) = delete;

  bool AddFrame(std::span<const std::uint32_t> pixels, std::string& error) override {
    return Done(module_.add_frame(&encoder_, pixels.data(), pixels.size()), error);
  }
  bool RepeatFrame(std::string& error) override {
    return Done(module_.repeat_frame(&encoder_), error);
  }
  bool AddSamples(std::span<const std::int16_t> samples, std::string& error) override {
    return Done(module_.add_samples(&encoder_, samples.data(), samples.size()), error);
  }
  std::optional<std::string> Finish(std::string& error) override {
    const char* bytes = nullptr;
    std::size_t size = 0;
    if (!Done(module_.finish(&encoder_, &bytes, &size), error)) return std::nullopt;
    // A copy, since the module's bytes last just until the encoder is closed.
    return std::string(bytes, size);
  }

 private:
  // Turns the module's 1 or 0 into a bool; `error` is left as it was on success.
  bool Done(int went_well, std::string& error) const {
    if (went_well == 0) error = module_.error(&encoder_);
    return went_well != 0;
  }

  const DawnVideoModule& module_;
  DawnVideoEncoder& encoder_;
};

}  // namespace

bool VideoEncodingBuilt() { return true; }

bool LoadVideoModule(std::string& error) {
  const LoadedModule& loaded = Loaded();
  if (loaded.module == nullptr) error = loaded.error;
  return loaded.module != nullptr;
}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const VideoFormat& format, std::string& error) {
  if (!LoadVideoModule(error)) return nullptr;
  const DawnVideoModule& module = *Loaded().module;
  DawnVideoEncoder* encoder =
      module.open(format.width, format.height, format.frames_per_second, format.sample_rate_hz);
  if (encoder == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  // An encoder that failed to open is still an object to be closed. Its message is copied into
  // `why` first, as closing frees the original.
  if (const std::string why = module.error(encoder); !why.empty()) {
    error = why;
    module.close(encoder);
    return nullptr;
  }
  return std::make_unique<ModuleEncoder>(module, *encoder);
}

}  // namespace dawn

#endif
