// The four worker threads of the device channel: send, immediate, receive and
// watch-response; writing, waiting for the printer's answers and completing output.
#include <cstring>
#include <memory>
#include <system_error>

#include "CommDevice.h"
#include "LogContext.h"

namespace {

const char* const kThreadNames[] = {"Send thread.", "Receive thread.", "Immediate thread.",
                                    "Execution response thread."};
constexpr DWORD kIdleWaitMs = 1000;
constexpr DWORD kPollMs = 10;
constexpr DWORD kAnswerPollMs = 1;  // status polls while the printer's answer is due

// Status reports after which a printer that held its lines may print and answer again:
// online, and the StatusUpdate codes cover closed (12) and journal, receipt and slip paper
// loaded (23, 26, 29).
bool MayPrintAgain(long code) {
  static const long kCodes[] = {OPOS_PS_ONLINE, 12, 23, 26, 29};
  for (long c : kCodes)
    if (c == code) return true;
  return false;
}

HANDLE NewManualResetEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

HANDLE CCommDevice::StopEvent(int index) const {
  const ScopedHandle* events[] = {&m_sendStopEvent, &m_receiveStopEvent, &m_immediateStopEvent,
                                  &m_watchResponseStopEvent};
  return events[index]->get();
}

BOOL CCommDevice::StartWorker(int index) {
  static const char kFn[] = "CCommDevice::StartThread";
  CWorker& worker = m_workers[index];
  if (worker.thread.joinable()) return 1;
  worker.stop.store(0);
  ResetEvent(StopEvent(index));
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, kThreadNames[index], "Begin thread.");
  try {
    if (index == m_failThreadStart) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    void (CCommDevice::*const bodies[])() = {&CCommDevice::DoSendThread, &CCommDevice::DoRecvThread,
                                              &CCommDevice::DoImmediateThread,
                                              &CCommDevice::DoWatchResponseThread};
    worker.thread = std::thread(bodies[index], this);
    return 1;
  } catch (...) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Failed to begin thread.", kThreadNames[index]);
    worker.stop.store(1);
    ResetEvent(StopEvent(index));
    return 0;
  }
}

BOOL CCommDevice::StopWorker(int index) {
  static const char kFn[] = "CCommDevice::StopThread";
  CWorker& worker = m_workers[index];
  if (!worker.thread.joinable()) return 1;
  worker.stop.store(1);
  SetEvent(StopEvent(index));
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, kThreadNames[index], "Wait for thread termination.");
  worker.thread.join();
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, kThreadNames[index], "Thread exited.");
  return 1;
}

BOOL CCommDevice::StartSendThread() { return StartWorker(kSend); }
BOOL CCommDevice::StartRecvThread() { return StartWorker(kRecv); }
BOOL CCommDevice::StartImmediateThread() { return StartWorker(kImmediate); }
BOOL CCommDevice::StartWatchResponseThread() { return StartWorker(kWatch); }
BOOL CCommDevice::StopSendThread() { return StopWorker(kSend); }
BOOL CCommDevice::StopRecvThread() { return StopWorker(kRecv); }
BOOL CCommDevice::StopImmediateThread() { return StopWorker(kImmediate); }
BOOL CCommDevice::StopWatchResponseThread() { return StopWorker(kWatch); }

bool CCommDevice::IsAnyThreadRunning() const {
  for (const CWorker& worker : m_workers)
    if (worker.thread.joinable()) return true;
  return false;
}

BOOL CCommDevice::CreateQueueEvents() {
  HANDLE* events[] = {&m_normalQueueEvent, &m_statusEvent, &m_immediateQueueEvent};
  for (int i = 0; i < 3; ++i) {
    if (!*events[i]) *events[i] = (i == m_failEventCreation) ? nullptr : NewManualResetEvent();
    if (!*events[i]) {
      CloseQueueEvents();
      return 0;
    }
  }
  return 1;
}

BOOL CCommDevice::StartAllThreads() {
  // A thread waiting on a missing event would spin: without all three none starts.
  if (!CreateQueueEvents()) return 0;
  TakeParkedOwedAnswers();
  if (StartSendThread() && StartRecvThread() && StartImmediateThread() &&
      StartWatchResponseThread())
    return 1;
  // Stopping a thread that never started does nothing and logs nothing.
  (void)StopAllThreads();
  return 0;
}

BOOL CCommDevice::StopAllThreads() {
  (void)StopSendThread();
  (void)StopRecvThread();
  (void)StopImmediateThread();
  (void)StopWatchResponseThread();
  // The claim ends: nothing posts any more, and what could not be posted is dropped.
  m_poster.DropWaiting();
  return 1;
}

void CCommDevice::CloseQueueEvents() {
  for (HANDLE* event : {&m_normalQueueEvent, &m_immediateQueueEvent, &m_statusEvent}) {
    if (*event) CloseHandle(*event);
    *event = nullptr;
  }
  // The claim has ended (its threads are gone): another object of the device may claim it
  // next, and no answer the printer owes this one may complete that claim's output.
  ParkOwedAnswers();
}

void CCommDevice::ShutDownOutput() {
  (void)StopAllThreads();
  if (m_module.valid()) ClearAllQueues();
  CloseQueueEvents();
}

