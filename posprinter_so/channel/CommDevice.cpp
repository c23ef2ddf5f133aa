/*
 * Binds a printer sub-module DLL, fills the channel's entry-point table from its exports and
 * forwards each call to them, with this object as the callback context. The expected order is
 * LoadSubSODLL, then InitializeSubSO, which takes a slot, registers the five callbacks and moves
 * the channel onto its device's shared line; TerminateSubSO parks what the printer still owes and
 * ends the slot; UnloadSubSODLL frees the DLL. Device lines live in a process-wide map guarded by
 * a mutex, keyed by the upper-cased device name, so response-id counters and parked owed answers
 * outlive any one channel. Most service calls pack their arguments into a block and go through
 * otherMethod with a fixed service id.
 */
#include "CommDevice.h"

#include <cstring>
#include <map>
#include <memory>

#include "LogContext.h"

// Set by every constructor; cleared only by the destructor of the channel it still names.
std::atomic<CCommDevice*> CCommDevice::s_current{nullptr};

namespace {

const char kSource[] = "CommDevice";

// The second argument FALSE makes the event auto-reset; it starts unsignalled.
HANDLE NewAutoResetEvent() { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }

}  // namespace

CCommDevice::CCommDevice(const CPrinterParameters* owner, CLogContext* logContext)
    : m_owner(owner),
      m_logContext(logContext),
      m_receiveStopEvent(NewAutoResetEvent()),
      m_sendStopEvent(NewAutoResetEvent()),
      m_immediateStopEvent(NewAutoResetEvent()),
      m_watchResponseStopEvent(NewAutoResetEvent()),
      m_pollNowEvent(NewAutoResetEvent()),
      m_statusPolledEvent(NewAutoResetEvent()),
      m_immediateResponseEvent(NewAutoResetEvent()),
      m_syncResponseEvent(NewAutoResetEvent()),
      m_asyncResponseEvent(NewAutoResetEvent()),
      m_immediateErrorEvent(NewAutoResetEvent()),
      m_sendErrorEvent(NewAutoResetEvent()),
      m_printWaitChangedEvent(NewAutoResetEvent()) {
  // Until InitializeSubSO names the device, the channel uses a line of its own, sharing no
  // counters or parked answers with any other channel.
  m_line = std::make_shared<CDeviceLine>();
  s_current.store(this);
}

// Device names are registry key names: one device whatever their case.
struct CCommDevice::CDeviceLines {
  // Guards only the map; each line has its own lock for its counters and parked answers.
  std::mutex lock;
  std::map<std::wstring, std::shared_ptr<CDeviceLine>> byName;
};

CCommDevice::CDeviceLines& CCommDevice::Lines() {
  // A function-local static, built on first use with thread-safe initialisation.
  static CDeviceLines lines;
  return lines;
}

std::shared_ptr<CCommDevice::CDeviceLine> CCommDevice::LineOf(const char* deviceName) {
  // Folded as the registry folds key names: every letter of the name's code page, not only
  // ASCII ones.
  std::wstring key;
  // The first call only measures. With -1 the count includes the terminating NUL, and a null name
  // is read as empty, which gives length 1 and so the empty key.
  const int length = MultiByteToWideChar(CP_ACP, 0, deviceName ? deviceName : "", -1, nullptr, 0);
  // For example, "Printer1" gives length 9; the key becomes "PRINTER1" and is then cut to 8,
  // dropping the NUL.
  if (length > 1) {
    std::wstring wide(static_cast<size_t>(length), L'\0');
    (void)MultiByteToWideChar(CP_ACP, 0, deviceName, -1, &wide[0], length);
    key.resize(wide.size());
    // When the mapping fails to produce all the characters, the unfolded name is used as the key
    // instead.
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), length, &key[0], length) !=
        length)
      key = wide;
    key.resize(static_cast<size_t>(length - 1));
  }
  CDeviceLines& lines = Lines();
  std::lock_guard<std::mutex> hold(lines.lock);
  // operator[] inserts an empty pointer for a new name, which is filled next; a known name returns
  // its existing line, so every channel of that device shares it.
  std::shared_ptr<CDeviceLine>& line = lines.byName[key];
  if (!line) line = std::make_shared<CDeviceLine>();
  return line;
}

