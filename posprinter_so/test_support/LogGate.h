// A thread of the channel held at one of its log lines until the test lets it go, so that
// the moment a test needs (a line not taken yet while something else happens) is certain
// rather than likely however this machine schedules the threads. Link the recording log.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "FakeLog.h"

namespace sotest {

// The thread that writes a line with `heldAt`, past the first `skip` of them, waits there
// until Open() or, when `opensAt` is given, until any thread writes a line with that; `atOpen`
// runs on that thread first, as it writes it. Only one gate at a time: it is the log's hook.
class LogGate {
 public:
  explicit LogGate(std::wstring heldAt, std::wstring opensAt = {},
                   std::function<void()> atOpen = {}, int skip = 0)
      : state_(std::make_shared<State>()) {
    // Shared with the hook: the held thread may still be leaving it once the gate is gone.
    const std::shared_ptr<State> state = state_;
    fakelog::SetLineHook([state, heldAt, opensAt, atOpen, skip](const fakelog::Line& line) {
      std::unique_lock<std::mutex> hold(state->lock);
      if (state->open) return;
      if (!opensAt.empty() && line.text.find(opensAt) != std::wstring::npos) {
        if (atOpen) atOpen();
        state->byLine = true;
        state->OpenLocked();
        return;
      }
      if (line.text.find(heldAt) == std::wstring::npos || state->seen++ < skip) return;
      state->held = true;
      state->changed.notify_all();
      // Bounded only so that a gate nobody opens cannot hang the program; the test's premise
      // check (ByLine, or what it waits for next) then fails.
      if (!state->changed.wait_for(hold, std::chrono::minutes(2), [&] { return state->open; }))
        state->expired = true;
    });
  }
  ~LogGate() {
    Open();
    fakelog::SetLineHook(nullptr);
  }
  LogGate(const LogGate&) = delete;
  LogGate& operator=(const LogGate&) = delete;

  // The thread is held at its line (bounded wait).
  bool WaitHeld() {
    std::unique_lock<std::mutex> hold(state_->lock);
    return state_->changed.wait_for(hold, std::chrono::seconds(30), [&] { return state_->held; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->OpenLocked();
  }
  // Opened by its line, not by the test or the bound.
  bool ByLine() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->byLine;
  }
  // The held thread went on because nobody opened the gate in time.
  bool Expired() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->expired;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    int seen = 0;
    bool held = false, open = false, byLine = false, expired = false;
    void OpenLocked() {
      open = true;
      changed.notify_all();
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace sotest
