#include "WindowPoster.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "LogContext.h"
#include "OPOSEvent.h"
#include "WindowMessages.h"

namespace {
const char kSource[] = "POSPrinter";
constexpr auto kRepost = std::chrono::milliseconds(20);  // how soon a failed post is made again
}  // namespace

CWindowPoster::CWindowPoster(CLogContext* const& log) : m_log(log) {}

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

bool CWindowPoster::TryPostLocked(const CPost& post) {
  if (m_failPosts > 0 && (m_failMessage == 0 || m_failMessage == post.message)) {
    --m_failPosts;
    return false;
  }
  return PostMessageA(post.window, post.message, post.wParam, post.lParam) != FALSE;
}

bool CWindowPoster::PostWaitingLocked() {
  while (!m_waiting.empty()) {
    if (!TryPostLocked(m_waiting.front())) return false;
    m_waiting.pop_front();
  }
  m_anyWaiting.store(false);
  return true;
}

void CWindowPoster::StartThreadLocked() {
  if (m_thread.joinable() || m_end) return;
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Each later post tries again, and posts what waits before itself meanwhile.
  }
}

void CWindowPoster::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const CPost post{window, message, wParam, lParam};
  DWORD error = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_waiting.empty() && !m_thread.joinable()) (void)PostWaitingLocked();
    if (m_waiting.empty()) {
      if (TryPostLocked(post)) return;
      error = GetLastError();
    }
    // Behind one that failed: the window gets them in their order.
    const bool began = m_waiting.empty();
    m_waiting.push_back(post);
    m_anyWaiting.store(true);
    if (!began) return;
    StartThreadLocked();
  }
  m_wake.notify_one();
  Log(LOG_ERROR, "CWindowPoster::Post", __LINE__, "PostMessage failed: posted again later",
      Fmt("GetLastError = %lu", error));
}

bool CWindowPoster::PostWaiting() {
  if (!m_anyWaiting.load()) return true;
  std::lock_guard<std::mutex> hold(m_lock);
  return PostWaitingLocked();
}

bool CWindowPoster::Holds(UINT message) const {
  if (!m_anyWaiting.load()) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  return std::any_of(m_waiting.begin(), m_waiting.end(),
                     [message](const CPost& post) { return post.message == message; });
}

void CWindowPoster::Run() {
  std::unique_lock<std::mutex> hold(m_lock);
  while (!m_end) {
    if (PostWaitingLocked()) {
      m_wake.wait(hold, [this] { return m_end || !m_waiting.empty(); });
    } else {
      m_wake.wait_for(hold, kRepost, [this] { return m_end; });
    }
  }
}

void CWindowPoster::DropWaiting() {
  static const char kFn[] = "CWindowPoster::DropWaiting";
  std::deque<CPost> dropped;
  {
    std::lock_guard<std::mutex> hold(m_lock);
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
  for (const CPost& post : dropped) {
    const COPOSEvent* event = CarriedEvent(post.message, post.wParam, post.lParam);
    const long kind = event ? event->Kind() : 0;
    DropCarriedEvent(post.message, post.wParam, post.lParam);
    if (!kind) continue;
    try {
      Log(LOG_INFO, kFn, __LINE__, "Event dropped.", Fmt("%ld", kind));
    } catch (...) {
      // As above.
    }
  }
}

void CWindowPoster::FailPostsForTest(long count, UINT message) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_failPosts = count;
  m_failMessage = message;
}

COPOSEvent* CWindowPoster::CarriedEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == COFireEventNotifyMessage()) return reinterpret_cast<COPOSEvent*>(wParam);
  if (message == QueryRetryMessage()) return reinterpret_cast<COPOSEvent*>(lParam);
  return nullptr;
}

void CWindowPoster::DropCarriedEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  COPOSEvent* event = CarriedEvent(message, wParam, lParam);
  if (!event) return;
  if (event->Kind() == kEventError) {
    auto* error = static_cast<CErrorEvent*>(event);
    if (error->Waiter) error->Waiter->Answer(CErrorWaiter::kClear);
  }
  delete event;
}
