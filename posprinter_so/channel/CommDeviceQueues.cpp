// The output queues of the device channel: requests in, rendered requests out, the
// print-wait list of written asynchronous requests, resend and clearing.
#include <cstring>
#include <iterator>

#include "CommDevice.h"
#include "LogContext.h"

namespace {

// Response ids go to the printer in DC2 q; each range cycles on its own.
long Cycle(std::mutex& lock, long& counter, long first, long last) {
  std::lock_guard<std::mutex> hold(lock);
  counter = (counter < first || counter >= last) ? first : counter + 1;
  return counter;
}

// The response-id range of a request: 0-11 asynchronous, 12-13 synchronous, 14-15 immediate.
struct IdRange {
  long first, last;
  bool Holds(long id) const { return id >= first && id <= last; }
};
IdRange RangeOf(long id) {
  if (id >= 14) return {14, 15};
  if (id >= 12) return {12, 13};
  return {0, 11};
}
IdRange RangeFor(const COutputRequest* request) {
  if (request->queue == OUTPUT_QUEUE_IMMEDIATE) return {14, 15};
  if (request->completionKind == OUTPUT_COMPLETE_BY_RESULT) return {12, 13};
  return {0, 11};
}
// The send thread writes ids 0-13 in one order, the immediate thread 14-15 in its own.
bool SameWriter(long a, long b) { return (a >= 14) == (b >= 14); }

// Rewrites the id of the request's DC2 q bytes (the last such token of its data).
bool PatchResponseId(COutputRequest* request, long id) {
  const auto old = static_cast<unsigned char>(0x80 | request->responseId);
  for (long at = request->length - 3; at >= 0 && request->data; --at) {
    unsigned char* token = request->data + at;
    if (token[0] != 0x12 || token[1] != 0x71 || token[2] != old) continue;
    token[2] = static_cast<unsigned char>(0x80 | id);
    return true;
  }
  return false;
}

unsigned char* CopyBytes(const unsigned char* data, long length) {
  if (!data || length <= 0) return nullptr;
  auto* copy = new unsigned char[length];
  std::memcpy(copy, data, length);
  return copy;
}

}  // namespace

long CCommDevice::NextAsyncResponseId() {
  return Cycle(m_line->lock, m_line->asyncIdCounter, 0, 11);
}
long CCommDevice::NextSyncResponseId() { return Cycle(m_line->lock, m_line->syncIdCounter, 12, 13); }
long CCommDevice::NextImmediateResponseId() {
  return Cycle(m_line->lock, m_line->immediateIdCounter, 14, 15);
}

long CCommDevice::NextOutputID(long queueSelector, long completionKind) {
  std::lock_guard<std::mutex> hold(m_outputIdLock);
  if (queueSelector != 0 && completionKind == OUTPUT_COMPLETE_BY_MESSAGE) {
    m_outputId = FollowingOutputID(m_outputId);
  }
  return m_outputId;
}

void CCommDevice::ResetOutputID() {
  std::lock_guard<std::mutex> hold(m_outputIdLock);
  m_outputId = 0;
}

long CCommDevice::Output(PrnInputProperty* record, PrnStationState* stationState,
                         PrnTokenList* list, long queueSelector, long completionKind,
                         const COutputCompletion& target) {
  static const char kFn[] = "CCommDevice::Output";
  auto* request = new COutputRequest{};
  request->inputProperty = record;
  request->stationState = stationState;
  if (m_responseIdMode == 1) {
    long id = queueSelector == 0                             ? NextImmediateResponseId()
              : completionKind == OUTPUT_COMPLETE_BY_RESULT ? NextSyncResponseId()
                                                             : NextAsyncResponseId();
    if (SetResponseIdToken(&id, &list) != OPOS_SUCCESS) {
      // Without its token the printer would never answer the output: nothing is queued.
      request->list = list;
      FreeRequestData(request);
      delete request;
      return kOutputRefused;
    }
    request->responseId = id;
  }
  request->list = list;
  request->completionKind = completionKind;
  if (completionKind == OUTPUT_COMPLETE_BY_MESSAGE) {
    request->window = target.window;
    request->message = target.message;
    request->messageParam = target.messageParam;
  } else {
    request->resultCell = target.resultCell;
    request->extendedCell = target.extendedCell;
    request->resultLock = target.resultLock;
    request->doneEvent = target.doneEvent;
  }
  const long outputId = NextOutputID(queueSelector, completionKind);
  request->outputId = outputId;
  if (queueSelector != 0) {
    std::lock_guard<std::mutex> hold(m_normalLock);
    request->queue = OUTPUT_QUEUE_NORMAL;
    m_normalQueue.push_back(request);
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "Output", "add data to normal queue and set event.");
    if (m_normalQueueEvent) SetEvent(m_normalQueueEvent);
  } else {
    std::lock_guard<std::mutex> hold(m_immediateLock);
    request->queue = OUTPUT_QUEUE_IMMEDIATE;
    m_immediateQueue.push_back(request);
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "Output", "add data to immediate queue and set event.");
    if (m_immediateQueueEvent) SetEvent(m_immediateQueueEvent);
  }
  return outputId;
}

