// The device's life as the Control Object drives it: OpenService, Claim, enabling and
// disabling, Release and Close. Each failed step undoes what the same call made before it.
#include <atomic>
#include <memory>
#include <utility>

#include "BstrText.h"
#include "CommDevice.h"
#include "DeviceClaim.h"
#include "LogContext.h"
#include "POSPrinter.h"
#include "ScopedValue.h"
#include "VasselinVersion.h"

namespace {

enum : long { kStateClosed = 1, kStateIdle = 2, kStateBusy = 3, kStateError = 4 };
constexpr long kPowerUnknown = 2000;
constexpr int kCloseIdleWaits = 30;
constexpr DWORD kCloseIdleWaitMs = 100;

}  // namespace

long CPOSPrinter::OpenService(BSTR /*deviceClass*/, BSTR deviceName, IDispatch* controlObject) {
  static const char kFn[] = "CPOSPrinter::OpenService";
  const std::string name = BstrToAnsi(deviceName);
  if (GetState() != kStateClosed) {
    // Binding again would free the sub-module while the worker threads still call it.
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "The device is open already.");
    return SetResultCode(OPOS_E_ILLEGAL, 0, "OpenService");
  }
  if (!ApplyDeviceSettings(name)) {
    m_props.OpenResult = OPEN_RESULT_NO_DEVICE_KEY;
    // No key, no settings: a log context that writes nothing.
    m_logContext->Configure(name, /*dumpSize=*/256, /*retentionDays=*/1, /*level=*/-1, "");
    return SetResultCode(OPOS_E_NOSERVICE, 0, "");
  }
  Log(LOG_INFO, kFn, __LINE__, TAG_ENTER, "OpenService");
  Log(LOG_INFO, kFn, __LINE__, TAG_PARAM, "DeviceName", name);
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "Version:", VASSELIN_VERSION_TEXT);

  if (!CreateHiddenWindow()) {
    m_props.OpenResult = OPEN_RESULT_NO_SUBMODULE;
    return SetResultCode(OPOS_E_FAILURE, 0, "OpenService");
  }
  // No reference of our own: the Control Object holds this object, and a reference back
  // would keep both alive for good when it is dropped without Close.
  m_driver.Attach(controlObject);
  if (FAILED(m_driver.LookUpEventIds())) {
    m_driver.Release();
    DestroyHiddenWindow();
    m_props.OpenResult = OPEN_RESULT_NO_CO_EVENTS;
    return SetResultCode(OPOS_E_NOSERVICE, 0, "OpenService");
  }
  if (!LoadSubSO()) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Failed to connect with Sub SO DLL.");
    DestroyHiddenWindow();
    m_driver.Release();
    m_props.OpenResult = OPEN_RESULT_NO_SUBMODULE;
    return SetResultCode(OPOS_E_NOSERVICE, 0, "OpenService");
  }
  if (!m_claim->Register(this, name, m_cutDistance, m_lineEndFlags, m_resolution)) {
    // A claim that can't be guarded across processes is no service either.
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Failed to create the claim semaphore.",
        Fmt("%lu", GetLastError()));
    UnloadSubSO();
    DestroyHiddenWindow();
    m_driver.Release();
    m_props.OpenResult = OPEN_RESULT_NO_SUBMODULE;
    return SetResultCode(OPOS_E_NOSERVICE, 0, "OpenService");
  }
  SetState(kStateIdle);
  m_props.OutputID = 0;
  m_channel->ResetOutputID();
  m_channel->ClearAllQueues();
  ResetStationBuffers();
  return SetResultCode(OPOS_SUCCESS, 0, "OpenService");
}

BOOL CPOSPrinter::LoadSubSO() {
  static const char kFn[] = "CPOSPrinter::LoadSubSO";
  if (m_settings.m_subSODLLPath.empty()) return FALSE;
  SetLastError(0);
  if (!m_window->LoadSubSODLL(m_settings.m_subSODLLPath.c_str())) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Failed to load Sub SO DLL.");
    return FALSE;
  }
  PrnInputProperty* record = CreateInputProperty();
  PrnPropertySnapshot* snapshot = BuildPropertySnapshot(record);
  if (m_window->InitializeSubSO(m_settings.m_deviceName.c_str(), m_props.ServiceObjectVersion,
                                snapshot) != OPOS_SUCCESS) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Failed to initialize Sub SO DLL.");
    if (!m_window->UnloadSubSODLL()) {
      Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Failed to unload Sub SO DLL.");
    }
    FreePropertyRecord(record);
    DeleteSnapshot(snapshot);  // the sub-module that filled it is gone
    return FALSE;
  }
  FreePropertyRecord(record);
  FreePropertySnapshot(snapshot);  // what initSubSO set reaches the cache
  // Applied whatever the request answered: a failed one leaves every capability 0.
  auto block = std::make_unique<PrnCapabilityBlock>();
  *block = PrnCapabilityBlock{};
  (void)m_channel->GetCapability(block.get());
  ApplyCapabilityBlock(block.get());
  long cutDistance = 0, lineEndFlags = 0, resolution = 0;
  (void)m_channel->OtherMethod1011(&cutDistance, &lineEndFlags, &resolution);
  SetFixedPrinterParameters(cutDistance, lineEndFlags, resolution);
  Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "Successful link to SubSO DLL.");
  return TRUE;
}

