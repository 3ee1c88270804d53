#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace dawn::testing {

// A private Xvfb, started on a display number it picks itself (free, as
// -displayfd reports it) and stopped by pid when this goes away.
class XvfbServer {
 public:
  // width x height at 24 bits; check started() afterwards.
  XvfbServer(int width, int height);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool started() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return xvfb_ ? xvfb_->pid() : -1; }

 private:
  std::optional<ChildProcess> xvfb_;
  std::string display_;
};

// The pixels of a window, row-major: 0xRRGGBB, the top byte as the server left it.
struct XImagePixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // 0xFFRRGGBB.
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] |
           0xFF000000u;
  }
};

// A client connection to an X server, for looking at and poking windows.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return display_ != nullptr; }
  // A top-level window with this title, if one is mapped.
  std::optional<unsigned long> FindWindow(const std::string& title);
  // Waits for one; nullopt on timeout.
  std::optional<unsigned long> WaitForWindow(const std::string& title,
                                             std::chrono::milliseconds timeout);
  std::optional<XImagePixels> Capture(unsigned long window);
  // The same into `image`, whose buffer it reuses: through shared memory where
  // the server offers it, for the cases that look at a window fifty times a
  // second for a whole show.
  bool CaptureInto(unsigned long window, XImagePixels& image);
  // Asks the window to close as a window manager's close button does
  // (WM_DELETE_WINDOW).
  void RequestClose(unsigned long window);

 private:
  struct SharedImage;
  void* display_ = nullptr;  // Display*, kept out of this header
  bool shm_ = false;         // the server offers MIT-SHM
  std::unique_ptr<SharedImage> shared_;
};

// Writes an RGB PNG.
bool WritePng(const std::string& path, const XImagePixels& image);

}  // namespace dawn::testing