COutputRequest* CCommDevice::GetSendQueue(long queue) {
  static const char kFn[] = "CCommDevice::GetSendQueue";
  COutputRequest* request = nullptr;
  auto take = [&](std::mutex& lock, std::deque<COutputRequest*>& q, const char* text) {
    std::lock_guard<std::mutex> hold(lock);
    if (q.empty()) return false;
    request = q.front();
    q.pop_front();
    // Under the queue's lock: a clear that missed this request counts from here on.
    if (queue == OUTPUT_QUEUE_NORMAL) m_takenClears = m_clears.load();
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "Send thread.", text);
    return true;
  };
  if (queue == OUTPUT_QUEUE_NORMAL) {
    if (!take(m_priorLock, m_priorQueue, "get data from prior send queue"))
      take(m_normalLock, m_normalQueue, "get data from normal send queue");
  } else if (queue == OUTPUT_QUEUE_IMMEDIATE) {
    take(m_immediateLock, m_immediateQueue, "get data from immediate queue");
  }
  if (!request || !request->list) return request;

  (void)BuildRequestData(request->inputProperty, request->stationState, request->list, queue);
  if (request->stationState) {
    delete request->stationState;
    request->stationState = nullptr;
    FreeInputRecord(request->inputProperty);
    request->inputProperty = nullptr;
  }
  request->data = ListBytes(request->list, &request->length);
  return request;
}

unsigned char* CCommDevice::ListBytes(const PrnTokenList* list, long* length) {
  *length = 0;
  const long total = list ? list->totalBytes : 0;
  if (total <= 0) return nullptr;
  auto* data = new unsigned char[total];
  long at = 0;
  for (const PrnTokenNode* n = PrnOldestToken(list); n; n = PrnNewerToken(n)) {
    const PrnCommandToken* token = n->token;
    if (!token || !token->data || token->length <= 0) continue;
    // The running total is the sub-module's; never copy past what was allocated.
    const long take = token->length < total - at ? token->length : total - at;
    std::memcpy(data + at, token->data, take);
    at += take;
  }
  *length = at;
  return data;
}

void CCommDevice::AppendPrintWait(const COutputRequest* request) {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  AppendPrintWaitLocked(request);
}

void CCommDevice::AppendPrintWaitLocked(const COutputRequest* request) {
  // A resent output keeps its place in the list: completions stay in OutputID order.
  CPrintWaitEntry* entry = request->list ? nullptr : FindPrintWait(request->outputId);
  if (entry) {
    delete[] entry->copy.data;
    entry->copy.responseId = request->responseId;
    entry->resending = 0;
    entry->written = 0;
  } else {
    entry = new CPrintWaitEntry{};
    entry->copy = *request;
    entry->copy.inputProperty = nullptr;
    entry->copy.stationState = nullptr;
    entry->copy.list = nullptr;
    entry->station = request->list ? request->list->station : 0;
    m_printWait.push_back(entry);
  }
  entry->copy.data = CopyBytes(request->data, request->length);
  entry->copy.length = request->length;
  // Owed before the write: the printer may answer before the write call returns.
  Owe({request->responseId, request->outputId, entry, true, false});
}

long CCommDevice::UsableResponseId(const COutputRequest* request) const {
  const IdRange range = RangeFor(request);
  bool owed[16] = {};
  bool standsForOutput = false;
  for (const COwedAnswer& a : m_owedAnswers) {
    if (!range.Holds(a.responseId)) continue;
    owed[a.responseId] = true;
    standsForOutput = standsForOutput || a.entry || a.awaited;
  }
  long free = 0;
  for (long id = range.first; id <= range.last; ++id) free += owed[id] ? 0 : 1;
  // The last free id only once nothing waits on an owed answer: the answer to its write,
  // or those before it, then end every wait, whatever the printer lost.
  if (free == 0 || (free == 1 && standsForOutput)) return -1;
  const long own = range.Holds(request->responseId) ? request->responseId : range.first;
  for (long id = own;; id = id == range.last ? range.first : id + 1)
    if (!owed[id]) return id;
}