void CPOSPrinter::UnloadSubSO() {
  static const char kFn[] = "CPOSPrinter::Close";
  if (m_channel->IsBound() && !m_channel->TerminateSubSO()) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Failed to terminate Sub SO DLL.");
  }
  (void)m_channel->UnloadSubSODLL();
}

void CPOSPrinter::ResetStationBuffers() {
  DiscardStationBuffers();
  if (m_window) m_window->SetSettingsChanged(0);
}

long CPOSPrinter::Claim(long timeout) {
  static const char kFn[] = "CPOSPrinter::Claim";
  Log(LOG_INFO, kFn, __LINE__, TAG_ENTER, "ClaimDevice");
  Log(LOG_INFO, kFn, __LINE__, TAG_PARAM, "Timeout", Fmt("%ld", timeout));
  if (m_props.Claimed) return SetResultCode(OPOS_SUCCESS, 0, "ClaimDevice");
  // Without OpenService there is no claim semaphore to wait on.
  if (GetState() == kStateClosed) return SetResultCode(OPOS_E_CLOSED, 0, "ClaimDevice");
  if (timeout < -1) return SetResultCode(OPOS_E_ILLEGAL, 0, "ClaimDevice");
  if (!m_claim->Lock(timeout, this)) return SetResultCode(OPOS_E_TIMEOUT, 0, "ClaimDevice");
  long result = OPOS_E_FAILURE;
  try {
    result = ConnectClaim();
  } catch (...) {
    // Out of memory in the records: every other object and process would wait for a claim
    // that nobody holds.
    m_claim->Unlock(this);
    throw;
  }
  if (result != OPOS_SUCCESS) {
    m_claim->Unlock(this);
    return SetResultCode(result, 0, "ClaimDevice");
  }
  m_props.Claimed = 1;
  // A new stamp before events flow again: what a past claim posted stays dropped.
  static std::atomic<LPARAM> s_claims{0};
  m_claimStamp.store(++s_claims);
  m_events.SetStamp(m_claimStamp.load());
  m_claimReleased.store(false);
  return SetResultCode(OPOS_SUCCESS, 0, "ClaimDevice");
}

long CPOSPrinter::ConnectClaim() {
  SetPowerState(kPowerUnknown);
  PrnInputProperty* record = CreateInputProperty();
  PrnPropertySnapshot* snapshot = nullptr;
  bool connected = false;
  try {
    (void)m_channel->OtherMethod1016(record);
    long result = m_channel->ConnectPrinter();
    connected = result == OPOS_SUCCESS;
    if (connected) {
      // An event that can't be made answers 107 before any thread runs on it.
      if (!m_channel->CreateQueueEvents()) {
        result = OPOS_E_NOHARDWARE;
      } else if (!m_channel->StartAllThreads()) {
        result = OPOS_E_ILLEGAL;
      } else {
        snapshot = BuildPropertySnapshot(record);
        result = m_channel->OtherMethod1001(record, snapshot);
      }
    }
    if (connected && result != OPOS_SUCCESS) {
      connected = false;
      DisconnectClaim();
    }
    FreePropertyRecord(std::exchange(record, nullptr));
    // Applied on success and failure alike; freed when applying it throws too.
    FreePropertySnapshot(std::exchange(snapshot, nullptr));
    return result;
  } catch (...) {
    FreePropertyRecord(record);
    DiscardSnapshot(snapshot);
    // Left running, the threads would keep the printer busy for a device that reads
    // unclaimed, and no Close would end them.
    if (connected) DisconnectClaim();
    throw;
  }
}

void CPOSPrinter::DisconnectClaim() {
  // Threads first: none may use the printer or the events after they are gone.
  (void)m_channel->StopAllThreads();
  (void)m_channel->ClosePrinter();
  m_channel->CloseQueueEvents();
}

