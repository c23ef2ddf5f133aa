// Every post to one service object's hidden window goes through its poster, in the order the
// posts are made: the channel's completions and idle notices, the event thread's events to
// fire, an output error's query. A post fails when the window thread's message queue is full
// (10,000 messages: an application that queues a long report without handling messages); it
// is kept, every later post waits behind it, and the poster's own thread posts them again,
// oldest first, until they go. So none is lost while the claim lasts, and none overtakes
// another because the thread that made it is busy (the send thread waiting for an answer).
// A post whose window no longer exists (its thread ended) is dropped at once: nothing would
// ever take it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Win.h"

class CLogContext;
class COPOSEvent;

class CWindowPoster {
 public:
  // `log` is read at each use: the owner may set its context after its members.
  explicit CWindowPoster(CLogContext* const& log);
  // Ends the thread; what still waits is dropped.
  ~CWindowPoster();
  CWindowPoster(const CWindowPoster&) = delete;
  CWindowPoster& operator=(const CWindowPoster&) = delete;

  // Posts at once while nothing waits; otherwise, or when the post fails, it waits behind
  // what waits. The message takes over the event it carries. Any thread.
  void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A post of this message waits to be posted.
  bool Holds(UINT message) const;
  // The claim ended (or the window goes): what still waits is dropped, with its lines. The
  // event a dropped post carries is deleted, an output error's waiter answered clear.
  void DropWaiting();

  // Completions of the newest claim, told apart by the claim stamp they carry (stamps grow
  // with each claim): counted before they are posted, until the window has handled or dropped
  // them. A newer stamp starts the count again, so a released claim's completion still on its
  // way never counts for the next claim. Any thread.
  void CountCompletion(WPARAM stamp);
  void CompletionDone(WPARAM stamp);
  bool CompletionsOwed(WPARAM stamp) const;

  // Test hook: the next `count` posts of `message` (0: of any) fail, as with a full queue.
  void FailPostsForTest(long count, UINT message = 0);
  // Test hook: runs on the thread that counts a completion, before it counts (null: none).
  void SetCountHookForTest(std::function<void()> hook);

  // The event a message to the window carries (an event to fire, an output error's query);
  // null for any other message.
  static COPOSEvent* CarriedEvent(UINT message, WPARAM wParam, LPARAM lParam);
  // A message whose event reaches no handler: the event is deleted, and an output error's
  // waiter answered clear, since nobody else would answer it.
  static void DropCarriedEvent(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct CPost {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD error;  // of the failed post that dropped it
  };
  enum class Outcome { kPosted, kFailed, kWindowGone };
  // Under the lock: one post, or a failure the test hook asks for.
  Outcome TryPostLocked(CPost& post);
  // Under the lock: what waits, oldest first, until one fails; true when nothing waits. Posts
  // whose window is gone are moved to `gone`, with their error.
  bool PostWaitingLocked(std::vector<CPost>* gone);
  // Under the lock: the thread that posts again runs; false when it can't start (each later
  // post then posts what waits before itself).
  bool StartThreadLocked();
  void Run();
  // Outside the lock: posts whose window is gone, dropped with their lines.
  void DropGone(const std::vector<CPost>& gone);
  // The event a dropped post carries is deleted (its line logged), a completion no longer
  // counted.
  void DropPost(const CPost& post, const char* function);
  void Log(DWORD category, const char* function, int line, const char* text,
           const std::string& detail) const;

  CLogContext* const& m_log;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<CPost> m_waiting;  // front oldest
  std::atomic<bool> m_anyWaiting{false};
  std::thread m_thread;
  bool m_end = false;
  long m_failPosts = 0;
  UINT m_failMessage = 0;
  // Completions counted: of the claim with the newest stamp.
  mutable std::mutex m_countLock;
  std::atomic<bool> m_countHooked{false};
  std::function<void()> m_countHook;  // under m_countLock
  WPARAM m_countStamp = 0;
  long m_completionsOwed = 0;
};