CCommDevice::WriteEntry CCommDevice::EnterWrite(COutputRequest* request, bool async,
                                                long takenClears) {
  static const char kFn[] = "CCommDevice::EnterWrite";
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  if (takenClears != m_clears.load()) return WriteEntry::kCleared;
  // Stopping: nothing waits on these answers any more (the print-wait list goes with the
  // stop), so queued asynchronous output is written without waiting for a free id; the
  // printer still answers in write order.
  const bool stopping = async && StopRequested(kSend);
  if (async && !request->list) {
    // A resend: not written once its output was answered by an earlier copy.
    const CPrintWaitEntry* entry = FindPrintWait(request->outputId);
    if (!entry) return WriteEntry::kDone;
    const OutputFate fate = FateOf(entry);
    if (fate == OutputFate::kComplete || fate == OutputFate::kAnswered) return WriteEntry::kDone;
    // The printer holds the earlier copy and prints it when it can: written now, the line
    // would print twice, and no answer of this claim can stop that any more.
    if (fate == OutputFate::kHeld && stopping) return WriteEntry::kCopyOwed;
  }
  long id = UsableResponseId(request);
  if (id < 0 && stopping) {
    // From here on two owed answers may share an id, so no answer may complete an output any
    // more: the print-wait list goes with the stop anyway.
    for (COwedAnswer& owed : m_owedAnswers) {
      owed.entry = nullptr;
      owed.outputId = kNoOutput;
    }
    id = RangeFor(request).Holds(request->responseId) ? request->responseId : 0;
  }
  if (id < 0) return WriteEntry::kNoId;
  if (id != request->responseId) {
    if (!PatchResponseId(request, id)) return WriteEntry::kNoId;
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
        Fmt("  OutputID %ld goes with response id %ld: %ld is still owed", request->outputId,
            id, request->responseId));
    request->responseId = id;
  }
  if (stopping) {
    Owe({id, kNoOutput, nullptr, true, false});
    return WriteEntry::kWriteForNoOutput;
  }
  if (async) {
    AppendPrintWaitLocked(request);
    return WriteEntry::kWrite;
  }
  // An answer left in the list belongs to a write before this one.
  const bool immediate = request->queue == OUTPUT_QUEUE_IMMEDIATE;
  {
    std::lock_guard<std::mutex> ids(immediate ? m_immediateIdsLock : m_syncIdsLock);
    (immediate ? m_immediateIds : m_syncIds).clear();
  }
  Owe({id, kNoOutput, nullptr, true, true});
  return WriteEntry::kWrite;
}

void CCommDevice::Owe(COwedAnswer answer) {
  answer.write = ++m_writes;
  m_owedAnswers.push_back(answer);
}

void CCommDevice::NotePrinterReset() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  m_writesBeforeReset = m_writes;
}

void CCommDevice::OwedWriteReturned(long responseId, bool accepted) {
  if (accepted) {
    // The printer takes writes again: a refusal ahead is a new loss.
    m_probeRefused.store(false);
    m_refusalReported.store(false);
  }
  // Each thread has one write under way at a time, with ids of its own.
  for (auto it = m_owedAnswers.rbegin(); it != m_owedAnswers.rend(); ++it) {
    if (!it->pending || it->responseId != responseId) continue;
    it->pending = false;
    if (!accepted) m_owedAnswers.erase(std::next(it).base());
    return;
  }
}

void CCommDevice::NoteWriteReturned(const COutputRequest* request, bool accepted) {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  OwedWriteReturned(request->responseId, accepted);
}

void CCommDevice::StopAwaiting(const COutputRequest* request) {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  for (COwedAnswer& owed : m_owedAnswers)
    if (owed.awaited && owed.responseId == request->responseId) owed.awaited = false;
}

bool CCommDevice::MarkPrintWaitWritten(const COutputRequest* request, bool accepted) {
  static const char kFn[] = "CCommDevice::CompletePrintWait";
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  CPrintWaitEntry* entry = FindPrintWait(request->outputId);
  OwedWriteReturned(request->responseId, accepted);
  // Cleared meanwhile. (No earlier copy can complete it: a copy is written only once every
  // earlier one is settled.)
  if (!entry) return false;
  if (accepted) {
    entry->written = 1;
    (void)CompleteAnsweredPrintWait();
  } else if (entry->answered) {
    // Not this write's answer after all: the printer refused its bytes.
    entry->answered = 0;
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
        Fmt("  Answer for OutputID %ld dropped: its write was refused", entry->copy.outputId));
  }
  return true;
}

CPrintWaitEntry* CCommDevice::FindPrintWait(long outputId) const {
  for (CPrintWaitEntry* entry : m_printWait)
    if (entry->copy.outputId == outputId) return entry;
  return nullptr;
}

