#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace dawn {

// What the terminal's signals ask of their owner, on the signal thread.
class SignalHandler {
 public:
  virtual ~SignalHandler() = default;
  virtual void OnResize() = 0;    // SIGWINCH
  virtual void OnContinue() = 0;  // SIGCONT after a stop that was not ours (SIGSTOP)
  virtual void OnStop() = 0;      // SIGTSTP
  // SIGINT, SIGTERM, SIGHUP, SIGQUIT.
  virtual void OnTerminate(int signal) = 0;
};

// The terminal's signals, taken on a thread of their own with sigwait.
class SignalThread {
 public:
  SignalThread();
  ~SignalThread() { Join(); }
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

  // Blocks SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT and SIGWINCH in
  // the calling thread; threads started later inherit the set, so this comes
  // before any other thread. Those ignored at this moment stay ignored.
  void Block();
  // Takes the blocked signals on a new thread until Join.
  void Start(SignalHandler& handler);
  void Join();
  // Gives the thread that called Block its signal mask back.
  void Unblock();

  // The signal thread, for OnStop: the whole process stops by SIGTSTP's
  // default action; returns once it has gone on, the SIGCONT that resumed it
  // taken here.
  void StopProcess();
  // Dies by `signal`'s default action.
  [[noreturn]] static void DieBy(int signal);

 private:
  void Loop(SignalHandler& handler);

  sigset_t handled_{};
  sigset_t saved_mask_{};
  bool blocked_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace dawn
