/*
 * Funnels every post to a window through one ordered queue. Post calls PostMessageA at once while
 * nothing waits; a post that fails goes into m_waiting, and every later post lines up behind it. A
 * thread started on the first wait (Run) posts the queue again oldest first: it wakes when
 * something new waits, and every kRepost while the front post keeps failing. Posts whose window is
 * gone are handed outside m_lock to DropGone and DropPost, which delete the event a message
 * carries and settle the completion count. The completion count has its own lock, m_countLock, and
 * this file never holds it together with m_lock.
 */
#include "WindowPoster.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "LogContext.h"
#include "OPOSEvent.h"
#include "WindowMessages.h"

namespace {
// Source name given to every log line written by this poster.
const char kSource[] = "POSPrinter";
// Run's wait is cut short only by m_end, so a new post that arrives during a retry wait is tried
// on the next pass.
constexpr auto kRepost = std::chrono::milliseconds(20);  // how soon a failed post is made again
}  // namespace

// Only a reference to the owner's pointer is kept, so that pointer must outlive the poster.
CWindowPoster::CWindowPoster(CLogContext* const& log) : m_log(log) {}

// m_end is set under the lock so Run's wait predicates see it. The join comes before DropWaiting,
// so no retry can run while the queue is being dropped.
CWindowPoster::~CWindowPoster() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_end = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  DropWaiting();
}

void CWindowPoster::Log(DWORD category, const char* function, int line, const char* text,
                        const std::string& detail) const {
  if (m_log) m_log->Write(category, function, kSource, line, TAG_INFO, text, detail);
}

// The test hook comes first. m_failMessage 0 matches every message: FailPostsForTest(2, X) makes
// the next two posts of X fail as a full queue would, without calling PostMessageA, and other
// messages still post.
CWindowPoster::Outcome CWindowPoster::TryPostLocked(CPost& post) {
  if (m_failPosts > 0 && (m_failMessage == 0 || m_failMessage == post.message)) {
    --m_failPosts;
    return Outcome::kFailed;
  }
  if (PostMessageA(post.window, post.message, post.wParam, post.lParam)) return Outcome::kPosted;
  // The error is kept in the post so that DropGone can log it later.
  post.error = GetLastError();
  // A full queue fails with the window still there; a window gone with its thread never
  // takes the post.
  const bool gone = post.error == ERROR_INVALID_WINDOW_HANDLE || !IsWindow(post.window);
  // Puts the saved code back after IsWindow, so the caller reads the post's own error.
  SetLastError(post.error);
  return gone ? Outcome::kWindowGone : Outcome::kFailed;
}

// Stops at the first post that fails and leaves it at the front, so order is kept. Posts whose
// window is gone are copied out and removed.
bool CWindowPoster::PostWaitingLocked(std::vector<CPost>* gone) {
  while (!m_waiting.empty()) {
    const Outcome outcome = TryPostLocked(m_waiting.front());
    if (outcome == Outcome::kFailed) return false;
    if (outcome == Outcome::kWindowGone) gone->push_back(m_waiting.front());
    m_waiting.pop_front();
  }
  // Cleared only once the queue is empty, so Holds skips its lock only when nothing waits.
  m_anyWaiting.store(false);
  return true;
}

// Reports success without starting a thread when one exists or the destructor has set m_end.
// std::thread throws system_error when it can't start.
bool CWindowPoster::StartThreadLocked() {
  if (m_thread.joinable() || m_end) return true;
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CWindowPoster::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CPost post{window, message, wParam, lParam, 0};
  std::vector<CPost> gone;
  bool waits = false, started = true;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // With no thread to retry, the caller drains the queue itself before its own post so that
    // order holds.
    if (!m_waiting.empty() && !m_thread.joinable()) (void)PostWaitingLocked(&gone);
    Outcome outcome = Outcome::kFailed;
    // A direct try happens only on an empty queue. Otherwise outcome stays kFailed and the post
    // joins the back: with A waiting, Post(B) appends B without trying it.
    if (m_waiting.empty()) outcome = TryPostLocked(post);
    if (outcome == Outcome::kWindowGone) gone.push_back(post);
    if (outcome == Outcome::kFailed) {
      // Behind one that failed: the window gets them in their order.
      waits = m_waiting.empty();
      m_waiting.push_back(post);
      m_anyWaiting.store(true);
      if (waits) started = StartThreadLocked();
    }
  }
  if (waits) {
    m_wake.notify_one();
    Log(LOG_ERROR, "CWindowPoster::Post", __LINE__, "PostMessage failed: posted again later",
        Fmt("GetLastError = %lu", post.error));
  }
  if (!started) {
    Log(LOG_ERROR, "CWindowPoster::Post", __LINE__,
        "The thread that posts again could not start: the next post posts what waits", "");
  }
  // Called outside m_lock because dropping logs, deletes events and takes m_countLock.
  DropGone(gone);
}

bool CWindowPoster::Holds(UINT message) const {
  // Lock-free fast path for the common case where nothing waits.
  if (!m_anyWaiting.load()) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  return std::any_of(m_waiting.begin(), m_waiting.end(),
                     [message](const CPost& post) { return post.message == message; });
}