long CCommDevice::WriteRequest(const COutputRequest* request, long* errorLevel,
                               std::string* errorText, long* resultCodeExtended,
                               const char* thread) {
  static const char kFn[] = "CCommDevice::WriteRequest";
  *errorLevel = 1;
  *resultCodeExtended = 0;
  const char* text = "";
  PrnWriteArgs args{0, request->data, request->length, errorLevel, &text, resultCodeExtended};
  long result = CallService(PRN_SERVICE_WRITE_PRINTER_DATA, &args);
  *errorText = text ? text : "";
  if (result < 0) {
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "lpotherMethod function failed.",
        Fmt("Return value = %ld", result));
    Log(LOG_INFO, kFn, __LINE__, TAG_EXIT, "lpotherMethod method end.", thread);
    result = OPOS_E_ILLEGAL;
  }
  return result;
}

// Mode 1: waits for the printer's answer to a synchronous request. The answer must carry
// the request's own id; a late answer to an earlier request that timed out is dropped.
long CCommDevice::WaitSyncAnswer(const COutputRequest* request, bool immediate,
                                 long* resultCodeExtended) {
  static const char kFn[] = "CCommDevice::WaitSyncAnswer";
  const int index = immediate ? kImmediate : kSend;
  const char* name = kThreadNames[index];
  HANDLE errorEvent = immediate ? m_immediateErrorEvent.get() : m_sendErrorEvent.get();
  HANDLE responseEvent = immediate ? m_immediateResponseEvent.get() : m_syncResponseEvent.get();
  HANDLE handles[] = {errorEvent, responseEvent, StopEvent(index)};
  const DWORD timeout = m_responseTimeout > 0 ? static_cast<DWORD>(m_responseTimeout) : 0;
  const DWORD start = GetTickCount();
  const CAnswerWait awaiting(this);
  // Unless its answer came, the answer stays owed for no caller.
  struct CAwaited {
    CCommDevice* channel;
    const COutputRequest* request;
    ~CAwaited() { channel->StopAwaiting(request); }
  } awaited{this, request};
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Wait for event notification.");
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    const DWORD wait = WaitForMultipleObjects(3, handles, FALSE, elapsed < timeout ? timeout - elapsed : 0);
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, immediate ? "notification..." : "notification.");
    if (wait == WAIT_TIMEOUT) {
      Log(immediate ? LOG_INFO : LOG_ERROR, kFn, __LINE__, TAG_INFO, name, "Wait notify time out.");
      // A PrintImmediate too: the printer never confirmed the line, so it is no success.
      return OPOS_E_TIMEOUT;
    }
    if (wait == WAIT_OBJECT_0) {
      long rc = 0, rce = 0, current = 0, currentEx = 0;
      TakeNotifiedResultCodes(&rc, &rce);
      GetResultCodes(&current, &currentEx);
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name,
          Fmt("Errorevent notified. lResultCode = %ld m_lResultCode = %ld lResultCode-%ld  "
              "lResultCodeEx-%ld", rc, current, rc, rce));
      // A notice whose error has gone again (left from output written before) says nothing
      // about this line: the wait goes on for its answer.
      if (current == 0) continue;
      if (rc == 0) {
        rc = current;
        rce = currentEx;
      }
      *resultCodeExtended = rce;
      return rc;
    }
    if (wait != WAIT_OBJECT_0 + 1) {
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "End notification!");
      return OPOS_SUCCESS;
    }
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Response code notified.");
    // Every answer that came is looked at; once none is left the wait above goes on, an
    // error notice included.
    for (long id; (id = immediate ? PopImmediateResponseId() : PopSyncResponseId()) != -1;) {
      if (id == kAnswerDropped) {
        Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, name, "The printer was reset before it answered.");
        return OPOS_E_TIMEOUT;
      }
      if (CheckResponseCode(id, request->responseId)) {
        Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Set responsecode received flag true.");
        return OPOS_SUCCESS;
      }
      Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "");
    }
  }
}

void CCommDevice::CompleteRequest(const COutputRequest* request, long result,
                                  long resultCodeExtended, std::atomic<long>* holding) {
  if (request->completionKind == OUTPUT_COMPLETE_BY_MESSAGE) {
    const bool posts = m_responseIdMode == 0 && request->window;
    if (posts) m_poster.CountCompletion(request->messageParam);
    if (holding) holding->store(0);
    if (posts) Post(request->window, request->message, request->messageParam, request->outputId);
    return;
  }
  if (holding) holding->store(0);
  if (!request->resultCell) return;
  std::unique_lock<std::mutex> hold;
  if (request->resultLock) hold = std::unique_lock<std::mutex>(*request->resultLock);
  if (request->extendedCell) *request->extendedCell = resultCodeExtended;
  *request->resultCell = result;
  // Under the caller's lock: once it sees the result it may close the event.
  if (request->doneEvent) SetEvent(request->doneEvent);
}

// An output error nobody hears of (the device is not enabled) counts as cleared: the failed
// entry, and that of the request whose write was refused, would otherwise hold back every
// later confirmation and the idle message for good. So does every output that waits for a
// resend (nobody answers its retry any more) or that nothing can answer.
void CCommDevice::DropFailedPrintWait() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  for (size_t i = m_printWait.size(); i-- > 0;) {
    CPrintWaitEntry* entry = m_printWait[i];
    const OutputFate fate = FateOf(entry);
    if (entry->failed || (entry->lost && !entry->answered) || fate == OutputFate::kHeld ||
        fate == OutputFate::kResend || fate == OutputFate::kUnanswerable)
      RemovePrintWait(entry);
  }
  (void)CompleteAnsweredPrintWait();
}