void CCommDevice::ForgetDeviceLinesForTest() {
  CDeviceLines& lines = Lines();
  std::lock_guard<std::mutex> hold(lines.lock);
  // Channels still holding a line keep it alive; only the map forgets it.
  lines.byName.clear();
}

void CCommDevice::ParkOwedAnswers() {
  // The print-wait lock and the line lock are each taken alone, one after the other, never both at
  // once.
  std::deque<COwedAnswer> owed;
  {
    std::lock_guard<std::mutex> hold(m_printWaitLock);
    owed.swap(m_owedAnswers);
  }
  if (owed.empty()) return;
  std::lock_guard<std::mutex> hold(m_line->lock);
  for (COwedAnswer& answer : owed) {
    // Nothing of this channel waits on them any more.
    answer.outputId = kNoOutput;
    answer.entry = nullptr;
    answer.pending = answer.awaited = answer.probe = false;
    answer.parked = true;
    m_line->parked.push_back(answer);
  }
}

void CCommDevice::TakeParkedOwedAnswers() {
  std::deque<COwedAnswer> parked;
  {
    std::lock_guard<std::mutex> hold(m_line->lock);
    parked.swap(m_line->parked);
  }
  if (parked.empty()) return;
  std::lock_guard<std::mutex> hold(m_printWaitLock);
  // Owed again in their original order, oldest first.
  for (const COwedAnswer& answer : parked) Owe(answer);
  // Answers that never come (the printer was switched off meanwhile) would hold their ids,
  // and pile up claim after claim: the probe's answer settles them.
  if (m_responseIdMode == 1) m_probeWanted.store(true);
}

CCommDevice::~CCommDevice() {
  // Clears s_current only if it still names this object, so a newer channel stays current.
  CCommDevice* self = this;
  s_current.compare_exchange_strong(self, nullptr);
  ShutDownOutput();  // threads end and queued lists go back while the module is bound
  // A module still bound here was never closed: end its slot (the sub-module keeps this
  // object as the slot's callback context) and free it so the process does not keep it.
  if (m_module.valid()) {
    if (m_slot != -1) (void)TerminateSubSO();
    (void)UnloadSubSODLL();
  }
}

CCommDevice* CCommDevice::Current() { return s_current.load(); }

void CCommDevice::Log(DWORD category, const char* function, int line, const char* tag,
                      std::string_view text, std::string_view detail) const {
  if (m_logContext) m_logContext->Write(category, function, kSource, line, tag, text, detail);
}

void CCommDevice::LogF(DWORD category, const char* function, int line, const char* tag,
                       const char* format, const char* argument) const {
  if (m_logContext) m_logContext->WriteF(category, function, kSource, line, tag, format, argument);
}

BOOL CCommDevice::LoadSubSODLL(const char* path) {
  static const char kFn[] = "CCommDevice::LoadSubSODLL";
  // Rebinding frees the previous DLL first; if that fails, nothing new is loaded.
  if (m_module.valid() && !UnloadSubSODLL()) return 0;
  HMODULE module = LoadLibraryA(path);
  if (!module) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO,
        Fmt("Failed to load Sub SO DLL. GetLastError = %lu", GetLastError()));
    return 0;
  }
  m_module.reset(module);
  bool all = true;
  // The entry points sit in binding order, one pointer each.
  auto* slots = reinterpret_cast<FARPROC*>(&m_entry);
  // Every export is looked up even after a miss, so each missing name is logged.
  for (size_t i = 0; i < sizeof(kPrnExportNames) / sizeof(kPrnExportNames[0]); ++i) {
    slots[i] = GetProcAddress(module, kPrnExportNames[i]);
    if (!slots[i]) {
      all = false;
      Log(LOG_ERROR, kFn, __LINE__, TAG_INFO,
          Fmt("Get the function pointer(%s) Failed. GetLastError = %lu", kPrnExportNames[i],
              GetLastError()));
    }
  }
  if (all) return 1;
  Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Get the Sub SO function pointer Failed.");
  // The handle is taken out of m_module before FreeLibrary, so it is not freed again later; the
  // entry points are cleared whether or not freeing succeeded.
  if (!FreeLibrary(m_module.release())) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO,
        Fmt("Failed to release Sub SO. GetLastError = %lu", GetLastError()));
  }
  ClearEntryPoints();
  return 0;
}

