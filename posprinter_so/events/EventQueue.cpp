/*
 * Runs the service object's event queue and its thread. Queue appends an owned event under the
 * queue lock and signals the data event. The thread started by Start runs Run: while neither
 * freeze word is set and a target window exists, it hands each deliverable event to the poster,
 * with the event pointer as WPARAM and the current stamp as LPARAM. End sets the end flag and end
 * event under the thread lock, then joins outside it. Purge and RemoveOutputErrors take events out
 * under the queue lock, answering each error event's waiter before the event is deleted.
 */
#include "EventQueue.h"

#include <system_error>

#include "LogContext.h"
#include "WindowMessages.h"
#include "WindowPoster.h"

namespace {
const char kSource[] = "POSPrinter";

// Other kinds are never posted; they stay queued until Purge or RemoveOutputErrors removes them.
bool Deliverable(const COPOSEvent* event) {
  return event->Kind() >= kEventDirectIO && event->Kind() <= kEventStatusUpdate;
}

// Only error events carry a waiter, and a null waiter is skipped.
void AnswerIfError(COPOSEvent* event, long answer) {
  if (event->Kind() != kEventError) return;
  auto* error = static_cast<CErrorEvent*>(event);
  if (error->Waiter) error->Waiter->Answer(answer);
}
}  // namespace

// If either CreateEventA fails, the handle is invalid and Start refuses to run.
CEventQueue::CEventQueue(CEventFreeze freeze, CLogContext* const& log)
    : m_freeze(freeze),
      m_log(log),
      m_dataEvent(CreateEventA(nullptr, /*manualReset=*/TRUE, FALSE, nullptr)),
      m_endEvent(CreateEventA(nullptr, /*manualReset=*/FALSE, FALSE, nullptr)) {}

// The thread is joined before the queue is emptied, so no event is posted from a queue being torn
// down.
CEventQueue::~CEventQueue() {
  End();
  (void)Purge();
}

void CEventQueue::Log(DWORD category, const char* function, int line, const char* text,
                      const char* detail) const {
  if (m_log) m_log->Write(category, function, kSource, line, TAG_INFO, text, detail);
}

// Wakes a thread that went to sleep because the target was null, so held events go out.
void CEventQueue::SetTarget(HWND window) {
  m_target.store(window);
  Wake();
}

void CEventQueue::Queue(COPOSEvent* event) {
  if (!event) return;
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queue.push_back(event);
  }
  Log(LOG_TRACE, "CPOSPrinter::DoQueueEvent", __LINE__, "Add data to event queue and set event.");
  SetEvent(m_dataEvent.get());
}

void CEventQueue::Wake() { SetEvent(m_dataEvent.get()); }

bool CEventQueue::Start() {
  std::lock_guard<std::mutex> hold(m_threadLock);
  // Already running counts as success. m_end is cleared before the thread exists so that Run does
  // not return at once.
  if (m_thread.joinable()) return true;
  if (!m_dataEvent.valid() || !m_endEvent.valid() || !m_poster) return false;
  m_end = false;
  try {
    if (m_failNextStart) {
      m_failNextStart = false;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // A failed start leaves the queue looking ended, as before the call.
    m_end = true;
    return false;
  }
  return true;
}

void CEventQueue::End() {
  static const char kFn[] = "CPOSPrinter::EndEventThread";
  std::thread ending;
  {
    std::lock_guard<std::mutex> hold(m_threadLock);
    // The thread is moved out under the lock so a concurrent End finds nothing to join; the join
    // itself happens outside the lock because Run takes m_threadLock on every pass.
    if (!m_thread.joinable()) return;
    m_end = true;
    SetEvent(m_endEvent.get());
    ending = std::move(m_thread);
  }
  try {
    Log(LOG_INFO, kFn, __LINE__, "Wait for thread termination.");
  } catch (...) {
    // Out of memory for the line: a thread left joinable here would end the process.
    ending.join();
    throw;
  }
  ending.join();
  Log(LOG_INFO, kFn, __LINE__, "Thread exited.");
}

bool CEventQueue::IsRunning() const {
  std::lock_guard<std::mutex> hold(m_threadLock);
  return m_thread.joinable();
}

size_t CEventQueue::Purge() { return Purge(nullptr); }

size_t CEventQueue::Purge(const std::function<void(const COPOSEvent*)>& dropped) {
  std::deque<COPOSEvent*> taken;
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    // Swapping keeps the lock short; callbacks and deletes run without it.
    taken.swap(m_queue);
  }
  for (COPOSEvent* event : taken) {
    // A send path may still wait for this one: it must not wait for an answer that never comes.
    AnswerIfError(event, CErrorWaiter::kClear);
    if (dropped) {
      try {
        dropped(event);
      } catch (...) {
        // Only a log line is lost; the event still goes.
      }
    }
    delete event;
  }
  return taken.size();
}

