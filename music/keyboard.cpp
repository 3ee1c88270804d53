/*
 * Waits for a key or a deadline, whichever comes first, with one epoll set over a timer, a counter
 * that PressKey raises, and the terminal. Terminal bytes are counted but not read, so they stay
 * for whoever reads the input. Without the epoll set or the timer descriptor, WaitForKeyUntil
 * sleeps to the deadline and reports no key.
 */
#include "music/keyboard.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

namespace dawn {

Keyboard::Keyboard(int input_fd) : input_fd_(input_fd) {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (epoll_fd_ < 0 || timer_fd_ < 0) return;
  epoll_event timer_event{};
  timer_event.events = EPOLLIN;
  timer_event.data.fd = timer_fd_;
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, timer_fd_, &timer_event) != 0) return;
  press_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (press_fd_ >= 0) {
    epoll_event press_event{};
    press_event.events = EPOLLIN;
    press_event.data.fd = press_fd_;
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, press_fd_, &press_event);
  }
  if (input_fd_ >= 0 && isatty(input_fd_)) {
    epoll_event input_event{};
    // Edge-triggered because the bytes are left unread: a level-triggered watch would report them
    // again at once and the wait would spin.
    input_event.events = EPOLLIN | EPOLLET;
    input_event.data.fd = input_fd_;
    watching_input_ = epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, input_fd_, &input_event) == 0;
  }
}

Keyboard::~Keyboard() {
  // input_fd_ is left open, as it was opened by the caller.
  if (press_fd_ >= 0) close(press_fd_);
  if (timer_fd_ >= 0) close(timer_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
}

int Keyboard::PendingBytes() const {
  int count = 0;
  if (ioctl(input_fd_, FIONREAD, &count) != 0) return -1;
  return count;
}

void Keyboard::StopWatchingInput() {
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, input_fd_, nullptr);
  watching_input_ = false;
}

bool Keyboard::SetTimer(TimePoint deadline) {
  // steady_clock is CLOCK_MONOTONIC, so its count is the timer's absolute time.
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(since_epoch / 1'000'000'000);
  spec.it_value.tv_nsec = static_cast<long>(since_epoch % 1'000'000'000);
  // An all-zero time would disarm the timer, and it would never end the wait; one nanosecond is
  // already past and fires at once.
  if (spec.it_value.tv_sec <= 0 && spec.it_value.tv_nsec <= 0) spec.it_value.tv_nsec = 1;
  return timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
}

void Keyboard::PressKey() {
  if (press_fd_ < 0) return;
  const std::uint64_t one = 1;
  while (write(press_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// One read takes the whole count and resets it to zero, so several presses end one wait, not
// several. The descriptor is non-blocking, so with no press pending this returns false at once.
bool Keyboard::TakePresses() {
  std::uint64_t count = 0;
  ssize_t got;
  while ((got = read(press_fd_, &count, sizeof count)) < 0 && errno == EINTR) {
  }
  return got == sizeof count && count > 0;
}

void Keyboard::SleepUntil(TimePoint deadline) { std::this_thread::sleep_until(deadline); }

bool Keyboard::WaitForKeyUntil(TimePoint deadline) {
  if (std::chrono::steady_clock::now() >= deadline) return false;
  if (epoll_fd_ < 0 || timer_fd_ < 0 || !SetTimer(deadline)) {
    SleepUntil(deadline);
    return false;
  }
  // Bytes typed ahead do not count as a key: with 3 already waiting, it takes a fourth to end the
  // wait.
  int baseline = watching_input_ ? PendingBytes() : 0;
  // As with the terminal, only a key pressed after the wait began counts.
  if (press_fd_ >= 0) TakePresses();
  while (true) {
    epoll_event events[3];
    const int ready = epoll_wait(epoll_fd_, events, 3, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      SleepUntil(deadline);
      return false;
    }
    bool timer_expired = false;
    for (int i = 0; i < ready; ++i) {
      if (events[i].data.fd == timer_fd_) {
        std::uint64_t expirations = 0;
        while (read(timer_fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        // Only noted here, so that a key in the same batch of events still counts.
        timer_expired = true;
        continue;
      }
      if (events[i].data.fd == press_fd_) {
        if (TakePresses()) return true;
        continue;
      }
      if (!watching_input_) continue;
      if (events[i].events & (EPOLLHUP | EPOLLERR)) {
        // A hang-up is not a key; the timer and PressKey can still end the wait.
        StopWatchingInput();
        continue;
      }
      const int pending = PendingBytes();
      if (pending < 0) {
        StopWatchingInput();
      } else if (pending > baseline) {
        return true;
      } else {
        baseline = pending;  // someone else read input; only growth is a key
      }
    }
    if (timer_expired || std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace dawn
