/*
 * Waits for a key press, a deadline or a wake in one epoll_wait, with a descriptor for each
 * source: a timerfd for the deadline, one eventfd for Wake, another for PressKey, and the terminal
 * itself. Terminal input is never read here; a key is noticed by growth in the number of pending
 * bytes, so the bytes stay for whoever reads the terminal. Other threads reach a wait only through
 * the two eventfds.
 */
#include "host/keyboard.h"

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
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  press_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // WaitForKeyUntil checks the same descriptors and falls back to plain sleeping.
  if (epoll_fd_ < 0 || timer_fd_ < 0 || wake_fd_ < 0 || press_fd_ < 0) return;
  for (const int fd : {timer_fd_, wake_fd_, press_fd_}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) return;
  }
  if (input_fd_ >= 0 && isatty(input_fd_)) {
    epoll_event input_event{};
    // Edge-triggered because the input is left unread: level-triggered, bytes already pending
    // would make epoll_wait return at once, over and over.
    input_event.events = EPOLLIN | EPOLLET;
    input_event.data.fd = input_fd_;
    watching_input_ = epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, input_fd_, &input_event) == 0;
  }
}

Keyboard::~Keyboard() {
  if (press_fd_ >= 0) close(press_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
  if (timer_fd_ >= 0) close(timer_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
}

int Keyboard::PendingBytes() const {
  // FIONREAD counts the waiting bytes without consuming them.
  int count = 0;
  if (ioctl(input_fd_, FIONREAD, &count) != 0) return -1;
  return count;
}

void Keyboard::StopWatchingInput() {
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, input_fd_, nullptr);
  watching_input_ = false;
}

// The eventfd keeps the wake until it is read, so one sent between two waits ends the next wait.
void Keyboard::Wake() {
  const std::uint64_t one = 1;
  if (wake_fd_ >= 0) {
    while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

void Keyboard::PressKey() {
  const std::uint64_t one = 1;
  if (press_fd_ >= 0) {
    while (write(press_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

bool Keyboard::TakePresses() {
  std::uint64_t count = 0;
  ssize_t got = 0;
  // Reading resets the counter to zero, so several presses before it count as one. With none
  // pending the non-blocking read fails and the result is false.
  while ((got = read(press_fd_, &count, sizeof count)) < 0 && errno == EINTR) {
  }
  return got == sizeof count && count > 0;
}

bool Keyboard::SetTimer(std::optional<TimePoint> deadline) {
  itimerspec spec{};
  if (!deadline) return timerfd_settime(timer_fd_, 0, &spec, nullptr) == 0;  // disarmed
  // steady_clock is CLOCK_MONOTONIC, so its count is the timer's absolute time.
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
  // 2'500'000'000 ns becomes 2 s and 500'000'000 ns.
  spec.it_value.tv_sec = static_cast<time_t>(since_epoch / 1'000'000'000);
  spec.it_value.tv_nsec = static_cast<long>(since_epoch % 1'000'000'000);
  // An all-zero it_value would disarm the timer, so a deadline at or before the clock's zero
  // becomes 1 ns, which expires at once.
  if (spec.it_value.tv_sec <= 0 && spec.it_value.tv_nsec <= 0) spec.it_value.tv_nsec = 1;
  return timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
}

void Keyboard::SleepUntil(TimePoint deadline) { std::this_thread::sleep_until(deadline); }

bool Keyboard::WaitForKeyUntil(std::optional<TimePoint> deadline) {
  if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
  if (epoll_fd_ < 0 || timer_fd_ < 0 || wake_fd_ < 0 || press_fd_ < 0 || !SetTimer(deadline)) {
    if (deadline) SleepUntil(*deadline);
    return false;
  }
  // Bytes typed before the wait form the baseline and do not count as a key.
  int baseline = watching_input_ ? PendingBytes() : 0;
  // As with the terminal, only a key pressed after the wait began counts.
  TakePresses();
  while (true) {
    epoll_event events[4];
    const int ready = epoll_wait(epoll_fd_, events, 4, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      if (deadline) SleepUntil(*deadline);
      return false;
    }
    bool timer_expired = false;
    for (int i = 0; i < ready; ++i) {
      if (events[i].data.fd == timer_fd_) {
        std::uint64_t expirations = 0;
        while (read(timer_fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        // Only noted here, so a key press in the same batch of events can still win over the
        // deadline.
        timer_expired = true;
        continue;
      }
      if (events[i].data.fd == wake_fd_) {
        std::uint64_t wakes = 0;
        while (read(wake_fd_, &wakes, sizeof wakes) < 0 && errno == EINTR) {
        }
        // The caller cannot tell a wake from a timeout and must check its own clock.
        return false;
      }
      if (events[i].data.fd == press_fd_) {
        if (TakePresses()) return true;
        continue;
      }
      if (!watching_input_) continue;
      if (events[i].events & (EPOLLHUP | EPOLLERR)) {
        // After a hangup or error the terminal gives no more keys; the wait goes on for the other
        // sources.
        StopWatchingInput();
        continue;
      }
      const int pending = PendingBytes();
      if (pending < 0) {
        StopWatchingInput();
      } else if (pending > baseline) {
        return true;
      } else {
        // With a baseline of 3, another reader taking 2 bytes leaves 1. Lowering the baseline to 1
        // lets the next key, making 2, count.
        baseline = pending;  // someone else read input; only growth is a key
      }
    }
    // The clock is checked as well as the timer, so a stream of other events cannot hold the wait
    // past its deadline.
    if (timer_expired || (deadline && std::chrono::steady_clock::now() >= *deadline)) return false;
  }
}

}  // namespace dawn