void CCommDevice::ForgetOwedAnswers(const CPrintWaitEntry* entry) {
  for (COwedAnswer& owed : m_owedAnswers) {
    if (owed.entry != entry && owed.outputId != entry->copy.outputId) continue;
    owed.entry = nullptr;
    owed.outputId = kNoOutput;
  }
}

void CCommDevice::RemovePrintWait(CPrintWaitEntry* entry) {
  ForgetOwedAnswers(entry);
  for (auto it = m_printWait.begin(); it != m_printWait.end(); ++it) {
    if (*it != entry) continue;
    m_printWait.erase(it);
    break;
  }
  delete[] entry->copy.data;
  delete entry;
}

void CCommDevice::MarkLost(CPrintWaitEntry* entry, long resultCode) {
  if (!entry->lost && !entry->answered && !entry->failed) entry->lost = resultCode;
}

void CCommDevice::TakeAnswer(long responseId) {
  static const char kFn[] = "CCommDevice::CompletePrintWait";
  const IdRange range = RangeOf(responseId);
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    auto match = m_owedAnswers.begin();
    while (match != m_owedAnswers.end() && match->responseId != responseId) ++match;
    if (match == m_owedAnswers.end()) {
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
          Fmt("  No write owes answer %ld: it stands for nothing", responseId));
    } else {
      const COwedAnswer taken = *match;
      // The printer answers in the order it took the writes: an older write of the same
      // thread still unanswered was lost, and an output that waited on it with it.
      bool past = false;
      std::deque<COwedAnswer> kept;
      for (auto it = m_owedAnswers.begin(); it != m_owedAnswers.end(); ++it) {
        if (it == match) continue;
        // A write an earlier claim made was taken before any write of this claim.
        if (it < match && (SameWriter(it->responseId, responseId) || (it->parked && !taken.parked))) {
          Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
              it->outputId == kNoOutput
                  ? Fmt("  No answer came for response id %ld", it->responseId)
                  : Fmt("  No answer came for a copy of OutputID %ld", it->outputId));
          past = past || it->entry;
          continue;
        }
        kept.push_back(*it);
      }
      m_owedAnswers.swap(kept);
      if (taken.parked) AskAgainIfProbeShares(responseId);
      CPrintWaitEntry* entry = taken.entry;
      if (entry) {
        // Any copy's answer completes the output, once; the others then stand for none.
        entry->answered = 1;
        if (!taken.pending) entry->written = 1;
        if (!entry->written)
          Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
              Fmt("  Answer for OutputID %ld came before its write returned",
                  entry->copy.outputId));
      } else if (range.first == 0) {
        Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
            Fmt("  Answer %ld stands for no output", responseId));
      }
      // An output is lost only once none of its copies can be answered any more.
      if (past) MarkUnanswerableLost();
    }
    // Filed under the lock: a synchronous write entered after this drops it from its list.
    if (range.first == 14) {
      std::lock_guard<std::mutex> ids(m_immediateIdsLock);
      m_immediateIds.push_back(responseId);
    } else if (range.first == 12) {
      std::lock_guard<std::mutex> ids(m_syncIdsLock);
      m_syncIds.push_back(responseId);
    } else {
      std::lock_guard<std::mutex> ids(m_asyncIdsLock);
      m_asyncIds.push_back(responseId);
    }
  }
  SetEvent(range.first == 14   ? m_immediateResponseEvent.get()
           : range.first == 12 ? m_syncResponseEvent.get()
                               : m_asyncResponseEvent.get());
  SetEvent(m_printWaitChangedEvent.get());  // an id may be free again
}

CCommDevice::OutputFate CCommDevice::FateOf(const CPrintWaitEntry* entry) const {
  bool owed = false, underWay = false;
  for (const COwedAnswer& a : m_owedAnswers) {
    if (a.entry != entry) continue;
    owed = true;
    underWay = underWay || a.pending;
  }
  // Any copy's answer completes the output, once; nothing is written after its completion.
  if (entry->answered)
    return entry->written && !entry->failed && !underWay ? OutputFate::kComplete
                                                         : OutputFate::kAnswered;
  if (owed) return entry->resending ? OutputFate::kHeld : OutputFate::kOwed;
  return entry->resending ? OutputFate::kResend : OutputFate::kUnanswerable;
}

bool CCommDevice::AnswerAwaitedForOutput() const {
  for (const CPrintWaitEntry* entry : m_printWait) {
    const OutputFate fate = FateOf(entry);
    if ((fate == OutputFate::kOwed || fate == OutputFate::kHeld) && !entry->failed && !entry->lost)
      return true;
  }
  return false;
}