BOOL CCommDevice::UnloadSubSODLL() {
  static const char kFn[] = "CCommDevice::UnloadSubSODLL";
  if (m_module.valid()) {
    // On failure both the handle and the entry points are kept, and the slot is left as it was.
    if (!FreeLibrary(m_module.get())) {
      Log(LOG_ERROR, kFn, __LINE__, TAG_INFO,
          Fmt("Failed to release Sub SO. GetLastError = %lu", GetLastError()));
      return 0;
    }
    (void)m_module.release();
  }
  ClearEntryPoints();
  m_slot = -1;
  return 1;
}

long CCommDevice::InitializeSubSO(const char* deviceName, long serviceObjectVersion,
                                  PrnPropertySnapshot* snapshot) {
  static const char kFn[] = "CCommDevice::InitializeSubSO";
  if (!m_entry.initSubSO) return OPOS_E_ILLEGAL;
  // Reset first, so that -1 after the call means the sub-module took no slot.
  m_slot = -1;
  const long result = m_entry.initSubSO(deviceName, serviceObjectVersion, snapshot, &m_slot, this);
  if (result == OPOS_SUCCESS) {
    RegisterCallbacks();
    // Only a successful initialisation joins the device's shared line.
    m_line = LineOf(deviceName);
    return OPOS_SUCCESS;
  }
  if (m_slot != -1 && m_entry.terminateSubSO) {
    // A failed initialisation keeps its slot until terminateSubSO; end it now, or the
    // slot stays taken for the life of the process once the DLL is unloaded.
    const long ended = m_entry.terminateSubSO(m_slot);
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Ended the slot of the failed initialisation.",
        Fmt("Slot = %ld, Return value = %ld", m_slot, ended));
    m_slot = -1;
  }
  // A positive failure code is returned unchanged; a negative one becomes 106.
  return NegativeTo106(result, kFn, "InitializeSubSO");
}

void CCommDevice::RegisterCallbacks() {
  PrnTokenizerRecord tokenizer{&CCommDevice::ConvertPrintData};
  PrnStatusFunctionSet status{&CCommDevice::OnStatusNotify,
                              reinterpret_cast<void*>(&CCommDevice::OnStatusReserved1),
                              &CCommDevice::OnDirectIONotify,
                              reinterpret_cast<void*>(&CCommDevice::OnStatusReserved2)};
  PrnResponseCodeRecord response{&CCommDevice::OnResponseCode};
  PrnErrorNoticeRecord error{&CCommDevice::OnErrorNotify};
  // The address of m_statusEvent is registered, not its current value.
  PrnStatusEventRecord statusEvent{reinterpret_cast<void**>(&m_statusEvent)};
  const struct {
    long id;
    void* record;
  } kCallbacks[] = {
      {PRN_CALLBACK_PRINT_DATA_TOKENIZER, &tokenizer},
      {PRN_CALLBACK_STATUS_FUNCTION_SET, &status},
      {PRN_CALLBACK_RESPONSE_CODE, &response},
      {PRN_CALLBACK_ERROR_NOTICE, &error},
      {PRN_CALLBACK_STATUS_EVENT, &statusEvent},
  };
  // The sub-module copies the words out; its answers are not examined.
  for (const auto& callback : kCallbacks) {
    (void)m_entry.setCallbackFunction(callback.id, static_cast<void**>(callback.record), m_slot);
  }
}

