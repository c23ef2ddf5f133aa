// The functions the sub-module calls back. Each first makes its context the module's
// current channel; all of them answer 0, which the sub-module ignores.
#include "CommDevice.h"

namespace {
// Casts the opaque context back to the channel and makes it current before any other work, so even
// a null context is passed to MakeCurrent; callers then skip their work when the result is null.
CCommDevice* Enter(void* context) {
  auto* channel = static_cast<CCommDevice*>(context);
  CCommDevice::MakeCurrent(channel);
  return channel;
}
}  // namespace

// Hands the print data to the channel's own tokenizer; with a null context nothing is tokenized,
// and the answer is 0 either way.
long SUBAPI_CALL CCommDevice::ConvertPrintData(PrnInputProperty* record,
                                               PrnStationState* stationState, char* data,
                                               long length, long charWidth, long charSpacing,
                                               PrnTokenList* list, long* errorWord,
                                               void* context) {
  CCommDevice* channel = Enter(context);
  if (channel) {
    channel->TokenizePrintData(record, stationState, data, length, charWidth, charSpacing, list,
                               errorWord);
  }
  return 0;
}

namespace {
// Error flags of the status record in the order they are looked at, with their extended
// codes and the ErrorString each one clears once it has gone.
struct StatusErrorRow {
  // Pointer to member, so one loop can read each flag of any record.
  long PrnStatusRecord::*flag;
  long extended;
  const char* errorString;
};
// Order matters: the first row whose flag is 1 decides the result, and only the rows before it get
// their ErrorString cleared.
const StatusErrorRow kStatusErrors[] = {
    {&PrnStatusRecord::vpVoltageError, 1001, "Vp voltage error"},
    {&PrnStatusRecord::autocutterError, 1002, "Autocutter error"},
    {&PrnStatusRecord::headTemperatureError, 1005, "Head temperature error"},
    {&PrnStatusRecord::batteryError, 1013, "Battery error"},
    {&PrnStatusRecord::markPaperJam, 1014, "Mark paper jam error"},
};
}  // namespace

long SUBAPI_CALL CCommDevice::OnStatusNotify(PrnStatusRecord* record, long code, void* context) {
  CCommDevice* self = Enter(context);
  if (!self) return 0;
  IChannelOwner* owner = self->m_channelOwner;
  // A code of 0 with a record only updates the result code and returns, so FireStatusUpdate is
  // never reached on this path.
  if (record && code == 0) {
    for (const StatusErrorRow& row : kStatusErrors) {
      const long flag = record->*row.flag;
      // For example, if autocutterError is 1, the result becomes 114 with extended 1002, and the
      // later rows are not looked at.
      if (flag == 1) {
        std::lock_guard<std::mutex> hold(self->m_resultLock);
        self->m_resultCode = 114;
        self->m_resultCodeExtended = row.extended;
        return 0;
      }
      // Only a flag of exactly 0 clears the matching ErrorString; any value other than 0 or 1
      // leaves it as it is.
      if (flag == 0 && owner && owner->GetErrorString() == row.errorString)
        owner->ClearErrorProperties();
    }
    // No flag was 1, so any earlier result is reset to success.
    std::lock_guard<std::mutex> hold(self->m_resultLock);
    self->m_resultCode = 0;
    self->m_resultCodeExtended = 0;
    return 0;
  }
  // Runs for a non-zero code only when none of the listed conditions is raised; power state 2004
  // counts as one of them.
  if (record && record->coverOpen != 1 && record->jrnEmpty != 1 && record->recEmpty != 1 &&
      record->powerState != 2004) {
    std::lock_guard<std::mutex> hold(self->m_resultLock);
    self->m_resultCode = 0;
    self->m_resultCodeExtended = 0;
    if (owner) {
      const std::string shown = owner->GetErrorString();
      // errorCleared is set before ApplyStatusRecord so the owner sees that the shown error has
      // gone; for example, coverOpen 0 while "Cover open error" is shown sets it.
      if ((record->coverOpen == 0 && shown == "Cover open error") ||
          ((record->jrnEmpty == 0 || record->recEmpty == 0) && shown == "Out-of-paper error") ||
          (record->powerState == 2001 && shown == "Off/Offline error"))
        record->errorCleared = 1;
      owner->ApplyStatusRecord(record);
    }
  }
  // Off or offline: the printer may have lost what it had not printed.
  if (code == OPOS_PS_OFF || code == OPOS_PS_OFFLINE || code == OPOS_PS_OFF_OFFLINE) {
    self->m_powerReports.store(kOfflineReported);
    self->NotePrinterOffline();
  } else if (code == OPOS_PS_ONLINE && self->m_powerReports.load() == kOfflineReported) {
    self->m_powerReports.store(kOnlineAfterOffline);
  }
  if (code != 0) self->NoteStatusReport(code);
  if (owner) owner->FireStatusUpdate(record, code);
  return 0;
}

// Only makes the context current; the record and code are ignored.
long SUBAPI_CALL CCommDevice::OnStatusReserved1(PrnStatusRecord*, long, void* context) {
  Enter(context);
  return 0;
}

long SUBAPI_CALL CCommDevice::OnDirectIONotify(PrnDirectIOEventRecord* record, void* context) {
  CCommDevice* self = Enter(context);
  if (self && self->m_channelOwner && record) self->m_channelOwner->QueueDirectIOEvent(record);
  return 0;
}

long SUBAPI_CALL CCommDevice::OnStatusReserved2(PrnStatusRecord*, long, void* context) {
  Enter(context);
  return 0;
}

long SUBAPI_CALL CCommDevice::OnResponseCode(long responseId, void* context) {
  CCommDevice* self = Enter(context);
  if (!self) return 0;
  // Every answer updates the answer tick, whatever its id.
  self->m_answerTick.store(GetTickCount());
  // The send thread's writes only: immediate answers do not hold off its give-up.
  if (responseId >= 0 && responseId <= 13) self->m_sendTick.store(GetTickCount());
  // Any answer shows the printer is responding, so earlier refusal state is dropped.
  self->m_probeRefused.store(false);
  self->m_refusalReported.store(false);
  // Taken here, in the order the printer sent them, whichever thread waits for them.
  if (responseId >= 0 && responseId <= 15) self->TakeAnswer(responseId);
  return 0;
}

long SUBAPI_CALL CCommDevice::OnErrorNotify(long resultCode, long resultCodeExtended,
                                            long severity, const char* errorText,
                                            void* context) {
  CCommDevice* self = Enter(context);
  if (!self) return 0;
  {
    std::lock_guard<std::mutex> hold(self->m_resultLock);
    // The same values go both to the result code and to the notified copies under one lock.
    self->m_resultCode = self->m_notifiedResultCode = resultCode;
    self->m_resultCodeExtended = self->m_notifiedResultCodeExtended = resultCodeExtended;
    self->m_noticeErrorLevel = severity;
    self->m_noticeText = errorText ? errorText : "";
  }
  // Wakes the waiter that is waiting for this error: the immediate wait when its flag is set,
  // otherwise the send thread.
  SetEvent(self->GetImmediateWaitFlag() ? self->m_immediateErrorEvent.get()
                                        : self->m_sendErrorEvent.get());
  return 0;
}