bool CCommDevice::ProbeOwed(bool immediate) const {
  for (const COwedAnswer& owed : m_owedAnswers)
    if (owed.probe && (owed.responseId >= 14) == immediate) return true;
  return false;
}

bool CCommDevice::CopyOwed() const {
  for (const CPrintWaitEntry* entry : m_printWait) {
    const OutputFate fate = FateOf(entry);
    if (fate == OutputFate::kOwed || fate == OutputFate::kHeld) return true;
  }
  return false;
}

bool CCommDevice::ParkedAnswerOwed() const {
  for (const COwedAnswer& owed : m_owedAnswers)
    if (owed.parked) return true;
  return false;
}

long CCommDevice::ProbeResponseId() const {
  bool owed[16] = {}, forOutput[16] = {};
  size_t oldest[16] = {};  // where the oldest write owing each id stands
  for (size_t at = 0; at < m_owedAnswers.size(); ++at) {
    const COwedAnswer& a = m_owedAnswers[at];
    if (!owed[a.responseId]) oldest[a.responseId] = at;
    owed[a.responseId] = true;
    forOutput[a.responseId] = forOutput[a.responseId] || a.entry || a.awaited || a.pending;
  }
  // The synchronous ids first: they are idle while asynchronous output is pending.
  for (long at = 0; at < 14; ++at) {
    const long id = (at + 12) % 14;
    if (!owed[id]) return id;
  }
  // None free: an id owed only for no output, the one whose oldest write is newest. The answer
  // is matched to that oldest write, so whether it is that write's or the probe's, it settles
  // only writes the printer is done with, and as many as one answer can, and completes
  // nothing.
  long best = -1;
  for (long id = 0; id < 14; ++id)
    if (!forOutput[id] && (best < 0 || oldest[id] > oldest[best])) best = id;
  return best;
}

void CCommDevice::AskAgainIfProbeShares(long responseId) {
  // The answer may have been the probe's, the earlier write lost with the printer's power
  // while no claim heard of it: the probe no longer keeps the next one from being written.
  for (COwedAnswer& owed : m_owedAnswers) {
    if (!owed.probe || owed.pending || owed.responseId != responseId) continue;
    owed.probe = false;
    if (responseId < 14) m_probeWanted.store(true);
  }
}

void CCommDevice::DemoteOwedProbes() {
  for (COwedAnswer& owed : m_owedAnswers)
    if (owed.probe && !owed.pending) owed.probe = false;
}

void CCommDevice::MarkUnanswerableLost() {
  static const char kFn[] = "CCommDevice::CompletePrintWait";
  for (CPrintWaitEntry* entry : m_printWait) {
    // One never written was refused: its write's own error reports it.
    if (!entry->written || entry->failed || entry->lost ||
        FateOf(entry) != OutputFate::kUnanswerable)
      continue;
    MarkLost(entry, OPOS_E_NOHARDWARE);
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
        Fmt("  No copy of OutputID %ld can be answered any more", entry->copy.outputId));
  }
}

bool CCommDevice::NextRequestWritable() {
  m_nextWaitsForId = false;
  // Kept only while the same synchronous request still waits for an id.
  const COutputRequest* idWaiting = m_idWaitRequest;
  m_idWaitRequest = nullptr;
  COutputRequest next{};
  const COutputRequest* head = m_heldRequest;
  if (m_heldRequest) {
    if (m_responseIdMode != 1 || m_takenClears != m_clears.load()) return true;
    next = *m_heldRequest;
  } else {
    std::lock_guard<std::mutex> prior(m_priorLock);
    std::lock_guard<std::mutex> normal(m_normalLock);
    const std::deque<COutputRequest*>& q = m_priorQueue.empty() ? m_normalQueue : m_priorQueue;
    if (q.empty()) return false;
    if (m_responseIdMode != 1) return true;
    head = q.front();
    next = *head;
  }
  const bool async = next.completionKind == OUTPUT_COMPLETE_BY_MESSAGE;
  if (async && StopRequested(kSend)) return true;  // written without waiting for an id
  // Output the printer lost is reported first: the answer to it decides what goes next.
  if (LostOutputCode()) return false;
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  if (async && !next.list) {
    const CPrintWaitEntry* entry = FindPrintWait(next.outputId);
    if (!entry) return true;  // its output ended meanwhile: dropped unwritten
    // Only the printer's answers show that a copy is gone: while one is owed, it may still
    // print and complete the output, and the resend would print it a second time.
    if (FateOf(entry) == OutputFate::kHeld) {
      const long held = -1 - next.outputId;
      if (m_heldLogged != held) {
        m_heldLogged = held;
        Log(LOG_INFO, "CCommDevice::DoSendThread", __LINE__, TAG_INFO, "Send thread.",
            Fmt("The resend of OutputID %ld waits for the answer to its earlier copy",
                next.outputId));
      }
      return false;
    }
  }
  if (UsableResponseId(&next) >= 0) return true;
  if (!async && SyncIdWaitExpired(head, idWaiting)) return true;
  m_nextWaitsForId = true;
  const long held = next.outputId * 16 + next.responseId;  // synchronous ones share OutputIDs
  if (m_heldLogged != held) {
    m_heldLogged = held;
    Log(LOG_INFO, "CCommDevice::DoSendThread", __LINE__, TAG_INFO, "Send thread.",
        Fmt("OutputID %ld waits for the answer owed with its response id %ld", next.outputId,
            next.responseId));
  }
  return false;
}