void CPOSPrinter::DoDeviceEnabled(bool enable) {
  if ((m_props.DeviceEnabled != 0) == enable) {
    (void)SetResultCode(OPOS_SUCCESS, 0, "");
    return;
  }
  if (enable) {
    EnableDevice();
  } else {
    DisableDevice();
  }
}

void CPOSPrinter::EnableDevice() {
  static const char kFn[] = "CPOSPrinter::DoDeviceEnabled";
  (void)m_events.Purge();  // what was queued before enabling is not reported
  if (!StartEventThread()) {
    (void)SetResultCode(OPOS_E_NOHARDWARE, 0, "DeviceEnabled");
    return;
  }
  PrnInputProperty* record = nullptr;
  PrnPropertySnapshot* snapshot = nullptr;
  long result = OPOS_E_FAILURE, extended = 0;
  try {
    record = CreateInputProperty();
    snapshot = BuildPropertySnapshot(record);
    result = m_channel->OtherMethod1024(record, snapshot);
    if (result != OPOS_SUCCESS) {
      Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "Failed to enable device");
      extended = snapshot->resultCodeExtended;
      FreePropertyRecord(std::exchange(record, nullptr));
      // Still disabled: no power state taken from it.
      ApplyEnableSnapshot(std::exchange(snapshot, nullptr));
    }
  } catch (...) {
    // Out of memory making or applying the records, or in a line, before the device was
    // enabled: it stays disabled, so the event thread ends too. Left running, it would fire
    // the events kept queued while the device is disabled.
    FreePropertyRecord(record);
    DiscardSnapshot(snapshot);
    EndEventThread();
    throw;
  }
  if (result != OPOS_SUCCESS) {
    EndEventThread();
    (void)SetResultCode(result, extended, "DeviceEnabled");
    return;
  }
  m_props.DeviceEnabled = 1;
  if (m_window) m_window->SetSettingsChanged(1);
  m_claim->SetEnabled(true);
  FreePropertyRecord(record);
  try {
    ApplyEnableSnapshot(snapshot);
    (void)ApplyFlagWhenIdle(m_props.FlagWhenIdle);
  } catch (...) {
    // Out of memory applying what the sub-module's enable answered: the call fails, so the
    // device goes back to disabled, as a disable leaves it.
    TurnOff();
    throw;
  }
  (void)SetResultCode(OPOS_SUCCESS, 0, "DeviceEnabled");
}

void CPOSPrinter::DisableDevice() {
  static const char kFn[] = "CPOSPrinter::DoDeviceEnabled";
  const long state = GetState();
  if (state == kStateBusy || state == kStateError) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "State busy or error", "DeviceDisabled");
    // Idle even while output is pending (a confirmation that never comes): the next
    // disable then succeeds and answers a waiting output error with clear.
    SetState(kStateIdle);
    (void)SetResultCode(OPOS_E_BUSY, 0, "DeviceEnabled");
    return;
  }
  TurnOff();
  (void)SetResultCode(OPOS_SUCCESS, 0, "DeviceEnabled");
}

void CPOSPrinter::TurnOff() {
  (void)m_channel->OtherMethod1002();
  try {
    EndEventThread();
  } catch (...) {
    // Out of memory in a line of the thread's end, which joins the thread all the same: the
    // sub-module and the thread are gone, so the object is disabled too. Left reading
    // enabled, it would take no enable and queue every event for nobody; enabled again, it
    // would need a new thread and the sub-module's enable, either of which can fail here.
    MarkDisabled();
    throw;
  }
  MarkDisabled();
}

void CPOSPrinter::MarkDisabled() {
  // Disabled before the waiting output error is answered: an output that fails after the
  // answer raises no new ErrorEvent, which would only end on the send thread's poll and
  // stay queued until the next enable. The words first, as they take no memory: the answer
  // below may throw too.
  m_claim->SetEnabled(false);
  m_props.DeviceEnabled = 0;
  SetPowerState(kPowerUnknown);
  // Answered clear and taken out of the queue: no stale ErrorEvent after the disable.
  ReleaseErrorWaiters();
}