bool CCommDevice::WaitingRequestTarget(HWND* window, long* station) {
  const COutputRequest* request = m_heldRequest;
  std::lock_guard<std::mutex> prior(m_priorLock);
  std::lock_guard<std::mutex> normal(m_normalLock);
  if (!request && !m_priorQueue.empty()) request = m_priorQueue.front();
  if (!request && !m_normalQueue.empty()) request = m_normalQueue.front();
  // A synchronous caller hears of its own request's fate.
  if (!request || request->completionKind != OUTPUT_COMPLETE_BY_MESSAGE || !request->window)
    return false;
  *window = request->window;
  *station = request->list ? request->list->station : 0;
  return true;
}

// Raises an output error for the oldest written output and carries out the answer.
bool CCommDevice::RaiseOutputError(long errorLevel, const std::string& text, long resultCode,
                                   long resultCodeExtended, bool markFailed) {
  static const char kFn[] = "CCommDevice::DoSendThread";
  HWND window = GetOldestPrintWaitWindow();
  long station = GetOldestPrintWaitStation();
  // With nothing written, the output that waits for an id hears of it.
  if (!window && !WaitingRequestTarget(&window, &station)) return false;
  if (markFailed) MarkOldestPrintWaitFailed();
  if (!m_channelOwner || !m_channelOwner->IsEnabled()) {
    if (markFailed) DropFailedPrintWait();
    return true;
  }
  const long clears = m_clears.load();
  if (m_channelOwner->PostErrorAndWait(station, errorLevel, text, resultCode, resultCodeExtended,
                                       window)) {
    RetryPrintReprintQueue();
    return true;
  }
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, kThreadNames[kSend], "ClearPrinterData!!!");
  ClearUnlessClearedSince(clears);
  return true;
}

void CCommDevice::ClearUnlessClearedSince(long clears) {
  if (m_clears.load() == clears) ClearAllQueues();
}

// Response-id mode, while written output waits for the printer's answers or the next request
// waits for an answer owed with its id. Output the printer lost is raised as an error (a
// refused write's, or a time-out's once the printer stayed silent for the response timeout);
// the wait ends on an error notice, an answer, new output or a stop.
void CCommDevice::WaitForAnswers(bool idWaits) {
  static const char kFn[] = "CCommDevice::DoSendThread";
  const char* name = kThreadNames[kSend];
  if (const long lost = LostOutputCode()) {
    RaiseOutputError(OPOS_SEVERITY_RECOVERABLE,
                     lost == OPOS_E_NOHARDWARE ? "Off/Offline error" : "", lost, 0,
                     /*markFailed=*/true);
    return;
  }
  DWORD wait = kIdleWaitMs;
  bool awaited = false;
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    awaited = AnswerAwaitedForOutput();
  }
  const bool waitsForId = idWaits && !StopRequested(kSend);
  // A retry's probe waits while the printer refused the last one: its refusal, not the
  // silence of a printer that takes nothing, is what the application hears of.
  const bool probeWanted = m_probeWanted.load() && !StopRequested(kSend);
  const DWORD probeDue = probeWanted ? ProbeDueIn() : 0;
  if (probeWanted && probeDue == 0) return;  // written next, before any give-up
  if (probeDue > 0) {
    if (probeDue < wait) wait = probeDue;
  } else if (awaited || waitsForId) {
    // The tick first: one stored after it is never later than now.
    const DWORD tick = m_sendTick.load();
    const DWORD quiet = GetTickCount() - tick;
    const DWORD limit = static_cast<DWORD>(m_responseTimeout);
    const DWORD due = awaited ? 0 : ProbeDueIn();
    if (quiet < limit) {
      if (limit - quiet < wait) wait = limit - quiet;
    } else if (due > 0) {
      if (due < wait) wait = due;  // a printer that refused the last probe is not asked at once
    } else {
      // Answers may be waiting to be read while polls are far apart.
      if (PollOnceMore(tick)) return;
      if (awaited) {
        GiveUpOwedAnswers();
        return;
      }
      // The next request waits for an id the printer owes for no output. A slow printer (a
      // long logo) is never reset, nor are the lines it still holds: a probe's answer settles
      // every write before it.
      ProbeForIds();
      return;
    }
  }
  if (m_idWaitRequest) {
    // A synchronous request waiting for an id answers at its own time-out, not later.
    const DWORD waited = GetTickCount() - m_idWaitSince;
    const DWORD limit = static_cast<DWORD>(m_responseTimeout);
    const DWORD left = waited < limit ? limit - waited : 0;
    if (left < wait) wait = left;
  }
  HANDLE set[] = {m_sendErrorEvent.get(), m_syncResponseEvent.get(), m_sendStopEvent.get(),
                  m_printWaitChangedEvent.get(), m_normalQueueEvent};
  const DWORD signalled = WaitForMultipleObjects(5, set, FALSE, wait);
  if (signalled == WAIT_OBJECT_0) {
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Errorevent notified.");
    long rc = 0, rce = 0, level = 0;
    std::string text;
    TakeNotifiedResultCodes(&rc, &rce);
    TakeErrorNotice(&level, &text);
    if (rc != 0) RaiseOutputError(level, text, rc, rce, /*markFailed=*/false);
  } else if (signalled == WAIT_OBJECT_0 + 1) {
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Response code notified.");
  } else if (signalled == WAIT_OBJECT_0 + 2) {
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "End notification!");
  } else if (signalled == WAIT_OBJECT_0 + 4) {
    ResetEvent(m_normalQueueEvent);  // manual-reset: the queue is looked at next
  }
}