void CCommDevice::GiveUpOwedAnswers() {
  static const char kFn[] = "CCommDevice::DoSendThread";
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Send thread.",
      Fmt("No answer within the response timeout: %ld owed answers given up",
          static_cast<long>(m_owedAnswers.size())));
  // Reported, not settled: a slow printer's answer still completes the output, and a held
  // resend stays held (the application hears of it again).
  for (CPrintWaitEntry* entry : m_printWait) {
    const OutputFate fate = FateOf(entry);
    if (fate == OutputFate::kOwed || fate == OutputFate::kHeld) MarkLost(entry, OPOS_E_TIMEOUT);
  }
  m_sendTick.store(GetTickCount());
}

void CCommDevice::ResetForResponseIds() {
  static const char kFn[] = "CCommDevice::DoSendThread";
  Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Send thread.",
      "No response id free and no probe to settle the answers owed: printer reset");
  m_powerReports.store(0);
  (void)OtherMethod1005();
  DropOwedAnswers();
  // Offline until the reset is over (reported offline, then online): nothing is written
  // meanwhile, or it would be refused. A printer that stays online reports nothing.
  const DWORD start = GetTickCount();
  for (;;) {
    const long seen = m_powerReports.load();
    const DWORD elapsed = GetTickCount() - start;
    if (seen == kOnlineAfterOffline || (seen == 0 && elapsed >= kResetReportMs) ||
        elapsed >= kResetOnlineMs)
      break;
    if (WaitForSingleObject(m_sendStopEvent.get(), 10) == WAIT_OBJECT_0) {
      SetEvent(m_sendStopEvent.get());  // left signalled for the send thread's own waits
      break;
    }
  }
  m_answerTick.store(GetTickCount());
  m_sendTick.store(GetTickCount());
}

long CCommDevice::LostOutputCode() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  for (const CPrintWaitEntry* entry : m_printWait)
    if (entry->lost && !entry->answered && !entry->failed) return entry->lost;
  return 0;
}

void CCommDevice::NotePrinterOffline() {
  static const char kFn[] = "CCommDevice::NotePrinterOffline";
  bool marked = false;
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    // What the printer took may be gone with its buffer; a write still under way is not.
    // Reported only: a printer that kept its buffer still answers, and only its answers (or
    // a reset) settle the copies.
    // A probe it took may be gone too: it no longer keeps the next one from being written.
    DemoteOwedProbes();
    for (CPrintWaitEntry* entry : m_printWait) {
      // Taken by the printer and not settled: owed, or owed with its resend held.
      const OutputFate fate = FateOf(entry);
      if (!entry->written || entry->failed || entry->lost ||
          (fate != OutputFate::kOwed && fate != OutputFate::kHeld))
        continue;
      MarkLost(entry, OPOS_E_NOHARDWARE);
      Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
          Fmt("  Printer off or offline: OutputID %ld may be lost", entry->copy.outputId));
      marked = true;
    }
  }
  if (marked) SetEvent(m_printWaitChangedEvent.get());
}

size_t CCommDevice::OwedAnswerCount() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  return m_owedAnswers.size();
}

void CCommDevice::DropOwedAnswers() {
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    std::deque<COwedAnswer> kept;
    for (const COwedAnswer& owed : m_owedAnswers) {
      // A write still under way may reach the printer after the reset, and one made since
      // (a probe, while the printer came back) did: their answers stay owed.
      if (owed.pending || owed.write > m_writesBeforeReset) {
        kept.push_back(owed);
        continue;
      }
      if (!owed.awaited) continue;
      // A caller still waits for it: the line is gone, it is told so.
      const bool immediate = owed.responseId >= 14;
      std::lock_guard<std::mutex> ids(immediate ? m_immediateIdsLock : m_syncIdsLock);
      (immediate ? m_immediateIds : m_syncIds).push_back(kAnswerDropped);
      SetEvent(immediate ? m_immediateResponseEvent.get() : m_syncResponseEvent.get());
    }
    m_owedAnswers.swap(kept);
    // No entry may wait for an answer nothing will send; one whose resend is queued is not
    // reported again.
    MarkUnanswerableLost();
  }
  SetEvent(m_printWaitChangedEvent.get());
}