size_t CEventQueue::Count() const {
  std::lock_guard<std::mutex> hold(m_queueLock);
  return m_queue.size();
}

void CEventQueue::AnswerQueuedErrors(long answer) {
  std::lock_guard<std::mutex> hold(m_queueLock);
  for (COPOSEvent* event : m_queue) AnswerIfError(event, answer);
}

bool CEventQueue::RemoveOutputErrors(long answer, bool alsoOthers) {
  std::deque<COPOSEvent*> removed;
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
      COPOSEvent* event = *it;
      const bool error = event->Kind() == kEventError;
      // Locus 1 is output. In the example queue [output complete, locus 1 error, locus 2 error,
      // status] with alsoOthers, only the locus 2 error stays and true is returned; a second call
      // returns false.
      const bool outputError = error && static_cast<CErrorEvent*>(event)->ErrorLocus == 1;
      if (outputError) {
        AnswerIfError(event, answer);
        found = true;
      }
      if (outputError || (alsoOthers && !error)) {
        removed.push_back(event);
        it = m_queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (COPOSEvent* event : removed) delete event;
  return found;
}

bool CEventQueue::EventDataPresent(size_t* index) const {
  for (size_t i = 0; i < m_queue.size(); ++i) {
    if (!Deliverable(m_queue[i])) continue;
    Log(LOG_TRACE, "CPOSPrinter::EventDataPresent", __LINE__, "Get data from queue.");
    *index = i;
    return true;
  }
  return false;
}

void CEventQueue::FireEventToCO(size_t index) {
  static const char kFn[] = "CPOSPrinter::DoFireEventToCO";
  // Ownership passes with the pointer to the window's handler.
  COPOSEvent* event = m_queue[index];
  m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(index));
  Log(LOG_TRACE, kFn, __LINE__, "REGISTER_WM_EVENTNOTIFY");
  // A post that fails (the window's queue is full) is kept and made again: the event is
  // fired once the application handles messages, after what was posted before it.
  m_poster->Post(m_target.load(), COFireEventNotifyMessage(), reinterpret_cast<WPARAM>(event),
                 m_stamp.load());
}

void CEventQueue::Run() {
  static const char kFn[] = "CPOSPrinter::DoEventThread";
  {
    std::lock_guard<std::mutex> hold(m_threadLock);
    // Stale signals from before the start are dropped; events already queued are still found,
    // because the queue is checked before any wait.
    ResetEvent(m_dataEvent.get());
    ResetEvent(m_endEvent.get());
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(m_threadLock);
      if (m_end) return;
    }
    // Taken in the header's lock order and held while posting, so a freeze set concurrently takes
    // effect before the next post.
    std::unique_lock<std::mutex> freeze(m_freeze.freezeLock);
    std::unique_lock<std::mutex> coFreeze(m_freeze.coFreezeLock);
    std::unique_lock<std::mutex> queue(m_queueLock);
    size_t index = 0;
    if (m_freeze.freezeEvents || m_freeze.coFreezeEvents || !m_target.load() ||
        !EventDataPresent(&index)) {
      queue.unlock();
      coFreeze.unlock();
      freeze.unlock();
      Log(LOG_TRACE, kFn, __LINE__, "Wait for event notification.");
      HANDLE waits[] = {m_dataEvent.get(), m_endEvent.get()};
      const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (woke == WAIT_OBJECT_0 + 1) {
        ResetEvent(m_endEvent.get());
        Log(LOG_TRACE, kFn, __LINE__, "End notification!");
      } else {
        // Reset before the queue is checked again, so a Queue that lands after the reset is either
        // seen by that check or signals afresh.
        ResetEvent(m_dataEvent.get());
        Log(LOG_TRACE, kFn, __LINE__, "Event notification!");
      }
      continue;
    }
    // Posts every deliverable event in one pass and stops when only undeliverable ones remain.
    while (!m_queue.empty()) {
      Log(LOG_TRACE, kFn, __LINE__,
          Fmt("get data from event queue. count = %u , queueindex = %u",
              static_cast<unsigned>(m_queue.size()), static_cast<unsigned>(index))
              .c_str());
      if (!EventDataPresent(&index)) break;
      Log(LOG_TRACE, kFn, __LINE__, "Fire event postmessage to CO.");
      FireEventToCO(index);
    }
  }
}