long CPOSPrinter::ReleaseDevice() {
  static const char kFn[] = "CPOSPrinter::ReleaseDevice";
  Log(LOG_INFO, kFn, __LINE__, TAG_ENTER, "ReleaseDevice");
  const long state = GetState();
  if (state == kStateClosed) return SetResultCode(OPOS_E_CLOSED, 0, "ReleaseDevice");
  if (state == kStateBusy || state == kStateError) {
    Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "State busy or error", "Release");
    SetState(kStateIdle);  // as for disabling: the next Release succeeds
    return SetResultCode(OPOS_E_BUSY, 0, "ReleaseDevice");
  }
  if (!m_props.Claimed) return SetResultCode(OPOS_E_ILLEGAL, 0, "ReleaseDevice");
  // Nothing of this claim reaches the application any more, what is posted already
  // included: dropped until the next claim. Undone if the release throws before the claim
  // is given up: a device still claimed whose every event is dropped, and whose next
  // ClaimDevice makes no new stamp, would stay so for good.
  ScopedValue released(m_claimReleased, true);
  if (m_props.DeviceEnabled) DoDeviceEnabled(false);
  // The receive thread writes its start values back as it ends; the application's keep.
  long block[kSavedPropertyWords] = {};
  long saved = 0;
  SaveRestoreProperties(block, &saved);
  (void)m_channel->StopAllThreads();
  SaveRestoreProperties(block, &saved);
  (void)m_channel->ClosePrinter();
  m_channel->CloseQueueEvents();
  m_claim->Unlock(this);
  m_props.Claimed = 0;
  released.Keep();
  (void)m_events.Purge([this](const COPOSEvent* event) { LogDroppedEvent(event); });
  return SetResultCode(OPOS_SUCCESS, 0, "ReleaseDevice");
}

long CPOSPrinter::Close() {
  static const char kFn[] = "CPOSPrinter::Close";
  Log(LOG_INFO, kFn, __LINE__, TAG_ENTER, "Close");
  if (GetState() == kStateClosed) return SetResultCode(OPOS_E_CLOSED, 0, "Close");
  // Called again before this Close ended (nothing is fired meanwhile, so no handler of ours
  // does it): the outer Close is using the window and ends everything itself.
  if (m_closing.load()) return SetResultCode(OPOS_SUCCESS, 0, "Close");
  // Cleared on every path, a throw included: a flag left set would make every later Close
  // answer 0 and do nothing.
  ScopedValue closing(m_closing, true);
  // Only the window on this very thread would set State idle, so the wait looks at the
  // output itself; an output error fired to the handler that is closing now waits for
  // this thread, and waiting for it is pointless.
  auto busyOrError = [this] {
    const long state = GetState();
    return (state == kStateBusy || state == kStateError) && !m_firingError &&
           m_channel->HasPendingOutput();
  };
  for (int waits = 0; waits < kCloseIdleWaits && busyOrError(); ++waits) {
    Log(LOG_INFO, kFn, __LINE__, TAG_INFO, "Wait for state idle...");
    Sleep(kCloseIdleWaitMs);
  }
  // Output may have ended during the last sleep.
  if (busyOrError()) Log(LOG_ERROR, kFn, __LINE__, TAG_INFO, "State busy to idle");
  SetState(kStateIdle);
  if (m_props.Claimed) (void)ReleaseDevice();
  // Nothing may post to the window or read it once it is gone.
  (void)m_channel->StopAllThreads();
  EndEventThread();
  (void)m_channel->ReleaseImageHandles();
  ResetStationBuffers();
  m_channel->ClearAllQueues();
  UnloadSubSO();
  m_claim->Unregister(this);
  DestroyHiddenWindow();
  (void)PurgeEvents();
  SetState(kStateClosed);
  m_driver.Release();
  return SetResultCode(OPOS_SUCCESS, 0, "Close");
}

void CPOSPrinter::WireLifecycleEffects() {
  m_effects.setDeviceEnabled = [this](bool enable) { DoDeviceEnabled(enable); };
  m_effects.selectCharacterSet = [this](long characterSet) {
    return m_window ? m_window->SetCharacterSet(characterSet) : OPOS_E_FAILURE;
  };
  m_effects.selectLineChars = [this](long station, long lineChars) {
    if (!m_window) return static_cast<long>(OPOS_E_FAILURE);
    const bool receipt = station == 2;
    return m_window->ApplyLineChars(station, lineChars,
                                    receipt ? m_props.RecLineWidth : m_props.JrnLineWidth,
                                    receipt ? m_props.RecLineCharsList : m_props.JrnLineCharsList);
  };
  m_effects.recomputePageModeArea = [this] {
    PrnInputProperty* record = CreateInputProperty();
    PrnPropertySnapshot* snapshot = BuildPropertySnapshot(record);
    const long result = m_channel->OtherMethod1021(record, snapshot);
    FreePropertyRecord(record);
    FreePropertySnapshot(snapshot);  // brings PageModeArea and PageModePrintArea back
    return result;
  };
}