// Completes, oldest first, every entry whose answer came and whose newest copy the printer
// took; stops at the first one still waiting, so completions keep the order of output.
int CCommDevice::CompleteAnsweredPrintWait() {
  static const char kFn[] = "CCommDevice::CompletePrintWait";
  int completed = 0;
  while (!m_printWait.empty()) {
    CPrintWaitEntry* entry = m_printWait.front();
    if (FateOf(entry) != OutputFate::kComplete) break;
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "",
        Fmt("CCommDevice::CompletePrintWait  OutputID is %ld", entry->copy.outputId));
    if (entry->copy.window) {
      // Counted before its entry goes: pending all the way to the window.
      m_poster.CountCompletion(entry->copy.messageParam);
      Post(entry->copy.window, entry->copy.message, entry->copy.messageParam,
           entry->copy.outputId);
    }
    RemovePrintWait(entry);
    ++completed;
  }
  return completed;
}

bool CCommDevice::HasPrintWait() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  return !m_printWait.empty() && m_printWait.front()->copy.data != nullptr;
}

void CCommDevice::MarkOldestPrintWaitFailed() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  if (!m_printWait.empty()) m_printWait.front()->failed = 1;
}

HWND CCommDevice::GetOldestPrintWaitWindow() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  return m_printWait.empty() ? nullptr : m_printWait.front()->copy.window;
}

long CCommDevice::GetOldestPrintWaitStation() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  return m_printWait.empty() ? 0 : m_printWait.front()->station;
}

size_t CCommDevice::PrintWaitCount() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  return m_printWait.size();
}

size_t CCommDevice::QueuedCount(long queue) {
  std::mutex& lock = queue == 0 ? m_immediateLock : queue == 2 ? m_normalLock : m_priorLock;
  const auto& q = queue == 0 ? m_immediateQueue : queue == 2 ? m_normalQueue : m_priorQueue;
  std::lock_guard<std::mutex> hold(lock);
  return q.size();
}

bool CCommDevice::HasPendingOutput() {
  // The queues before the holding flag: the send thread sets the flag before it takes.
  if (QueuedCount(OUTPUT_QUEUE_NORMAL) || QueuedCount(1) || QueuedCount(OUTPUT_QUEUE_IMMEDIATE))
    return true;
  if (PrintWaitCount()) return true;
  return m_sendHolding.load() != 0;
}

void CCommDevice::RetryPrintReprintQueue() {
  long count = 0;
  {
    std::lock_guard<std::mutex> prior(m_priorLock);  // always before the print-wait lock
    std::lock_guard<std::mutex> wait(m_printWaitLock);
    bool held = false;
    // Newest first onto the front of the prior queue: the resent requests are written
    // again in their first order, ahead of what an earlier resend still holds there (all
    // of which was first written after them). Each entry keeps its place in the list.
    for (auto it = m_printWait.rbegin(); it != m_printWait.rend(); ++it) {
      CPrintWaitEntry* entry = *it;
      const OutputFate fate = FateOf(entry);
      // Retried: its error is answered. One the printer answered completes now, even if it
      // was given up or reported; one already queued is not raised again for the same loss.
      entry->failed = entry->lost = 0;
      held = held || fate == OutputFate::kOwed || fate == OutputFate::kHeld;
      if (fate != OutputFate::kOwed && fate != OutputFate::kUnanswerable) continue;
      auto* request = new COutputRequest(entry->copy);
      request->list = nullptr;
      request->data = CopyBytes(entry->copy.data, entry->copy.length);
      m_priorQueue.push_front(request);
      entry->resending = 1;
      ++count;
    }
    // A copy still owed holds its resend until the printer's answers settle it, and the next
    // request waits for ids only answers free: a probe written now settles them with its
    // answer. One owed already may be as lost as what it was to settle.
    if (held || m_nextWaitsForId) {
      DemoteOwedProbes();
      m_probeWanted.store(true);
    }
    (void)CompleteAnsweredPrintWait();
  }
  Log(LOG_INFO, "CCommDevice::RetryPrintReprintQueue", __LINE__, TAG_INFO, "",
      Fmt("  DataCount %ld", count));
}