void CWindowPoster::Run() {
  std::unique_lock<std::mutex> hold(m_lock);
  while (!m_end) {
    std::vector<CPost> gone;
    // Runs with the lock held except around DropGone. After dropping, the loop retries at once
    // instead of waiting.
    const bool drained = PostWaitingLocked(&gone);
    if (!gone.empty()) {
      // While the lock is released, Post may add to the queue or post directly.
      hold.unlock();
      DropGone(gone);
      hold.lock();
      continue;
    }
    if (drained) {
      m_wake.wait(hold, [this] { return m_end || !m_waiting.empty(); });
    } else {
      m_wake.wait_for(hold, kRepost, [this] { return m_end; });
    }
  }
}

void CWindowPoster::DropGone(const std::vector<CPost>& gone) {
  // Lines carry Post's name even when Run drops them.
  static const char kFn[] = "CWindowPoster::Post";
  for (const CPost& post : gone) {
    try {
      Log(LOG_ERROR, kFn, __LINE__, "PostMessage failed: the window is gone, dropped",
          Fmt("GetLastError = %lu", post.error));
    } catch (...) {
      // Only the line is lost: the post is dropped all the same.
    }
    DropPost(post, kFn);
  }
}

void CWindowPoster::DropPost(const CPost& post, const char* function) {
  // A completion's wParam is its claim stamp, so dropping it settles the count as handling it
  // would.
  if (post.message == DataSendCompleteMessage()) CompletionDone(post.wParam);
  const COPOSEvent* event = CarriedEvent(post.message, post.wParam, post.lParam);
  // Kind is read before DropCarriedEvent deletes the event. Kind 0 means no event, so nothing is
  // logged.
  const long kind = event ? event->Kind() : 0;
  DropCarriedEvent(post.message, post.wParam, post.lParam);
  if (!kind) return;
  try {
    Log(LOG_INFO, function, __LINE__, "Event dropped.", Fmt("%ld", kind));
  } catch (...) {
    // As above.
  }
}

void CWindowPoster::DropWaiting() {
  static const char kFn[] = "CWindowPoster::DropWaiting";
  std::deque<CPost> dropped;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Swapped under the lock; logging and deleting happen after it is released.
    dropped.swap(m_waiting);
    m_anyWaiting.store(false);
  }
  if (dropped.empty()) return;
  try {
    Log(LOG_ERROR, kFn, __LINE__, "The claim ended: messages never posted are dropped",
        Fmt("%ld", static_cast<long>(dropped.size())));
  } catch (...) {
    // Only the line is lost: every post below still goes.
  }
  for (const CPost& post : dropped) DropPost(post, kFn);
}

void CWindowPoster::CountCompletion(WPARAM stamp) {
  // The hook is copied under the lock and run outside it.
  if (m_countHooked.load()) {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> hold(m_countLock);
      hook = m_countHook;
    }
    if (hook) hook();
  }
  std::lock_guard<std::mutex> hold(m_countLock);
  // Example: with stamp 5 and 2 owed, CountCompletion(6) sets stamp 6 with 1 owed, and a later
  // CountCompletion(5) is ignored.
  if (stamp < m_countStamp) return;  // a past claim's: the window drops it
  if (stamp != m_countStamp) {
    m_countStamp = stamp;
    m_completionsOwed = 0;
  }
  ++m_completionsOwed;
}

void CWindowPoster::CompletionDone(WPARAM stamp) {
  std::lock_guard<std::mutex> hold(m_countLock);
  // Counts down only for the current stamp and never below zero.
  if (stamp == m_countStamp && m_completionsOwed > 0) --m_completionsOwed;
}

bool CWindowPoster::CompletionsOwed(WPARAM stamp) const {
  std::lock_guard<std::mutex> hold(m_countLock);
  return stamp == m_countStamp && m_completionsOwed > 0;
}

void CWindowPoster::FailPostsForTest(long count, UINT message) {
  // Under m_lock because TryPostLocked reads these under it.
  std::lock_guard<std::mutex> hold(m_lock);
  m_failPosts = count;
  m_failMessage = message;
}

void CWindowPoster::SetCountHookForTest(std::function<void()> hook) {
  std::lock_guard<std::mutex> hold(m_countLock);
  // The flag lets CountCompletion skip m_countLock when no hook is set.
  m_countHooked.store(static_cast<bool>(hook));
  m_countHook = std::move(hook);
}

COPOSEvent* CWindowPoster::CarriedEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  // Fire-notify messages carry the event in wParam, query-retry messages in lParam.
  if (message == COFireEventNotifyMessage()) return reinterpret_cast<COPOSEvent*>(wParam);
  if (message == QueryRetryMessage()) return reinterpret_cast<COPOSEvent*>(lParam);
  return nullptr;
}

void CWindowPoster::DropCarriedEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  COPOSEvent* event = CarriedEvent(message, wParam, lParam);
  if (!event) return;
  if (event->Kind() == kEventError) {
    // This cast relies on Kind alone telling error events apart.
    auto* error = static_cast<CErrorEvent*>(event);
    if (error->Waiter) error->Waiter->Answer(CErrorWaiter::kClear);
  }
  delete event;
}
