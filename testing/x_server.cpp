/*
 * Runs a private X server and looks at what programs draw on a display. XvfbServer starts Xvfb and
 * learns its display name; XClient connects to a display, finds a window by title, copies its
 * pixels and can ask it to close; WritePng saves such a copy. Captures go through a shared-memory
 * image kept between calls and rebuilt when the window's size, visual or depth changes. Once
 * shared memory fails, shm_ stays false and later captures come through the socket.
 */
#include "testing/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace dawn::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Depth-first search for the first viewable window whose whole title matches. A match that is not
// viewable does not end it: its children are still searched while depth lasts. A window that
// disappears midway counts as not found.
std::optional<Window> FindIn(Display* display, Window window, const std::string& title, int depth) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    XWindowAttributes attributes{};
    if (match && XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      return window;
    }
  }
  if (depth == 0) return std::nullopt;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    found = FindIn(display, children[i], title, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// X errors (a window that went away meanwhile) are answers, not the end of the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

void PutBe32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  // The length counts only the data, while the checksum covers the type and the data.
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) {
  int fds[2];
  // Close-on-exec keeps the pipe out of other children; give_fds hands Xvfb the write end as
  // descriptor 3, where -displayfd makes it report the display number it picked.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  ChildOptions xvfb;
  xvfb.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  xvfb.search = PathSearch::kYes;
  xvfb.give_fds = {{fds[1], 3}};
  xvfb.in = Stream::Null();
  xvfb.out = Stream::Null();
  xvfb.err = Stream::Null();
  xvfb_ = ChildProcess::Start(xvfb);
  // With our copy closed, Xvfb holds the write end alone, so the pipe ends if it dies before
  // answering.
  close(fds[1]);
  if (!xvfb_) {
    close(fds[0]);
    return;
  }
  // Xvfb writes the number once it accepts clients.
  if (const auto number = ReadLine(fds[0], SteadyClock::now() + std::chrono::seconds(20))) {
    display_ = ":" + *number;
  }
  close(fds[0]);
}

XvfbServer::~XvfbServer() {
  if (xvfb_) xvfb_->Terminate(std::chrono::seconds(5));
}

// A window-sized image in a shared-memory segment the server writes into.
struct XClient::SharedImage {
  Display* display = nullptr;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  int width = 0;
  int height = 0;
  Visual* visual = nullptr;
  int depth = 0;

  // An image is present only after the segment was mapped, so a null one leaves nothing to undo.
  // The sync lets the server drop the segment before the mapping goes. XDestroyImage does not free
  // a shared image's data; shmdt releases it.
  ~SharedImage() {
    if (image == nullptr) return;
    XShmDetach(display, &segment);
    XSync(display, False);
    XDestroyImage(image);
    shmdt(segment.shmaddr);
  }
};

// The error handler holds for the whole process. A failed open leaves display_ null and shm_
// false; the methods below use the display unchecked, so they need an open one.
XClient::XClient(const std::string& display) {
  XSetErrorHandler(IgnoreXError);
  display_ = XOpenDisplay(display.c_str());
  shm_ = display_ != nullptr && XShmQueryExtension(AsDisplay(display_));
}

XClient::~XClient() {
  // The shared image's destructor still talks to the server, so it must run before the display
  // closes.
  shared_.reset();
  if (display_ != nullptr) XCloseDisplay(AsDisplay(display_));
}

std::optional<unsigned long> XClient::FindWindow(const std::string& title) {
  Display* display = AsDisplay(display_);
  XSync(display, False);
  // Depth 2 covers the root's children and grandchildren, so a window inside a window manager's
  // frame is found too.
  return FindIn(display, DefaultRootWindow(display), title, 2);
}

