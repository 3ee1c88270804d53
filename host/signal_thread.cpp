/*
 * Turns blocked signals into handler calls on one ordinary thread, where taking locks is allowed,
 * unlike in an asynchronous signal handler. Block fills the set that Loop waits on, Join picks its
 * wake-up signal from and StopProcess consults, so it comes before Start.
 */
#include "host/signal_thread.h"

#include <time.h>
#include <unistd.h>

namespace dawn {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

bool StartsIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

}  // namespace

SignalThread::SignalThread() {
  sigemptyset(&handled_);
  sigemptyset(&saved_mask_);
}

void SignalThread::Block() {
  for (int signal : kHandledSignals) {
    // Left out of the set, a signal ignored at launch (SIGHUP under nohup, say) never reaches the
    // handler.
    if (!StartsIgnored(signal)) sigaddset(&handled_, signal);
  }
  pthread_sigmask(SIG_BLOCK, &handled_, &saved_mask_);
  blocked_ = true;
}

void SignalThread::Start(SignalHandler& handler) {
  thread_ = std::thread([this, &handler] { Loop(handler); });
}

void SignalThread::Join() {
  if (!thread_.joinable()) return;
  // Set before the wake-up signal is sent, so Loop returns instead of handing that signal to the
  // handler.
  stopping_ = true;
  for (int signal : kHandledSignals) {
    if (sigismember(&handled_, signal) == 1) {
      pthread_kill(thread_.native_handle(), signal);
      break;
    }
  }
  thread_.join();
}

void SignalThread::Unblock() {
  if (!blocked_) return;
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  blocked_ = false;
}

void SignalThread::Loop(SignalHandler& handler) {
  while (true) {
    int signal = 0;
    if (sigwait(&handled_, &signal) != 0) continue;
    if (stopping_) return;
    switch (signal) {
      case SIGWINCH:
        handler.OnResize();
        break;
      case SIGCONT:
        handler.OnContinue();
        break;
      case SIGTSTP:
        handler.OnStop();
        break;
      default:
        handler.OnTerminate(signal);
        break;
    }
  }
}

void SignalThread::StopProcess() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // While blocked, a raised SIGTSTP would only stay pending and the process would run on.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // default action: the whole process stops here
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  // The SIGCONT that resumed us is answered by the caller, once.
  sigset_t resumed;
  sigemptyset(&resumed);
  sigaddset(&resumed, SIGCONT);
  const timespec no_wait{};
  // The zero timeout only polls; a SIGCONT left pending would make Loop call OnContinue as well.
  if (sigismember(&handled_, SIGCONT) == 1) sigtimedwait(&resumed, nullptr, &no_wait);
}

void SignalThread::DieBy(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal);
  // Reached only if the signal did not kill: SIGINT (2) then exits with 130.
  _exit(128 + signal);
}

}  // namespace dawn