void CCommDevice::FreeRequestData(COutputRequest* request) {
  if (!request) return;
  if (request->list) (void)ReleaseSubSOData(request->list);
  request->list = nullptr;
  delete request->stationState;
  request->stationState = nullptr;
  if (request->inputProperty) FreeInputRecord(request->inputProperty);
  request->inputProperty = nullptr;
  delete[] request->data;
  request->data = nullptr;
}

void CCommDevice::ClearPrintWait() {
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  // The printer still prints and answers what it took: those answers stay owed, for no
  // output, so that none of them completes a later output with the same id.
  for (COwedAnswer& owed : m_owedAnswers) {
    owed.entry = nullptr;
    owed.outputId = kNoOutput;
  }
  while (!m_printWait.empty()) {
    CPrintWaitEntry* entry = m_printWait.back();
    m_printWait.pop_back();
    FreeRequestData(&entry->copy);
    delete entry;
  }
}

void CCommDevice::ClearQueue(std::mutex& lock, std::deque<COutputRequest*>& queue) {
  std::deque<COutputRequest*> taken;
  {
    std::lock_guard<std::mutex> hold(lock);
    taken.swap(queue);
  }
  FreeCleared(taken);
}

void CCommDevice::FreeCleared(std::deque<COutputRequest*>& requests) {
  for (COutputRequest* request : requests) {
    // A synchronous caller polls its result cell until it changes: a cleared request
    // answers failure instead of leaving the caller waiting for good.
    if (request->completionKind == OUTPUT_COMPLETE_BY_RESULT) CompleteRequest(request, 111, 0);
    FreeRequestData(request);
    delete request;
  }
  requests.clear();
}

void CCommDevice::ClearAllQueues() {
  std::deque<COutputRequest*> normal, prior;
  {
    // With the queues taken, under their locks: a request the send thread takes after this
    // was queued after the clear; one it took before is dropped before its write.
    std::lock_guard<std::mutex> priorHold(m_priorLock);
    std::lock_guard<std::mutex> normalHold(m_normalLock);
    ++m_clears;
    m_probeWanted.store(false);
    normal.swap(m_normalQueue);
    prior.swap(m_priorQueue);
  }
  for (auto* ids : {&m_immediateIds, &m_syncIds, &m_asyncIds}) {
    std::mutex& lock = ids == &m_immediateIds ? m_immediateIdsLock
                       : ids == &m_syncIds    ? m_syncIdsLock
                                              : m_asyncIdsLock;
    std::lock_guard<std::mutex> hold(lock);
    ids->clear();
  }
  ClearPrintWait();
  FreeCleared(normal);
  FreeCleared(prior);
  ClearQueue(m_immediateLock, m_immediateQueue);
  SetEvent(m_printWaitChangedEvent.get());  // a request the send thread holds is dropped now
}

// ---- what the callbacks leave for the threads ----

long CCommDevice::PopId(std::mutex& lock, std::deque<long>& ids) {
  std::lock_guard<std::mutex> hold(lock);
  if (ids.empty()) return -1;
  const long id = ids.front();
  ids.pop_front();
  return id;
}

long CCommDevice::PopImmediateResponseId() { return PopId(m_immediateIdsLock, m_immediateIds); }
long CCommDevice::PopSyncResponseId() { return PopId(m_syncIdsLock, m_syncIds); }
long CCommDevice::PopAsyncResponseId() { return PopId(m_asyncIdsLock, m_asyncIds); }

bool CCommDevice::HasAsyncResponseId() {
  std::lock_guard<std::mutex> hold(m_asyncIdsLock);
  return !m_asyncIds.empty();
}

void CCommDevice::GetResultCodes(long* resultCode, long* resultCodeExtended) {
  std::lock_guard<std::mutex> hold(m_resultLock);
  *resultCode = m_resultCode;
  *resultCodeExtended = m_resultCodeExtended;
}

void CCommDevice::TakeNotifiedResultCodes(long* resultCode, long* resultCodeExtended) {
  std::lock_guard<std::mutex> hold(m_resultLock);
  *resultCode = m_notifiedResultCode;
  *resultCodeExtended = m_notifiedResultCodeExtended;
  m_notifiedResultCode = m_notifiedResultCodeExtended = 0;
}

void CCommDevice::TakeErrorNotice(long* errorLevel, std::string* text) {
  std::lock_guard<std::mutex> hold(m_resultLock);
  *errorLevel = m_noticeErrorLevel;
  *text = m_noticeText;
  m_noticeErrorLevel = 1;  // taken: back to "no error", never a level OPOS lacks
  m_noticeText.clear();
}