BOOL CCommDevice::TerminateSubSO() {
  if (!m_entry.terminateSubSO) return 0;
  // Parking happens before the slot ends, so the device's next claim inherits what the printer
  // still owes.
  ParkOwedAnswers();
  const long result = m_entry.terminateSubSO(m_slot);
  // The slot is forgotten even when terminateSubSO failed.
  m_slot = -1;
  return result == OPOS_SUCCESS ? 1 : 0;
}

long CCommDevice::NegativeTo106(long result, const char* function, const char* name) const {
  // Zero and positive results pass through without logging.
  if (result >= 0) return result;
  Log(LOG_INFO, function, __LINE__, TAG_INFO, Fmt("%s function failed.", name),
      Fmt("Return value = %ld", result));
  Log(LOG_INFO, function, __LINE__, TAG_EXIT, Fmt("%s method end.", name));
  return OPOS_E_ILLEGAL;
}

long CCommDevice::ConnectPrinter() {
  if (!m_entry.connectPrinter) return OPOS_E_ILLEGAL;
  return NegativeTo106(m_entry.connectPrinter(m_slot), "CCommDevice::ConnectPrinter",
                       "ConnectPrinter");
}

long CCommDevice::ClosePrinter() {
  if (!m_entry.disconnectPrinter) return OPOS_E_ILLEGAL;
  return NegativeTo106(m_entry.disconnectPrinter(m_slot), "CCommDevice::ClosePrinter",
                       "lpdisconnectPrinter");
}

BOOL CCommDevice::GetCapability(PrnCapabilityBlock* block) {
  if (!m_entry.getCapability) return 0;
  PrnCapabilityArgs args{block};
  // The argument block is handed over as a long pointer; only OPOS_SUCCESS gives 1.
  return m_entry.getCapability(PRN_CAPABILITY_BLOCK, reinterpret_cast<long*>(&args), m_slot) ==
                 OPOS_SUCCESS
             ? 1
             : 0;
}

long CCommDevice::CallService(long serviceId, void* block) {
  // Without a bound otherMethod export every service call returns 106 without calling anything.
  if (!m_entry.otherMethod) return OPOS_E_ILLEGAL;
  return m_entry.otherMethod(serviceId, static_cast<long*>(block), m_slot);
}

long CCommDevice::OtherMethod1001(PrnInputProperty* record, PrnPropertySnapshot* snapshot) {
  PrnRecordSnapshotArgs args{record, snapshot};
  return CallService(PRN_SERVICE_ACTIVATE_DEVICE, &args);
}

long CCommDevice::OtherMethod1002() { return CallService(PRN_SERVICE_DEACTIVATE_DEVICE, nullptr); }

long CCommDevice::ReleaseSubSOData(void* data) {
  PrnListArgs args{static_cast<PrnTokenList*>(data)};
  return CallService(PRN_SERVICE_FREE_COMMAND_LIST, &args);
}

long CCommDevice::OtherMethod1005() {
  // Noted before the service call, so the reset covers exactly the writes made up to this point.
  NotePrinterReset();
  // The block is read by nobody after the call; it goes out with every byte 0xFF.
  auto block = std::make_unique<PrnStatusRecord>();
  std::memset(block.get(), 0xFF, sizeof(*block));
  return CallService(PRN_SERVICE_RESTORE_PRINTER, block.get());
}

long CCommDevice::OtherMethod1006(PrnInputProperty* record, PrnStationState* stationState,
                                  PrnTokenList* list, long position1, long position2,
                                  PrnTokenList* pageModeList) {
  PrnPageModeAreaArgs args{record, stationState, list, position1, position2, pageModeList};
  return CallService(PRN_SERVICE_PAGE_MODE_AREA, &args);
}

long CCommDevice::OtherMethod1007(PrnTokenList* target, PrnTokenList* source) {
  PrnMoveTokensArgs args{target, source};
  return CallService(PRN_SERVICE_MOVE_COMMAND_TOKENS, &args);
}

long CCommDevice::OtherMethod1008(long characterSet) {
  PrnCodePageArgs args{characterSet};
  return CallService(PRN_SERVICE_SET_CHARACTER_SET, &args);
}

long CCommDevice::OtherMethod1009(PrnTokenList* list) {
  PrnListArgs args{list};
  return CallService(PRN_SERVICE_SCAN_COMMAND_TOKENS, &args);
}