bool CCommDevice::SyncIdWaitExpired(const COutputRequest* head, const COutputRequest* before) {
  const long clears = m_clears.load();
  m_idWaitRequest = head;
  if (before != head || m_idWaitClears != clears) {
    m_idWaitClears = clears;
    m_idWaitSince = GetTickCount();
    return false;
  }
  if (GetTickCount() - m_idWaitSince < static_cast<DWORD>(m_responseTimeout)) return false;
  m_syncIdExpired = true;
  return true;
}

void CCommDevice::DropExpiredSyncRequest() {
  static const char kFn[] = "CCommDevice::DoSendThread";
  m_syncIdExpired = false;
  COutputRequest* request = nullptr;
  if (m_heldRequest == m_idWaitRequest) {
    std::swap(request, m_heldRequest);
  } else {
    // Still the one that waited: a clear since then took it, and what is at the head now
    // has not waited yet.
    std::lock_guard<std::mutex> prior(m_priorLock);
    std::lock_guard<std::mutex> normal(m_normalLock);
    std::deque<COutputRequest*>& q = m_priorQueue.empty() ? m_normalQueue : m_priorQueue;
    if (!q.empty() && q.front() == m_idWaitRequest && m_clears.load() == m_idWaitClears) {
      request = q.front();
      q.pop_front();
    }
  }
  m_idWaitRequest = nullptr;
  if (!request) return;
  Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, kThreadNames[kSend],
      "No response id free within the response timeout: not written");
  m_sendHolding.store(0);
  CompleteRequest(request, OPOS_E_TIMEOUT, 0);
  FreeRequestData(request);
  delete request;
}

PrnInputProperty* CCommDevice::NewInputRecord() {
  return m_channelOwner ? m_channelOwner->CreateInputProperty() : new PrnInputProperty{};
}

void CCommDevice::FreeInputRecord(PrnInputProperty* record) {
  if (m_channelOwner)
    m_channelOwner->FreePropertyRecord(record);
  else
    delete record;
}

void CCommDevice::ProbeForIds() {
  static const char kFn[] = "CCommDevice::DoSendThread";
  bool owed = false;
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    owed = ProbeOwed();
  }
  if (!owed) {
    if (!WriteProbe()) ResetForResponseIds();
    return;
  }
  Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, kThreadNames[kSend],
      "The probe was not answered within the response timeout");
  // Told once a response timeout: its retry writes a new probe, its clear drops the output.
  m_sendTick.store(GetTickCount());
  RaiseOutputError(OPOS_SEVERITY_RECOVERABLE, "", OPOS_E_TIMEOUT, 0, /*markFailed=*/false);
}

DWORD CCommDevice::ProbeDueIn() const {
  if (!m_probeRefused.load() || m_statusSinceProbe.load()) return 0;
  // A printer switched off is not written to in a loop: one probe a response timeout, or
  // at once when its status changes (it is switched on, its cover closed).
  const DWORD interval = static_cast<DWORD>(m_responseTimeout);
  const DWORD elapsed = GetTickCount() - m_probeTick.load();
  return elapsed >= interval ? 0 : interval - elapsed;
}

void CCommDevice::NoteStatusReport(long code) {
  m_statusSinceProbe.store(true);
  if (code == OPOS_PS_ONLINE) m_refusalReported.store(false);
  if (m_responseIdMode == 1 && MayPrintAgain(code)) {
    // A printer that comes back either still holds the answers owed, and answers a probe
    // after them, or lost them, and only a probe's answer shows it: asked now, not after a
    // response timeout of silence. A probe still owed stands: no power or offline report
    // since it was written (those demote it), so the printer holds it behind what it is to
    // settle. Written again per report, a bouncing cover switch made 20 probes a second.
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    if ((CopyOwed() || ParkedAnswerOwed()) && !ProbeOwed() && !m_probeUnderWay.load())
      m_probeWanted.store(true);
  }
  SetEvent(m_printWaitChangedEvent.get());  // a probe held back for a refusal may go now
}

void CCommDevice::WriteWantedProbe() {
  if (m_responseIdMode != 1 || !m_probeWanted.load() || StopRequested(kSend)) return;
  if (ProbeDueIn() > 0) return;  // the printer refused the last one
  if (!WriteProbe()) ResetForResponseIds();
}

long CCommDevice::WriteProbeWithId(long id, int thread, long* errorLevel, std::string* errorText,
                                   long* resultCodeExtended) {
  COutputRequest probe{};
  probe.responseId = id;
  // Made and rendered by the sub-module as every request's token is.
  PrnTokenList* list = OtherMethod1018(PRN_STATION_RECEIPT);
  PrnInputProperty* record = NewInputRecord();
  PrnStationState stationState{};
  long tokenId = id;
  if (list && record && SetResponseIdToken(&tokenId, &list) == OPOS_SUCCESS) {
    (void)BuildRequestData(record, &stationState, list,
                           thread == kImmediate ? OUTPUT_QUEUE_IMMEDIATE : OUTPUT_QUEUE_NORMAL);
    probe.data = ListBytes(list, &probe.length);
  }
  if (record) FreeInputRecord(record);
  if (list) (void)ReleaseSubSOData(list);
  if (!probe.data) return kNoProbeToken;
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    Owe({id, kNoOutput, nullptr, true, false, true});
  }
  const char* name = kThreadNames[thread];
  Log(LOG_INFO, "CCommDevice::WriteProbe", __LINE__, TAG_INFO, name,
      Fmt("Probe written with response id %ld: its answer settles every earlier write", id));
  const long result = WriteRequest(&probe, errorLevel, errorText, resultCodeExtended, name);
  delete[] probe.data;
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  OwedWriteReturned(id, result == 0);
  return result;
}