std::optional<unsigned long> XClient::WaitForWindow(const std::string& title,
                                                    std::chrono::milliseconds timeout) {
  const auto give_up = SteadyClock::now() + timeout;
  // Looks about every 20 ms. A timeout of zero returns nullopt without a single look.
  while (SteadyClock::now() < give_up) {
    if (auto window = FindWindow(title)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::optional<XImagePixels> XClient::Capture(unsigned long window) {
  XImagePixels image;
  if (!CaptureInto(window, image)) return std::nullopt;
  return image;
}

// Fills `out` only once an image is in hand, so a false return leaves it untouched. Reusing one
// `out` keeps its pixel storage from call to call.
bool XClient::CaptureInto(unsigned long window, XImagePixels& out) {
  Display* display = AsDisplay(display_);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  const int width = attributes.width;
  const int height = attributes.height;
  if (shm_ && (!shared_ || shared_->width != width || shared_->height != height ||
               shared_->visual != attributes.visual || shared_->depth != attributes.depth)) {
    shared_.reset();
    // On the heap before XShmCreateImage, because the image keeps the address of `segment`, which
    // therefore must not move.
    auto shared = std::make_unique<SharedImage>();
    shared->display = display;
    shared->image = XShmCreateImage(display, attributes.visual,
                                    static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                                    &shared->segment, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (shared->image != nullptr) {
      shared->segment.shmid =
          shmget(IPC_PRIVATE,
                 static_cast<std::size_t>(shared->image->bytes_per_line) *
                     static_cast<std::size_t>(height),
                 IPC_CREAT | 0600);
      void* address = shared->segment.shmid < 0 ? reinterpret_cast<void*>(-1)
                                                : shmat(shared->segment.shmid, nullptr, 0);
      // Marked for removal as soon as it is mapped, so the kernel frees it with the last detach
      // even if the test crashes. Linux still lets the server attach to it by id afterwards.
      if (shared->segment.shmid >= 0) shmctl(shared->segment.shmid, IPC_RMID, nullptr);
      if (address == reinterpret_cast<void*>(-1)) {
        XDestroyImage(shared->image);
        shared->image = nullptr;
      } else {
        shared->segment.shmaddr = shared->image->data = static_cast<char*>(address);
        shared->segment.readOnly = False;
        XShmAttach(display, &shared->segment);
        // An attach the server refuses arrives as an X error, which the handler swallows; it then
        // shows as a failing XShmGetImage below.
        XSync(display, False);
      }
    }
    if (shared->image == nullptr) {
      shm_ = false;  // no segment: each capture comes through the socket
    } else {
      shared->width = width;
      shared->height = height;
      shared->visual = attributes.visual;
      shared->depth = attributes.depth;
      shared_ = std::move(shared);
    }
  }
  XImage* image = nullptr;
  const bool in_shared =
      shared_ && XShmGetImage(display, window, shared_->image, 0, 0, AllPlanes) != 0;
  if (in_shared) {
    image = shared_->image;
  } else {
    image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // Both ways failed, so the window is taken to be the trouble: shared memory stays in use for
    // the next capture.
    if (image == nullptr) return false;
    if (shared_) {  // the window is there, but the server does not write the segment
      shared_.reset();
      shm_ = false;
    }
  }
  out.width = width;
  out.height = height;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
      image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF) {
    // Xvfb's 24-bit screen holds 0xRRGGBB words: taken a row at a time as they are.
    out.pixels.resize(count);
    for (int y = 0; y < height; ++y) {
      std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                  image->data + y * image->bytes_per_line, static_cast<std::size_t>(width) * 4);
    }
  } else {
    out.pixels.clear();
    out.pixels.reserve(count);
    // For other layouts the masks tell where each channel lies: with a red mask of 0xFF, pixel
    // 0x0000FF becomes 0xFFFF0000.
    const int red_shift = ShiftOf(image->red_mask);
    const int green_shift = ShiftOf(image->green_mask);
    const int blue_shift = ShiftOf(image->blue_mask);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const auto channel = [&](unsigned long mask, int shift) {
          return static_cast<std::uint32_t>((pixel & mask) >> shift) & 0xFF;
        };
        out.pixels.push_back(0xFF000000u | channel(image->red_mask, red_shift) << 16 |
                             channel(image->green_mask, green_shift) << 8 |
                             channel(image->blue_mask, blue_shift));
      }
    }
  }
  // The shared image belongs to shared_ and serves the next capture; one from XGetImage is ours to
  // free.
  if (!in_shared) XDestroyImage(image);
  return true;
}

// Asks rather than kills: the program that owns the window gets WM_DELETE_WINDOW and decides.
// Nothing waits for the outcome, and without the flush the event could sit in Xlib's buffer.
void XClient::RequestClose(unsigned long window) {
  Display* display = AsDisplay(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

bool WritePng(const std::string& path, const XImagePixels& image) {
  std::string raw;
  // Each row is one filter byte and 3 bytes a pixel: 720x400 takes 400 * 2161 = 864400 bytes.
  raw.reserve(static_cast<std::size_t>(image.height) *
              (static_cast<std::size_t>(image.width) * 3 + 1));
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = image.At(x, y);
      raw += static_cast<char>(pixel >> 16);
      raw += static_cast<char>(pixel >> 8);
      raw += static_cast<char>(pixel);
    }
  }
  std::string compressed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf compressed_size = static_cast<uLongf>(compressed.size());
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressed_size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                9) != Z_OK) {
    return false;
  }
  compressed.resize(compressed_size);
  std::string header;
  PutBe32(header, static_cast<std::uint32_t>(image.width));
  PutBe32(header, static_cast<std::uint32_t>(image.height));
  header +=
      std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", compressed);
  PngChunk(png, "IEND", "");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first so that the file is closed even after a short write, and its own result
  // catches a failed final flush. A false return may leave a partial file.
  return std::fclose(file) == 0 && written;
}

}  // namespace dawn::testing