long CCommDevice::BuildRequestData(PrnInputProperty* record, PrnStationState* stationState,
                                   PrnTokenList* list, long queue) {
  PrnRequestDeviceDataArgs args{record, stationState, list, queue};
  return CallService(PRN_SERVICE_REQUEST_DEVICE_DATA, &args);
}

long CCommDevice::OtherMethod1011(long* cutDistance, long* lineEndFlags, long* resolution) {
  PrnFixedParametersArgs args{cutDistance, lineEndFlags, resolution};
  return CallService(PRN_SERVICE_GET_FIXED_PARAMETERS, &args);
}

long CCommDevice::SendEscapeToken(long tokenCode, const unsigned char* data, long length,
                                  long value, PrnTokenList* list, PrnCommandToken** newToken) {
  PrnAddTokenArgs args{tokenCode, data, length, value, list, newToken};
  return CallService(PRN_SERVICE_ADD_COMMAND_TOKEN, &args);
}

long CCommDevice::AppendCommandTokens(PrnTokenList* logo, PrnTokenList* list) {
  PrnCopyTokensArgs args{logo, list};
  return CallService(PRN_SERVICE_APPEND_COMMAND_TOKENS, &args);
}

long CCommDevice::OtherMethod1015(PrnPropertySnapshot* snapshot) {
  PrnSnapshotArgs args{snapshot};
  return CallService(PRN_SERVICE_FREE_RESULT_RECORD, &args);
}

long CCommDevice::OtherMethod1016(PrnInputProperty* record) {
  PrnRecordArgs args{record};
  return CallService(PRN_SERVICE_INIT_DEVICE, &args);
}

PrnTokenList* CCommDevice::OtherMethod1018(long station) {
  // The list starts null, so a failed service call yields null; the service's result is not
  // examined.
  PrnTokenList* list = nullptr;
  PrnCreateListArgs args{station, &list};
  (void)CallService(PRN_SERVICE_CREATE_COMMAND_LIST, &args);
  return list;
}

long CCommDevice::OtherMethod1019(PrnTokenList* source, PrnTokenList** target) {
  PrnCloneTokensArgs args{source, target};
  return CallService(PRN_SERVICE_CLONE_COMMAND_TOKENS, &args);
}

long CCommDevice::OtherMethod1020(long station, long requestedChars, long lineWidth,
                                  const char* lineCharsList, long* chosenChars, long* charWidth,
                                  long* charSpacing) {
  PrnSelectLineCharsFontArgs args{station,     requestedChars, lineWidth, lineCharsList,
                                  chosenChars, charWidth,      charSpacing};
  return CallService(PRN_SERVICE_SELECT_LINE_CHARS_FONT, &args);
}

long CCommDevice::OtherMethod1021(PrnInputProperty* record, PrnPropertySnapshot* snapshot) {
  PrnRecordSnapshotArgs args{record, snapshot};
  return CallService(PRN_SERVICE_CHARACTER_PITCH, &args);
}

long CCommDevice::SetResponseIdToken(long* responseId, PrnTokenList** list) {
  PrnResponseIdArgs args{responseId, list};
  return CallService(PRN_SERVICE_APPEND_RESPONSE_ID_TOKEN, &args);
}

long CCommDevice::OtherMethod1024(PrnInputProperty* record, PrnPropertySnapshot* snapshot) {
  PrnRecordSnapshotArgs args{record, snapshot};
  return CallService(PRN_SERVICE_ENABLED_EVENT_NOTIFY, &args);
}

long CCommDevice::ReleaseImageHandles() {
  // The top logo's release result is discarded; both pointers are nulled, so a second call
  // releases nothing and returns 0.
  if (m_topLogo) {
    (void)ReleaseSubSOData(m_topLogo);
    m_topLogo = nullptr;
  }
  long result = 0;
  if (m_bottomLogo) {
    result = ReleaseSubSOData(m_bottomLogo);
    m_bottomLogo = nullptr;
  }
  return result;
}