bool CCommDevice::WriteProbe() {
  static const char kFn[] = "CCommDevice::DoSendThread";
  const char* name = kThreadNames[kSend];
  struct CUnderWay {
    std::atomic<bool>& flag;
    ~CUnderWay() { flag.store(false); }
  } underWay{m_probeUnderWay};
  m_probeUnderWay.store(true);
  m_probeWanted.store(false);
  long id = -1;
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    if (ProbeOwed()) return true;  // one at a time: its answer settles as much as two
    id = ProbeResponseId();
  }
  if (id < 0) return false;
  m_probeTick.store(GetTickCount());
  m_statusSinceProbe.store(false);
  long errorLevel = 1, rce = 0;
  std::string errorText;
  const long result = WriteProbeWithId(id, kSend, &errorLevel, &errorText, &rce);
  if (result == kNoProbeToken) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, name, "No response id token for a probe");
    return false;
  }
  if (result != 0) {
    m_probeRefused.store(true);
    // Still wanted: it goes again a response timeout later, or at once on a status report.
    m_probeWanted.store(true);
    // The application hears of it as of any refused write, and retries or clears; once for
    // one loss, not for every probe the printer refuses until it is back.
    if (!m_refusalReported.exchange(true)) {
      // A refusal nobody heard of (the claim's first probe, nothing queued yet) is no loss
      // reported: the next one is.
      if (!RaiseOutputError(errorLevel, errorText, result, rce, /*markFailed=*/true))
        m_refusalReported.store(false);
    } else
      Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, name, "Probe refused again: its loss was reported");
    return true;
  }
  m_sendTick.store(GetTickCount());
  PollNow();
  return true;
}

bool CCommDevice::PollOnceMore(DWORD tick) {
  // Tells a reader of the trace why a give-up came a poll later than the time-out.
  Log(LOG_INFO, "CCommDevice::DoSendThread", __LINE__, TAG_INFO, kThreadNames[kSend],
      "Response timeout: the status is polled once more before the output is given up");
  ++m_answerWaits;
  ResetEvent(m_statusPolledEvent.get());
  SetEvent(m_pollNowEvent.get());
  // The first end may be of a poll begun before the request; the second is of a new one.
  HANDLE set[] = {m_statusPolledEvent.get(), m_sendStopEvent.get()};
  for (int polls = 0; polls < 2; ++polls) {
    const DWORD signalled = WaitForMultipleObjects(2, set, FALSE, kIdleWaitMs);
    if (signalled == WAIT_OBJECT_0 + 1) SetEvent(m_sendStopEvent.get());  // for the next wait
    if (signalled != WAIT_OBJECT_0) break;
  }
  --m_answerWaits;
  return m_sendTick.load() != tick;
}

