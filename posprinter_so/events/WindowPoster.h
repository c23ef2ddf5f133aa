// Every post to one service object's hidden window goes through its poster, in the order the
// posts are made: the channel's completions and idle notices, the event thread's events to
// fire, an output error's query. A post fails when the window thread's message queue is full
// (10,000 messages: an application that queues a long report without handling messages); it
// is kept, every later post waits behind it, and the poster's own thread posts them again,
// oldest first, until they go. So none is lost while the claim lasts, and none overtakes
// another because the thread that made it is busy (the send thread waiting for an answer).
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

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
  // Posts what waits, oldest first, until one fails again; true when nothing waits.
  bool PostWaiting();
  // A post of this message waits to be posted.
  bool Holds(UINT message) const;
  // The claim ended (or the window goes): what still waits is dropped, with its lines. The
  // event a dropped post carries is deleted, an output error's waiter answered clear.
  void DropWaiting();
  // Test hook: the next `count` posts of `message` (0: of any) fail, as with a full queue.
  void FailPostsForTest(long count, UINT message = 0);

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
  };
  // Under the lock: one post, or a failure the test hook asks for.
  bool TryPostLocked(const CPost& post);
  // Under the lock: what waits, oldest first, until one fails; true when nothing waits.
  bool PostWaitingLocked();
  // Under the lock: the thread that posts again runs (a thread that can't start leaves it to
  // the next post).
  void StartThreadLocked();
  void Run();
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
};