void CCommDevice::DoSendThread() {
  static const char kFn[] = "CCommDevice::DoSendThread";
  const char* name = kThreadNames[kSend];
  const long mode = m_responseIdMode;
  for (HANDLE e : {m_sendErrorEvent.get(), m_syncResponseEvent.get(), m_sendStopEvent.get(),
                   m_normalQueueEvent, m_printWaitChangedEvent.get()})
    ResetEvent(e);
  HWND idleWindow = nullptr;
  WPARAM idleParam = 0;  // the idle notice carries what its output's completion carries
  bool tookAny = false;
  while (!StopRequested(kSend) || m_heldRequest || QueuedCount(2) || QueuedCount(1)) {
    while (WriteWantedProbe(), NextRequestWritable()) {
      if (m_syncIdExpired) {
        DropExpiredSyncRequest();
        continue;
      }
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Get data from queue.");
      COutputRequest* request = m_heldRequest;
      m_heldRequest = nullptr;
      if (!request) {
        // Set before the request leaves the queue: it counts as pending without a gap.
        m_sendHolding.store(1);
        request = GetSendQueue(OUTPUT_QUEUE_NORMAL);
      }
      if (!request) {
        m_sendHolding.store(0);
        continue;
      }
      tookAny = true;
      const bool async = request->completionKind == OUTPUT_COMPLETE_BY_MESSAGE;
      bool forNoOutput = false;
      if (mode == 1) {
        const WriteEntry entered = EnterWrite(request, async, m_takenClears);
        if (entered == WriteEntry::kNoId) {
          // Not writable after all: kept as it is, rendered and still pending, until an id
          // frees or a clear drops it.
          m_heldRequest = request;
          break;
        }
        if (entered == WriteEntry::kDone) {
          Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name,
              Fmt("OutputID %ld was answered before its resend: not written", request->outputId));
        }
        if (entered == WriteEntry::kCopyOwed) {
          Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name,
              Fmt("OutputID %ld: the printer still holds its earlier copy, the stop does not "
                  "write it again",
                  request->outputId));
        }
        if (entered == WriteEntry::kCleared || entered == WriteEntry::kDone ||
            entered == WriteEntry::kCopyOwed) {
          if (entered == WriteEntry::kCleared)
            Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Cleared before its write.");
          // Taken and dropped, it still ends in an idle notice once nothing is pending.
          if (request->window) {
            idleWindow = request->window;
            idleParam = request->messageParam;
          }
          std::deque<COutputRequest*> cleared{request};
          FreeCleared(cleared);
          m_sendHolding.store(0);
          continue;
        }
        forNoOutput = entered == WriteEntry::kWriteForNoOutput;
        if (async) Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Append send data to reprint queue.");
      }
      long errorLevel = 1, rce = 0, result = 0;
      std::string errorText;
      bool cleared = false;
      for (;;) {
        // Without response ids nothing else drops a request this thread holds: a clear since
        // it was taken drops it here, before each write, a retry's included.
        if (mode != 1 && m_takenClears != m_clears.load()) {
          Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Cleared before its write.");
          result = OPOS_E_FAILURE;  // a synchronous caller is told, as for a queued one
          cleared = async;
          break;
        }
        result = WriteRequest(request, &errorLevel, &errorText, &rce, name);
        if (mode != 1 && async && m_takenClears != m_clears.load()) {
          // Cleared while it was written: whatever the printer did with it is no error and
          // completes nothing.
          cleared = true;
          break;
        }
        if (mode == 1 && result == 0) m_sendTick.store(GetTickCount());
        if (forNoOutput) {
          // The stop's write: its answer stands for no output, and a refusal concerns nobody.
          NoteWriteReturned(request, result == 0);
          cleared = true;
          break;
        }
        if (mode == 1 && async && !MarkPrintWaitWritten(request, result == 0)) {
          // Cleared while it was written: whatever the printer did with it is no error, and
          // its answer, if one comes, stands for no output.
          cleared = true;
          break;
        }
        if (mode == 1 && !async) NoteWriteReturned(request, result == 0);
        if (mode == 1 && result == 0 && async) {
          // Its entry waits for the answer now, not this thread: the window that gets the
          // last completion finds nothing pending.
          m_sendHolding.store(0);
          PollNow();
        }
        if (mode == 1 && result == 0 && !async) result = WaitSyncAnswer(request, false, &rce);
        if (mode == 1 && m_cutPending.load()) {
          result = WaitForCut(result, &rce);
          m_cutPending.store(0);
        }
        if (result == 0 || !async) break;
        if (mode == 1) MarkOldestPrintWaitFailed();
        const bool enabled = m_channelOwner && m_channelOwner->IsEnabled();
        const long clears = m_clears.load();
        const bool retry =
            enabled && m_channelOwner->PostErrorAndWait(request->list ? request->list->station : 0,
                                                        errorLevel, errorText, result, rce,
                                                        request->window);
        if (!enabled) {
          if (mode == 1) DropFailedPrintWait();
          cleared = true;
          break;
        }
        if (retry && mode == 1) {
          RetryPrintReprintQueue();
          cleared = true;
          break;
        }
        // Retrying in mode 0 writes the request again; a stop request ends the retries.
        if (retry && !StopRequested(kSend)) continue;
        Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "ClearPrinterData!!!");
        ClearUnlessClearedSince(clears);
        cleared = true;
        break;
      }
      // A synchronous caller that has its answer, or the window that gets the last
      // completion, finds nothing pending: the flag goes before the answer or the completion
      // is posted, not after the request is freed. A completion counts as pending before the
      // flag goes, so the window that handles an earlier one meanwhile is not told idle.
      if (cleared)
        m_sendHolding.store(0);
      else
        CompleteRequest(request, result, rce, &m_sendHolding);
      if (request->window) {
        idleWindow = request->window;
        idleParam = request->messageParam;
      }
      FreeRequestData(request);
      delete request;
    }
    const bool held = m_heldRequest || QueuedCount(2) || QueuedCount(1);  // waits for an id
    // Ending: asynchronous output is written at once; a synchronous request still waits for
    // a free id (its caller takes its answer by id), and what waits once the printer has
    // answered nothing for the response timeout is dropped.
    if (mode == 1 && held && StopRequested(kSend)) {
      const DWORD tick = m_sendTick.load();
      if (GetTickCount() - tick >= static_cast<DWORD>(m_responseTimeout)) break;
    }
    if (mode == 1 && (held || HasPrintWait())) {
      WaitForAnswers(m_nextWaitsForId);
      continue;
    }
    if (idleWindow && !HasPendingOutput()) {
      Post(idleWindow, WhenIdleMessage(), idleParam, 0);
      idleWindow = nullptr;
    }
    HANDLE idleSet[] = {m_normalQueueEvent, m_sendStopEvent.get(), m_printWaitChangedEvent.get()};
    const DWORD wait = WaitForMultipleObjects(3, idleSet, FALSE, kIdleWaitMs);
    if (wait == WAIT_OBJECT_0) {
      ResetEvent(m_normalQueueEvent);
      ResetEvent(m_sendErrorEvent.get());
      ResetEvent(m_syncResponseEvent.get());
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Event notification!\n");
    } else if (wait == WAIT_OBJECT_0 + 1) {
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "End notification!");
    }
  }
  // What could not be written is dropped; answers owed stay owed for the next claim, whose
  // writes wait for them as any other.
  if (m_heldRequest) {
    std::deque<COutputRequest*> dropped{m_heldRequest};
    m_heldRequest = nullptr;
    FreeCleared(dropped);
    m_sendHolding.store(0);
  }
  if (tookAny || QueuedCount(2) || QueuedCount(1)) ClearAllQueues();
}

// Mode 1, a cut pending: while the status request reports something, the printer's current
// codes become the result, until they show an error or the response timeout has passed.
long CCommDevice::WaitForCut(long result, long* resultCodeExtended) {
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(m_responseTimeout);
  // Polled every millisecond meanwhile; each poll's end is looked at.
  const CAnswerWait awaiting(this);
  HANDLE set[] = {m_statusPolledEvent.get(), m_sendStopEvent.get()};
  while (result == 0 && m_statusRequest.load() == 1) {
    GetResultCodes(&result, resultCodeExtended);
    const DWORD elapsed = GetTickCount() - start;
    if (result != 0 || elapsed > limit) break;
    if (WaitForMultipleObjects(2, set, FALSE, limit - elapsed + 1) == WAIT_OBJECT_0 + 1) {
      SetEvent(m_sendStopEvent.get());  // left signalled for the send thread's own waits
      break;
    }
  }
  return result;
}

void CCommDevice::DoImmediateThread() {
  static const char kFn[] = "CCommDevice::DoImmediateThread";
  const char* name = kThreadNames[kImmediate];
  for (HANDLE e : {m_immediateErrorEvent.get(), m_immediateResponseEvent.get(),
                   m_immediateStopEvent.get(), m_immediateQueueEvent})
    ResetEvent(e);
  while (!StopRequested(kImmediate)) {
    while (QueuedCount(0)) {
      COutputRequest* request = GetSendQueue(OUTPUT_QUEUE_IMMEDIATE);
      if (!request) continue;
      long errorLevel = 1, rce = 0;
      std::string errorText;
      long result = m_responseIdMode == 1 ? WaitForImmediateId(request) : 0;
      if (result != 0) {
        // Never written: both ids still owed, or the printer refused the probe for them.
        CompleteRequest(request, result, rce);
        FreeRequestData(request);
        delete request;
        continue;
      }
      if (m_responseIdMode == 1) SetImmediateWaitFlag(true);
      result = WriteRequest(request, &errorLevel, &errorText, &rce, name);
      if (m_responseIdMode == 1) NoteWriteReturned(request, result == 0);
      if (m_responseIdMode == 1 && result == 0) result = WaitSyncAnswer(request, true, &rce);
      SetImmediateWaitFlag(false);
      CompleteRequest(request, result, rce);
      FreeRequestData(request);
      delete request;
    }
    HANDLE idleSet[] = {m_immediateQueueEvent, m_immediateStopEvent.get()};
    const DWORD wait = WaitForMultipleObjects(2, idleSet, FALSE, INFINITE);
    if (wait == WAIT_OBJECT_0) {
      ResetEvent(m_immediateQueueEvent);
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Event notification!\n");
    } else {
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "End notification!");
    }
  }
}

long CCommDevice::WaitForImmediateId(COutputRequest* request) {
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(m_responseTimeout);
  for (bool probed = false;; probed = true) {
    if (EnterWrite(request, /*async=*/false, m_clears.load()) == WriteEntry::kWrite) return 0;
    // Both ids are owed for callers gone (a time-out), perhaps for good (the printer lost
    // them with its power): no later immediate write can settle them, a probe can.
    if (!probed) {
      const long refused = WriteImmediateProbe();
      if (refused != 0) return refused;
    }
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= limit || StopRequested(kImmediate)) return OPOS_E_TIMEOUT;
    // Any answer may free one; looked at again at least every poll.
    HANDLE set[] = {m_immediateResponseEvent.get(), m_immediateStopEvent.get()};
    (void)WaitForMultipleObjects(2, set, FALSE, kPollMs);
  }
}

long CCommDevice::WriteImmediateProbe() {
  long id = 14;
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    // One at a time, unless the last went unanswered for the response timeout: it may be
    // as lost as what it was to settle.
    if (ProbeOwed(/*immediate=*/true)) {
      if (GetTickCount() - m_immediateProbeTick < static_cast<DWORD>(m_responseTimeout)) return 0;
      for (COwedAnswer& owed : m_owedAnswers)
        if (owed.responseId >= 14 && !owed.pending) owed.probe = false;
    }
    // As the send thread's probe picks its id when none is free (ProbeResponseId): the one
    // whose oldest write is newest. Not while a caller waits for one.
    size_t oldest[2] = {}, at = 0;
    bool seen[2] = {};
    for (const COwedAnswer& owed : m_owedAnswers) {
      ++at;
      if (owed.responseId < 14) continue;
      if (owed.awaited || owed.pending) return 0;
      const long range = owed.responseId - 14;
      if (!seen[range]) oldest[range] = at;
      seen[range] = true;
    }
    if (!seen[0] || !seen[1]) return 0;  // an id is free
    id = oldest[1] > oldest[0] ? 15 : 14;
    m_immediateProbeTick = GetTickCount();
  }
  long errorLevel = 1, rce = 0;
  std::string errorText;
  const long result = WriteProbeWithId(id, kImmediate, &errorLevel, &errorText, &rce);
  if (result == kNoProbeToken) return 0;
  if (result == 0) PollNow();
  return result;
}

void CCommDevice::DoRecvThread() {
  static const char kFn[] = "CCommDevice::DoRecvThread";
  const char* name = kThreadNames[kRecv];
  PrnInputProperty* record = NewInputRecord();
  PrnPropertySnapshot* snapshot =
      m_channelOwner ? m_channelOwner->BuildPropertySnapshot(record) : new PrnPropertySnapshot{};
  auto status = std::make_unique<PrnStatusRecord>();
  ResetEvent(m_statusEvent);
  ResetEvent(m_receiveStopEvent.get());
  const DWORD poll = m_statusPollInterval > 0 ? static_cast<DWORD>(m_statusPollInterval) : kPollMs;
  while (!StopRequested(kRecv)) {
    std::memset(status.get(), 0xFF, sizeof(*status));
    PrnProcStatusArgs args{status.get(), snapshot};
    m_statusRequest.store(CallService(PRN_SERVICE_PROC_CALLBACK_STATUS, &args) != 0 ? 1 : 0);
    if (m_channelOwner) m_channelOwner->ApplyStatusRecord(status.get());
    // Only a waiting output thread looks for it (the cut-pending wait).
    if (m_answerWaits.load() > 0) SetEvent(m_statusPolledEvent.get());
    if (m_responseIdMode == 1) {
      // Sleeps the poll interval, or a millisecond while an answer is awaited; wakes at
      // once for a stop or a request just written whose answer is awaited.
      HANDLE set[] = {m_receiveStopEvent.get(), m_pollNowEvent.get()};
      (void)WaitForMultipleObjects(2, set, FALSE, NextPollWait(poll));
      continue;
    }
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Wait for event notification.");
    HANDLE set[] = {m_statusEvent, m_receiveStopEvent.get()};
    const DWORD wait = WaitForMultipleObjects(2, set, FALSE, INFINITE);
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "notification.....");
    if (wait == WAIT_OBJECT_0) {
      ResetEvent(m_statusEvent);
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Event notification!\n");
    } else {
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "End notification!");
    }
  }
  if (m_channelOwner) {
    m_channelOwner->UpdateStatusProperties(record);
    m_channelOwner->FreePropertyRecord(record);
    m_channelOwner->FreePropertySnapshot(snapshot);
  } else {
    delete record;
    delete snapshot;
  }
}

void CCommDevice::DoWatchResponseThread() {
  static const char kFn[] = "CCommDevice::DoWatchResponseThread";
  const char* name = kThreadNames[kWatch];
  ResetEvent(m_asyncResponseEvent.get());
  ResetEvent(m_watchResponseStopEvent.get());
  HANDLE set[] = {m_asyncResponseEvent.get(), m_watchResponseStopEvent.get()};
  while (!StopRequested(kWatch)) {
    // Drained before every wait: an answer that came before this thread began had its event
    // reset above, and waiting first would leave its output unconfirmed for good.
    while (HasAsyncResponseId() && !StopRequested(kWatch)) {
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "IsResponseCodeAsyncExist");
      const long id = PopAsyncResponseId();
      if (CheckResponseCode(id, -1))
        (void)CompletePrintWait(id);
      else
        Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name,
            Fmt("No written output waits for answer %ld: ignored.", id));
    }
    const DWORD wait = WaitForMultipleObjects(2, set, FALSE, INFINITE);
    if (wait != WAIT_OBJECT_0) {
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "End notification!");
      continue;
    }
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, name, "Event notification!\n");
  }
}

CCommDevice::CAnswerWait::CAnswerWait(CCommDevice* channel) : m_channel(channel) {
  ++m_channel->m_answerWaits;
  m_channel->PollNow();
}

CCommDevice::CAnswerWait::~CAnswerWait() { --m_channel->m_answerWaits; }

void CCommDevice::PollNow() {
  m_answerTick.store(GetTickCount());
  SetEvent(m_pollNowEvent.get());
}

DWORD CCommDevice::NextPollWait(DWORD interval) {
  if (interval <= kAnswerPollMs) return interval;
  if (m_answerWaits.load() == 0 && OwedAnswerCount() == 0) return interval;
  // An answer is due right after a write or the last answer: polled at once then, and ever
  // further apart while none comes (a stopped printer answers nothing for long), half the
  // quiet time, up to the status poll interval.
  const DWORD tick = m_answerTick.load();
  const DWORD wait = (GetTickCount() - tick) / 2;
  return wait < kAnswerPollMs ? kAnswerPollMs : wait > interval ? interval : wait;
}

BOOL CCommDevice::CheckResponseCode(long responseId, long requestId) {
  static const char kFn[] = "CCommDevice::CheckResponseCode";
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "", Fmt("  ResponseCode is %ld", responseId));
  if (requestId == -1 && responseId >= 0 && responseId <= 11) {
    // The answer was matched as the receive thread read it (TakeAnswer): it counts as the
    // oldest entry's when that one is answered now, else that entry's id is the one awaited.
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    if (!m_printWait.empty() && m_printWait.front()->answered)
      requestId = responseId;
    else if (!m_printWait.empty())
      requestId = m_printWait.front()->copy.responseId;
  }
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "", Fmt("  RequestCode is %ld", requestId));
  return requestId == responseId ? 1 : 0;
}

BOOL CCommDevice::CompletePrintWait(long responseId) {
  static const char kFn[] = "CCommDevice::CompletePrintWait";
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
      Fmt("CCommDevice::CompletePrintWait  ResponseCode is %ld", responseId));
  BOOL done = 0;
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    done = CompleteAnsweredPrintWait() > 0;
  }
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "", done ? "  Remove OK" : "  Remove FAILURE");
  SetEvent(m_printWaitChangedEvent.get());  // the send thread posts the idle notice
  return done;
}
