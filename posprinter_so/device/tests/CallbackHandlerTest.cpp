// An application's event handlers call the service object back: they close the device,
// clear the output, disable it, print more or drop their last reference while the event
// is still being fired. The service object runs in this process, adopted by the stand-in
// Control Object, whose handlers do what such applications do; against prennik and the
// simulated printer, or the recording sub-module where the test must make the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommDevice.h"
#include "DeviceClaim.h"
#include "DialogDriver.h"
#include "LogGate.h"
#include "OPOSEvent.h"
#include "NoGiveUp.h"
#include "OpenedDevice.h"
#include "OposCodes.h"
#include "POSPrinterSOApp.h"
#include "PrinterSubIds.h"
#include "RecordedServiceObject.h"
#include "ScopedHandle.h"
#include "WindowMessages.h"

namespace {

using costandin::Arg;
using costandin::EventRecord;
using sotest::WaitUntil;

constexpr char kDevice[] = "SoCallbackDevice";
constexpr char kPrinter[] = "SoCallbackPrinter";
constexpr char kDialogCaption[] = "POSPrinter CheckHealth Interactive";

enum Pidx : long {
  kClaimed = 1, kDeviceEnabled = 3, kFreezeEvents = 4, kOutputId = 5, kResultCode = 6, kState = 9,
  kAsyncMode = 8001, kCoverOpen = 8003, kFlagWhenIdle = 8005,
};
enum : long { kClosed = 1, kIdle = 2, kBusy = 3 };

enum class Sub { kPrennik, kRecording };

class CallbackHandler : public ::testing::Test {
 protected:
  void TearDown() override {
    co_.ClearHandlers();
    Drop();
    TbxSim_Reset(kPrinter);
    EXPECT_EQ(COPOSEvent::LiveCount(), 0) << "every event object was deleted";
  }

  // A new service object from the class factory, adopted by the Control Object, which
  // opens, claims and enables it: prennik on the simulated printer, or the recording
  // sub-module. ProcessCompletionTiming as given.
  void Open(Sub sub, const char* completionTiming = "0") {
    ASSERT_NO_FATAL_FAILURE(WriteKey(sub, completionTiming));
    so_ = sotest::NewServiceObject();
    ASSERT_NE(so_, nullptr);
    co_.Adopt(so_);
    // An OpenService after Close opens a new object, as the standard Control Object does.
    co_.SetFactory([] { return static_cast<IDispatch*>(sotest::NewServiceObject()); });
    co_.ClearEvents();
    fakelog::Clear();
    const long opened = Call(L"OpenService", {Arg::Text(L"POSPrinter"),
                                              Arg::Text(L"SoCallbackDevice"), Arg::Sink()});
    if (opened != OPOS_SUCCESS) {
      for (const auto& line : fakelog::Lines())
        if (line.category == 0x2) ADD_FAILURE() << std::string(line.text.begin(), line.text.end());
    }
    ASSERT_EQ(opened, OPOS_SUCCESS) << "OpenResult " << Call(L"GetOpenResult");
    ASSERT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
    ASSERT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
    TbxSim_ClearWritten(kPrinter);
  }
  // The device entry alone, after dropping what is open.
  void WriteKey(Sub sub, const char* completionTiming = "0") {
    Drop();
    // What an earlier test's claim left owed, and its response ids, stay with that test.
    CCommDevice::ForgetDeviceLinesForTest();
    key_.reset();  // before the new one: it deletes the key of that name
    key_ = std::make_unique<sotest::DeviceKey>(kDevice);
    if (sub == Sub::kPrennik) {
      ASSERT_NO_FATAL_FAILURE(sotest::UseSimulatedPrinter(*key_, kPrinter));
      key_->SetString("SubSODLLPath", sotest::BinFolder() + "prennik.dll");
    } else {
      sub_.Reset();
      key_->SetString("SubSODLLPath", sotest::RecordingSubPath());
    }
    key_->SetString("ProcessCompletionTiming", completionTiming);
    key_->SetString("ReceiveTimeout", "10000");
    key_->SetString("RCVC", "20");
  }
  // Closes what is still open and drops the Control Object's reference.
  void Drop() {
    if (co_.HasObject()) {
      if (Prop(kState) != kClosed) (void)Call(L"Close");
      co_.ReleaseObject();
    }
    so_ = nullptr;
  }

  long Call(const wchar_t* name, const std::vector<Arg>& args = {}) {
    return co_.CallLong(name, args);
  }
  // The object the Control Object holds now: a new one after Close and OpenService.
  CPOSPrinter* Held() { return static_cast<CPOSPrinter*>(co_.Object()); }
  long Prop(long pidx) { return Call(L"GetPropertyNumber", {Arg::Long(pidx)}); }
  // A property write; its outcome is ResultCode.
  long SetNumber(long pidx, long value) {
    DISPID id = 0;
    EXPECT_EQ(co_.GetIDsOfNames(L"SetPropertyNumber", &id), S_OK);
    VARIANT none;
    VariantInit(&none);
    EXPECT_EQ(co_.Invoke(id, {Arg::Long(pidx), Arg::Long(value)}, &none), S_OK);
    VariantClear(&none);
    return Prop(kResultCode);
  }
  long PrintNormal(const wchar_t* text) {
    return Call(L"PrintNormal", {Arg::Long(2), Arg::Text(text)});
  }
  std::vector<EventRecord> Named(const wchar_t* name) const {
    std::vector<EventRecord> found;
    for (const EventRecord& event : co_.Events())
      if (event.name == name) found.push_back(event);
    return found;
  }
  static bool Logged(const wchar_t* fragment) {
    return !fakelog::LinesContaining(fragment).empty();
  }
  // The cover opened, seen by the service object and its StatusUpdateEvent fired: the property
  // can read 1 before that event is queued, and a test that freezes events next and counts the
  // queue would then find the cover's event there too.
  void OpenCover() {
    TbxSim_SetCoverOpen(kPrinter, TRUE);
    ASSERT_TRUE(WaitUntil([&] { return Prop(kCoverOpen) == 1; })) << "CoverOpen reported";
    ASSERT_TRUE(WaitUntil([&] { return Fired(11); })) << "the cover's StatusUpdateEvent";
    Flush();
  }
  // Every message posted to the Control Object's thread before now has been handled.
  void Flush() { co_.RunOnThread([] {}); }
  // The recording sub-module's calls of one export (and service id, -1 any) so far.
  long SubCalls(long exportId, long id = -1) const {
    long n = 0;
    for (const RecSubCall& call : sub_.Calls())
      n += call.exportId == exportId && (id == -1 || call.id == id);
    return n;
  }
  // The object's records fail from the `skip`-th on, made on the Control Object's thread,
  // where the object's calls run (-1: none fails).
  void FailRecord(long skip) {
    co_.RunOnThread([&] { so_->FailRecordForTest(skip); });
  }
  // Enabling reports the cover and the paper (the object opened here, or `so`): those events
  // are fired and forgotten, the last of them too, which a busy machine may post after the
  // first was handled.
  void ForgetEnablingReport(CPOSPrinter* so = nullptr) {
    ASSERT_TRUE(WaitUntil([&] { return !Named(L"SOStatusUpdate").empty(); }));
    ASSERT_NO_FATAL_FAILURE(FlushEvents(so));
    co_.ClearEvents();
  }
  // The Status of each StatusUpdateEvent fired, in order.
  std::vector<long> Statuses() const {
    std::vector<long> statuses;
    for (const EventRecord& event : Named(L"SOStatusUpdate")) statuses.push_back(event.numbers.at(0));
    return statuses;
  }
  bool Fired(long status) const {
    const std::vector<long> statuses = Statuses();
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  }
  // In firing order: the OutputID of each OutputCompleteEvent, and -1001 for each idle report
  // (StatusUpdate 1001).
  std::vector<long> CompletionsAndIdle() const {
    std::vector<long> order;
    for (const EventRecord& event : co_.Events()) {
      if (event.name == L"SOOutputComplete") order.push_back(event.numbers.at(0));
      if (event.name == L"SOStatusUpdate" && event.numbers.at(0) == 1001) order.push_back(-1001);
    }
    return order;
  }
  // How many OutputCompleteEvents were fired for this OutputID.
  size_t Completions(long outputId) const {
    size_t n = 0;
    for (const EventRecord& event : Named(L"SOOutputComplete")) n += event.numbers.at(0) == outputId;
    return n;
  }
  // The output error the send thread waits on, its event still posted to the window and not
  // yet handled: on the window's thread, while that thread does not pump.
  CErrorEvent* PostedError() const {
    MSG message;
    if (!PeekMessageA(&message, so_->Window()->Handle(), QueryRetryMessage(), QueryRetryMessage(),
                      PM_NOREMOVE))
      return nullptr;
    return static_cast<CErrorEvent*>(reinterpret_cast<COPOSEvent*>(message.lParam));
  }
  // Every message handled, then every event the event thread had left to post fired (of the
  // object opened here, or `so`).
  void FlushEvents(CPOSPrinter* so = nullptr) {
    if (!so) so = so_;
    Flush();
    ASSERT_TRUE(WaitUntil([&] { return so->QueuedEventCount() == 0; }));
    Flush();
  }

  std::unique_ptr<sotest::DeviceKey> key_;
  RecordingSubModule sub_{sotest::RecordingSubPath().c_str()};
  costandin::ControlObject co_;
  CPOSPrinter* so_ = nullptr;  // valid while the Control Object holds it
};

// Index of the first log line with `fragment`, or -1.
long LineIndex(const std::vector<fakelog::Line>& lines, const std::wstring& fragment) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].text.find(fragment) != std::wstring::npos) return static_cast<long>(i);
  return -1;
}

// ---- the Control Object as the tests see it -------------------------------------------

// The stand-in takes events fired on other threads than its own as the standard Control
// Object does: the firing thread is held until the handler has run and gets SOError's answer
// back; an event waits while FreezeEvents is set; none is delivered from ReleaseDevice until
// ClaimDevice is passed down, whatever the claim answers; Close throws away what waits and
// lets its firing thread go. Close gives the Control Object's only reference back.
TEST_F(CallbackHandler, TheControlObjectTakesEventsFromOtherThreadsAsTheStandardOneDoes) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
  CPOSPrinter* so = so_;
  so->AddRef();  // the test's own: a firing thread may still return into the object
  auto fireElsewhere = [&](long status) {
    std::thread([&] { (void)so->Driver().SOStatusUpdate(status); }).join();
  };
  co_.SetHandler(L"SOError", [](const EventRecord&, long* errorResponse) { *errorResponse = 12; });
  long response = 11;
  std::thread([&] { (void)so->Driver().SOError(111, 0, 1, &response); }).join();
  EXPECT_EQ(response, 12) << "the handler's answer reached the firing thread";
  EXPECT_EQ(Named(L"SOError").size(), 1u) << "handled before the firing returned";
  fireElsewhere(21);
  EXPECT_EQ(Statuses(), (std::vector<long>{21}));

  ASSERT_EQ(SetNumber(kFreezeEvents, 1), OPOS_SUCCESS);
  auto frozen = std::async(std::launch::async, [&] { (void)so->Driver().SOStatusUpdate(22); });
  EXPECT_EQ(frozen.wait_for(std::chrono::seconds(1)), std::future_status::timeout)
      << "the firing thread waits while events are frozen";
  EXPECT_EQ(Statuses(), (std::vector<long>{21}));
  ASSERT_EQ(SetNumber(kFreezeEvents, 0), OPOS_SUCCESS);
  ASSERT_EQ(frozen.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(Statuses(), (std::vector<long>{21, 22}));

  ASSERT_EQ(Call(L"ReleaseDevice"), OPOS_SUCCESS);
  fireElsewhere(23);
  EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(-2)}), OPOS_E_ILLEGAL);
  fireElsewhere(24);
  ASSERT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
  std::thread waiting;
  co_.RunOnThread([&] {
    waiting = std::thread([&] { (void)so->Driver().SOStatusUpdate(25); });
    // Posted to the Control Object's window, which this call keeps from being handled.
    ASSERT_TRUE(WaitUntil([] {
      MSG message;
      return PeekMessageW(&message, nullptr, WM_USER, 0x7FFF, PM_NOREMOVE) != 0;
    }));
    EXPECT_EQ(Call(L"Close"), OPOS_SUCCESS);
  });
  waiting.join();  // let go by Close
  Flush();
  EXPECT_EQ(Statuses(), (std::vector<long>{21, 22, 24}));
  for (const EventRecord& event : co_.Events())
    EXPECT_NE(event.threadId, co_.ThreadId()) << "recorded with the thread that fired it";
  EXPECT_FALSE(co_.HasObject()) << "Close gave the Control Object's reference back";
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 1) << "only the test's reference is left";
  so->Release();
  so_ = nullptr;
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0);
}

// Each OpenService through the Control Object opens a new object; one while open is refused
// by the Control Object itself and never reaches the object.
TEST_F(CallbackHandler, EveryOpenThroughTheControlObjectCreatesANewObject) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
  IDispatch* first = co_.Object();
  fakelog::Clear();
  EXPECT_EQ(Call(L"OpenService", {Arg::Text(L"POSPrinter"), Arg::Text(L"SoCallbackDevice"),
                                  Arg::Sink()}),
            OPOS_E_ILLEGAL);
  EXPECT_TRUE(fakelog::LinesContaining(L"The device is open already.").empty())
      << "not passed down";
  EXPECT_EQ(Call(L"GetOpenResult"), 301) << "the Control Object's own: already open";
  EXPECT_EQ(co_.Object(), first);
  ASSERT_EQ(Call(L"Close"), OPOS_SUCCESS);
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0) << "destroyed with its Close";
  ASSERT_EQ(Call(L"OpenService", {Arg::Text(L"POSPrinter"), Arg::Text(L"SoCallbackDevice"),
                                  Arg::Sink()}),
            OPOS_SUCCESS);
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 1);
  EXPECT_EQ(Call(L"GetOpenResult"), 0) << "set by the successful open";
  so_ = Held();
  ASSERT_NE(so_, nullptr);
  EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
}

// Events fired on other threads reach the handlers one at a time: the Control Object takes a
// lock before it posts one, so a second thread's firing waits there, unposted, while the
// first one's handler runs and pumps messages (as a MessageBox does).
TEST_F(CallbackHandler, TheControlObjectDeliversOtherThreadsEventsOneAtATime) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
  CPOSPrinter* so = so_;
  std::thread second;
  bool waiting = false, posted = true;
  std::vector<long> seenInside;
  co_.SetHandler(L"SOStatusUpdate", [&](const EventRecord& event, long*) {
    if (event.numbers != std::vector<long>{21}) return;
    second = std::thread([&] { (void)so->Driver().SOStatusUpdate(22); });
    waiting = WaitUntil([&] { return co_.FiringsWaiting() == 1; });
    MSG message;
    posted = PeekMessageW(&message, nullptr, WM_USER, 0x7FFF, PM_NOREMOVE) != 0;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    seenInside = Statuses();
  });
  std::thread([&] { (void)so->Driver().SOStatusUpdate(21); }).join();
  second.join();  // let go once its event was handled
  co_.ClearHandlers();
  EXPECT_TRUE(waiting) << "the second firing waits at the Control Object's lock";
  EXPECT_FALSE(posted) << "nothing posted while the first event's handler runs";
  EXPECT_EQ(seenInside, (std::vector<long>{21})) << "nothing delivered inside the handler";
  EXPECT_EQ(Statuses(), (std::vector<long>{21, 22}));
}

// ---- the firing outlives the handler ------------------------------------------------

// The application lets go of the Control Object in a handler: the Control Object closes the
// object there and then gives its reference back. The whole Close runs inside the handler,
// and the object is destroyed once the firing that called the handler is done.
TEST_F(CallbackHandler, AControlObjectLetGoInAHandlerClosesTheObjectWhichOutlivesTheFiring) {
  const struct {
    const wchar_t* name;
    std::function<COPOSEvent*()> make;
  } rows[] = {
      {L"SOOutputComplete", [] { return new COutputCompleteEvent(7); }},
      {L"SOStatusUpdate", [] { return new CStatusUpdateEvent(1001); }},
      {L"SODirectIO", [] { return new CDirectIOEvent(5, 6, L"text"); }},
      {L"SOError", [] { return new CErrorEventExt(111, 0, 1, 11, nullptr, 2, 2, "Failure"); }},
  };
  for (const auto& row : rows) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
    long alive = -1;
    CPOSPrinter* so = so_;
    long state = -1;
    co_.SetHandler(row.name, [&](const EventRecord&, long*) {
      co_.ReleaseObject();
      alive = CPOSPrinterSOApp::ObjectCount();
      state = so->GetState();
    });
    fakelog::Clear();
    so_->DoQueueEvent(row.make());
    ASSERT_TRUE(co_.WaitForEvents(1, 30000)) << row.name;
    Flush();
    co_.ClearHandlers();
    so_ = nullptr;
    EXPECT_FALSE(co_.HasObject());
    EXPECT_EQ(alive, 1) << row.name << ": the object is there while its event is fired";
    EXPECT_EQ(state, kClosed) << row.name << ": closed inside the handler";
    const std::vector<fakelog::Line> lines = fakelog::Lines();
    const long fired = LineIndex(lines, std::wstring(L"[Exit    ] ") + row.name);
    const long closed = LineIndex(lines, L"[Enter   ] Close");
    EXPECT_NE(fired, -1) << row.name;
    EXPECT_NE(closed, -1) << row.name;
    EXPECT_LT(closed, fired) << row.name << ": the Control Object closes before it lets go";
    EXPECT_EQ(fakelog::LinesContaining(L"[Enter   ] Close").size(), 1u) << row.name;
    EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0) << row.name;
    EXPECT_EQ(sub_.TakenSlots(), 0) << row.name;
  }
}

// A firing that ends in an exception (out of memory while logging or copying a text; here
// the handler throws it) gives the object's own reference back: the next event is fired as
// usual, and the object goes with the Control Object's reference.
TEST_F(CallbackHandler, AFiringThatThrowsGivesTheObjectsReferenceBack) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
  co_.SetHandler(L"SOStatusUpdate", [](const EventRecord& event, long*) {
    if (event.numbers == std::vector<long>{11}) throw std::bad_alloc();
  });
  co_.RunOnThread([&] {
    so_->DoQueueEvent(new CStatusUpdateEvent(11));
    so_->DoQueueEvent(new CStatusUpdateEvent(12));
  });
  ASSERT_TRUE(WaitUntil([&] { return Fired(12); }));
  Flush();
  co_.ClearHandlers();
  EXPECT_EQ(Statuses(), (std::vector<long>{11, 12}));
  ASSERT_EQ(Call(L"Close"), OPOS_SUCCESS);
  so_ = nullptr;
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0) << "no reference of the firing left taken";
}

// Dropped without Close while the next event is already posted to its window: the object
// ends its device, but the Control Object it was dropped by is not called back.
TEST_F(CallbackHandler, AnObjectDroppedWithEventsPostedDoesNotCallBack) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
  ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
  const HWND window = so_->Window()->Handle();
  bool posted = false;
  co_.SetHandler(L"SOStatusUpdate", [&](const EventRecord& event, long*) {
    if (event.numbers != std::vector<long>{11}) return;
    TbxSim_SetCoverOpen(kPrinter, FALSE);
    // The cover-closed event waits in the window's queue while this handler runs.
    posted = WaitUntil([&] {
      MSG message;
      return PeekMessageA(&message, window, COFireEventNotifyMessage(),
                          COFireEventNotifyMessage(), PM_NOREMOVE) != 0;
    });
    co_.ReleaseObject();
  });
  TbxSim_SetCoverOpen(kPrinter, TRUE);
  ASSERT_TRUE(WaitUntil([&] { return !co_.HasObject(); }));
  Flush();
  so_ = nullptr;
  EXPECT_TRUE(posted) << "the cover-closed event was posted";
  std::vector<std::vector<long>> fired;
  for (const EventRecord& event : Named(L"SOStatusUpdate")) fired.push_back(event.numbers);
  EXPECT_EQ(fired, (std::vector<std::vector<long>>{{11}})) << "nothing after the drop";
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0);
  EXPECT_EQ(TbxSim_GetOpenHandleCount(kPrinter), 0) << "the device was closed";
}

// ---- Close, disable and release from the handlers -----------------------------------

// Close in the error handler closes the whole device there; the Control Object lets go of the
// object, which the test still holds here to ask it directly: it answers as closed.
TEST_F(CallbackHandler, CloseInTheErrorHandlerLeavesTheObjectClosed) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
  ASSERT_NO_FATAL_FAILURE(OpenCover());
  ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
  CPOSPrinter* so = so_;
  so->AddRef();
  long closed = -1;
  co_.SetHandler(L"SOError", [&](const EventRecord&, long*) { closed = Call(L"Close"); });
  ASSERT_EQ(PrintNormal(L"Lost\n"), OPOS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return closed != -1; })) << "the error was raised";
  Flush();
  so_ = nullptr;
  EXPECT_EQ(closed, OPOS_SUCCESS);
  EXPECT_FALSE(co_.HasObject());
  fakelog::Clear();
  co_.RunOnThread([&] {
    EXPECT_EQ(so->GetState(), kClosed);
    EXPECT_EQ(so->Claim(0), OPOS_E_CLOSED);
    EXPECT_EQ(so->ReleaseDevice(), OPOS_E_CLOSED);
    EXPECT_EQ(so->Close(), OPOS_E_CLOSED);
  });
  EXPECT_FALSE(Logged(L"Wait for state idle")) << "nothing closes twice";
  EXPECT_EQ(TbxSim_GetOpenHandleCount(kPrinter), 0);
  so->Release();
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0);
}

// With output pending (a confirmation that never comes, or an error the application has
// not seen yet) disabling and releasing answer 113 and set State idle; the second call
// succeeds, and a waiting error is answered clear.
TEST_F(CallbackHandler, DisableAndReleaseWhileOutputIsPendingSucceedTheSecondTime) {
  const struct {
    const char* pending;
    bool release;
    bool error;
  } rows[] = {
      {"a confirmation that never comes", false, false},
      {"a confirmation that never comes", true, false},
      {"an error not yet fired", false, true},
      {"an error not yet fired", true, true},
  };
  for (const auto& row : rows) {
    const std::string name = std::string(row.pending) + (row.release ? ": Release" : ": disable");
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, "1"));
    // No give-up (112), however slowly the row runs: it would change State and the answers
    // checked. Only this object's, which the next Open closes.
    so_->Channel()->SetResponseTimeout(sotest::kNoGiveUpMs);
    if (row.error) {
      ASSERT_NO_FATAL_FAILURE(OpenCover());
      ASSERT_EQ(SetNumber(kFreezeEvents, 1), OPOS_SUCCESS);
    } else {
      TbxSim_HoldCompletions(kPrinter, 0);  // the printer's answers never come
    }
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    ASSERT_EQ(PrintNormal(L"Pending\n"), OPOS_SUCCESS);
    if (row.error) {
      ASSERT_TRUE(WaitUntil([&] { return so_->QueuedEventCount() == 1; })) << name;
    } else {
      ASSERT_TRUE(WaitUntil([&] { return TbxSimWritten(kPrinter).find("Pending") != std::string::npos; }));
    }
    ASSERT_EQ(Prop(kState), kBusy) << name;
    auto act = [&] { return row.release ? Call(L"ReleaseDevice") : SetNumber(kDeviceEnabled, 0); };
    EXPECT_EQ(act(), OPOS_E_BUSY) << name;
    EXPECT_EQ(Prop(kState), kIdle) << name;
    EXPECT_TRUE(so_->Channel()->HasPendingOutput()) << name;
    EXPECT_EQ(act(), OPOS_SUCCESS) << name;
    EXPECT_EQ(Prop(kDeviceEnabled), 0) << name;
    EXPECT_EQ(Prop(kClaimed), row.release ? 0 : 1) << name;
    if (row.error) {
      (void)SetNumber(kFreezeEvents, 0);
      Flush();
      EXPECT_TRUE(Named(L"SOError").empty()) << name << ": answered clear, not fired";
    }
    // The error was answered clear; a release ends the threads, which drop what waits.
    if (row.error || row.release) {
      EXPECT_TRUE(WaitUntil([&] { return !so_->Channel()->HasPendingOutput(); })) << name;
    }
  }
}

// ---- ClearOutput, the recovery call --------------------------------------------------

// The application answers an output error with clear and recovers with ClearOutput, which
// blocks its thread while the printer resets: the reset takes the printer offline and
// back, and the recovery ends on the printer's reports of that. A
// printer that stays online through its reset reports no change to online: its last
// report stands, and the recovery does not wait for a report that never comes.
TEST_F(CallbackHandler, ClearOutputAfterAnErrorEndsOnThePrintersReports) {
  const struct {
    const char* completionTiming;
    DWORD resetOfflineMs;
    bool recovered;  // "Device recovery": the printer went offline and came back
  } rows[] = {
      {"0", TBXSIM_DEFAULT_RESET_OFFLINE_MS, true},
      {"1", TBXSIM_DEFAULT_RESET_OFFLINE_MS, true},
      {"1", 0, false},
  };
  for (const auto& row : rows) {
    const std::string name = std::string("mode ") + row.completionTiming + ", offline " +
                             std::to_string(row.resetOfflineMs) + " ms";
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, row.completionTiming));
    TbxSim_SetResetOfflineTime(kPrinter, row.resetOfflineMs);
    ASSERT_NO_FATAL_FAILURE(OpenCover());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    std::atomic<bool> answered{false};
    co_.SetHandler(L"SOError", [&](const EventRecord&, long* errorResponse) {
      TbxSim_SetCoverOpen(kPrinter, FALSE);
      *errorResponse = 12;
      answered = true;
    });
    ASSERT_EQ(PrintNormal(L"Dropped\n"), OPOS_SUCCESS);
    ASSERT_TRUE(WaitUntil([&] { return answered.load(); })) << name;
    Flush();
    co_.ClearHandlers();
    fakelog::Clear();
    EXPECT_EQ(Call(L"ClearOutput"), OPOS_SUCCESS) << name;
    EXPECT_EQ(TbxSim_GetCallCount(kPrinter, "Reset"), 1) << name;
    EXPECT_FALSE(Logged(L"RestorePrinter error(Online)")) << name;
    EXPECT_EQ(Logged(L"RestorePrinter error(Offline)"), !row.recovered) << name;
    EXPECT_EQ(Logged(L"Device recovery"), row.recovered) << name;
    ASSERT_TRUE(WaitUntil([&] { return Prop(kState) == kIdle; })) << name;
    ASSERT_EQ(SetNumber(kAsyncMode, 0), OPOS_SUCCESS);
    EXPECT_EQ(PrintNormal(L"Next\n"), OPOS_SUCCESS) << name << ": the printer is back";
    const std::string written = TbxSimWritten(kPrinter);
    EXPECT_EQ(written.find("Dropped"), std::string::npos) << name;
  }
}

// An online report from before the reset, handled after ClearOutput began, must not end
// the recovery: the printer's offline report clears it, and the recovery waits for the
// printer to come back. The recording sub-module lets the test make each report.
TEST_F(CallbackHandler, AnOnlineReportFromBeforeTheResetDoesNotEndTheRecovery) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
  auto status = reinterpret_cast<PrnStatusFn>(
      sub_.GetCallbackWord(PRN_CALLBACK_STATUS_FUNCTION_SET, 0));
  void* context = nullptr;
  for (const RecSubCall& call : sub_.Calls())
    if (call.exportId == RECSUB_INIT_SUBSO) context = call.callbackContext;
  ASSERT_TRUE(status && context);
  auto report = [&](long power) {
    PrnStatusRecord record;
    std::memset(&record, 0xFF, sizeof record);
    record.powerState = power;
    status(&record, power, context);
  };
  auto resets = [&] {
    long count = 0;
    for (const RecSubCall& call : sub_.Calls())
      count += call.exportId == RECSUB_OTHER_METHOD && call.id == PRN_SERVICE_RESTORE_PRINTER;
    return count;
  };
  fakelog::Clear();
  auto clear = std::async(std::launch::async, [&] { return Call(L"ClearOutput"); });
  ASSERT_TRUE(WaitUntil([&] { return resets() == 1; }));
  report(2001);  // from before the reset, handled late
  report(2004);  // the reset
  // A recovery ended by the old report ends within a step of the offline one.
  EXPECT_EQ(clear.wait_for(std::chrono::seconds(3)), std::future_status::timeout)
      << "the recovery ended while the printer was still offline";
  report(2001);  // back online
  ASSERT_EQ(clear.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(clear.get(), OPOS_SUCCESS);
  EXPECT_TRUE(Logged(L"Device recovery"));
  EXPECT_FALSE(Logged(L"RestorePrinter error"));
}

// The send thread has not taken the request yet (here it is not running at all) when
// ClearOutput drops it: no idle notice will come, and nothing is pending any more.
TEST_F(CallbackHandler, ClearOutputOfARequestNotTakenYetLeavesStateIdle) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
  ASSERT_TRUE(so_->Channel()->StopSendThread());
  ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
  ASSERT_EQ(PrintNormal(L"Never sent\n"), OPOS_SUCCESS);
  ASSERT_EQ(Prop(kState), kBusy);
  EXPECT_EQ(Call(L"ClearOutput"), OPOS_SUCCESS);
  EXPECT_FALSE(so_->Channel()->HasPendingOutput());
  EXPECT_EQ(Prop(kState), kIdle);
  ASSERT_TRUE(so_->Channel()->StartSendThread());
  EXPECT_EQ(TbxSimWritten(kPrinter).find("Never sent"), std::string::npos);
}

// FlagWhenIdle set while asynchronous lines wait, and ClearOutput drops them: it reports idle
// itself, before it returns, with the one StatusUpdateEvent 1001. The send thread either took
// none of the lines (it is stopped here), so no idle notice of its own comes, or holds the
// first while its output error waits in the window (the cover is open), and the notice it
// posts once ClearOutput answered that error finds nothing left to report. The recovery's
// last line waits for the send thread to let go, so that ClearOutput's end finds nothing
// pending in either row.
TEST_F(CallbackHandler, ClearOutputReportsFlagWhenIdleOnce) {
  const struct {
    const char* waiting;
    bool stopped;  // the send thread is stopped, else the first line's error holds it
  } rows[] = {{"behind a stopped send thread", true}, {"behind an output error", false}};
  for (const auto& row : rows) {
    for (const char* completionTiming : {"0", "1"}) {
      const std::string name = std::string(row.waiting) + ", mode " + completionTiming;
      ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
      ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
      if (row.stopped) {
        ASSERT_TRUE(so_->Channel()->StopSendThread()) << name;
      } else {
        ASSERT_NO_FATAL_FAILURE(OpenCover());
      }
      ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
      fakelog::SetLineHook([&](const fakelog::Line& line) {
        if (line.text.find(L"Device recovery") == std::wstring::npos) return;
        (void)WaitUntil([&] { return !so_->Channel()->HasPendingOutput(); });
      });
      long flagBefore = -1, cleared = -1, state = -1, flag = -1;
      bool noticed = false;
      co_.RunOnThread([&] {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(PrintNormal(L"Dropped\n"), OPOS_SUCCESS) << name;
        if (!row.stopped) {
          ASSERT_TRUE(WaitUntil([&] { return PostedError() != nullptr; })) << name;
          TbxSim_SetCoverOpen(kPrinter, FALSE);
          ASSERT_TRUE(WaitUntil([&] { return Prop(kCoverOpen) == 0; })) << name;
        }
        ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS) << name;
        flagBefore = Prop(kFlagWhenIdle);
        cleared = Call(L"ClearOutput");
        state = Prop(kState);
        flag = Prop(kFlagWhenIdle);
        if (row.stopped) return;
        noticed = WaitUntil([&] {
          MSG message;
          return PeekMessageA(&message, so_->Window()->Handle(), WhenIdleMessage(),
                              WhenIdleMessage(), PM_NOREMOVE) != 0;
        });
      });
      fakelog::SetLineHook(nullptr);
      if (row.stopped) {
        ASSERT_TRUE(so_->Channel()->StartSendThread()) << name;
      }
      ASSERT_NO_FATAL_FAILURE(FlushEvents());
      EXPECT_EQ(flagBefore, 1) << name << ": kept while busy";
      EXPECT_EQ(cleared, OPOS_SUCCESS) << name;
      EXPECT_EQ(state, kIdle) << name;
      EXPECT_EQ(flag, 0) << name << ": taken by ClearOutput's idle";
      EXPECT_EQ(noticed, !row.stopped) << name << ": the send thread's own idle notice";
      const std::vector<long> statuses = Statuses();
      EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 1001L), 1) << name;
      EXPECT_EQ(Prop(kFlagWhenIdle), 0) << name;
      EXPECT_TRUE(Named(L"SOError").empty()) << name;
      EXPECT_EQ(TbxSimWritten(kPrinter).find("Dropped"), std::string::npos) << name;
    }
  }
}

// ---- the interactive check's button ---------------------------------------------------

// While the dialog is up, a handler closes the device, or queues output that waits on an
// error only this thread can answer: the button refuses instead of using what is gone or
// waiting behind that output for good.
TEST_F(CallbackHandler, TheCheckHealthButtonRefusesWhatAHandlerLeftBehind) {
  const struct {
    const char* handler;
    std::function<void()> act;
    std::function<bool(CPOSPrinter*)> ready;  // the operator's wait before the press
    const char* shown;
    long result;
  } rows[] = {
      {"closes the device",
       [this] { EXPECT_EQ(Call(L"Close"), OPOS_SUCCESS); },
       [](CPOSPrinter* so) { return WaitUntil([&] { return so->GetState() == kClosed; }); },
       "101", OPOS_E_CLOSED},
      {"prints behind an error",
       [this] {
         EXPECT_EQ(SetNumber(kFreezeEvents, 1), OPOS_SUCCESS);
         EXPECT_EQ(PrintNormal(L"Behind\n"), OPOS_SUCCESS);
       },
       [](CPOSPrinter* so) {
         if (!WaitUntil([&] { return so->QueuedEventCount() == 1; })) return false;
         // The cover closes again, so the check itself could print; the output ahead of
         // it still waits for the answer to its error.
         TbxSim_SetCoverOpen(kPrinter, FALSE);
         return WaitUntil([&] { return so->Properties().CoverOpen == 0; });
       },
       "113", OPOS_E_BUSY},
  };
  for (const auto& row : rows) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    std::atomic<bool> acted{false};
    co_.SetHandler(L"SOStatusUpdate", [&](const EventRecord& event, long*) {
      if (event.numbers != std::vector<long>{11} || acted) return;
      row.act();
      acted = true;
    });
    std::string shown;
    bool deadlocked = false;
    CPOSPrinter* so = so_;
    std::thread operatorThread([&] {
      HWND dialog = sotest::WaitForShown([] { return FindWindowA(nullptr, kDialogCaption); });
      if (!dialog) return;
      TbxSim_SetCoverOpen(kPrinter, TRUE);  // the handler runs in the dialog's loop
      if (WaitUntil([&] { return acted.load(); }) && row.ready(so)) sotest::Click(dialog, IDOK);
      DWORD_PTR ignored = 0;
      if (!SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, sotest::kDialogSafetyMs,
                               &ignored)) {
        deadlocked = true;
        so->ClaimObject()->SetEnabled(false);  // ends the send thread's wait
      }
      shown = sotest::ItemText(dialog, 18001);
      sotest::Click(dialog, IDCANCEL);
    });
    const long result = Call(L"CheckHealth", {Arg::Long(3)});
    operatorThread.join();
    co_.ClearHandlers();
    EXPECT_TRUE(acted) << row.handler;
    EXPECT_FALSE(deadlocked) << row.handler;
    EXPECT_EQ(shown, row.shown) << row.handler;
    EXPECT_EQ(result, row.result) << row.handler;
    EXPECT_EQ(TbxSimWritten(kPrinter).find("Interactive HCheck"), std::string::npos)
        << row.handler << ": nothing was printed";
    TbxSim_SetCoverOpen(kPrinter, FALSE);
    co_.SetErrorResponse(12);
    if (Prop(kState) != kClosed) (void)SetNumber(kFreezeEvents, 0);
    Drop();
    co_.ClearErrorResponse();
  }
}

// ---- open twice, destroyed elsewhere, closed after output ----------------------------

// Binding the sub-module again would free it while the worker threads call it. A Control
// Object never passes an OpenService down to an open object (it refuses it itself); a caller
// that calls the object directly can.
TEST_F(CallbackHandler, OpenServiceCalledDirectlyOnAnOpenObjectIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording, "1"));
  auto count = [&](long exportId) {
    long n = 0;
    for (const RecSubCall& call : sub_.Calls()) n += call.exportId == exportId;
    return n;
  };
  const long slot = so_->Channel()->Slot();
  fakelog::Clear();
  sotest::Bstr deviceClass("POSPrinter"), deviceName(kDevice);
  long refused = -1;
  co_.RunOnThread([&] { refused = so_->OpenService(deviceClass, deviceName, co_.Sink()); });
  EXPECT_EQ(refused, OPOS_E_ILLEGAL);
  const auto lines = fakelog::LinesContaining(L"[Info    ] The device is open already.");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].category, 0x2u);
  EXPECT_EQ(count(RECSUB_INIT_SUBSO), 1);
  EXPECT_EQ(count(RECSUB_TERMINATE_SUBSO), 0);
  EXPECT_EQ(so_->Channel()->Slot(), slot);
  EXPECT_EQ(Prop(kState), kIdle);
  EXPECT_EQ(Prop(kClaimed), 1);
  EXPECT_EQ(Prop(kDeviceEnabled), 1);
  EXPECT_EQ(Call(L"GetOpenResult"), 0);
  // The receive thread still polls the slot it was given.
  const long polls = sub_.CallCount();
  ASSERT_TRUE(WaitUntil([&] { return sub_.CallCount() > polls + 2; }));
  EXPECT_EQ(sub_.Calls().back().slot, slot);
}

// The object's last reference goes without Close on another thread than the window's: the
// window is closed by its own thread later, and until then the module stays loaded. A
// Control Object closes first; a caller that holds the object itself need not.
TEST_F(CallbackHandler, AnObjectDroppedUnclosedOffItsWindowsThreadKeepsTheModuleLoaded) {
  ASSERT_NO_FATAL_FAILURE(WriteKey(Sub::kRecording));
  CPOSPrinter* so = sotest::NewServiceObject();
  ASSERT_NE(so, nullptr);
  sotest::Bstr deviceClass("POSPrinter"), deviceName(kDevice);
  long opened = -1;
  co_.RunOnThread([&] { opened = so->OpenService(deviceClass, deviceName, co_.Sink()); });
  ASSERT_EQ(opened, OPOS_SUCCESS);
  const HWND window = so->Window()->Handle();
  // The window's thread is held busy while the object goes on this one.
  ScopedHandle inside(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ScopedHandle gate(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread holder([&] {
    co_.RunOnThread([&] {
      SetEvent(inside.get());
      WaitForSingleObject(gate.get(), INFINITE);
    });
  });
  WaitForSingleObject(inside.get(), INFINITE);
  so->Release();
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 1) << "the window is still there";
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(CPOSPrinterSOApp::CanUnloadNow());
  SetEvent(gate.get());
  holder.join();
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }));
  EXPECT_TRUE(CPOSPrinterSOApp::CanUnloadNow());
}

// Close right after asynchronous output, before the application's thread has handled
// the idle notice (only it could set State idle): with nothing pending Close does not wait.
TEST_F(CallbackHandler, CloseAfterAsynchronousOutputDoesNotWaitForTheIdleNotice) {
  for (const char* completionTiming : {"0", "1"}) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    long state = 0, closed = -1;
    bool drained = false;
    co_.RunOnThread([&] {
      ASSERT_EQ(PrintNormal(L"Last\n"), OPOS_SUCCESS);
      drained = WaitUntil([&] { return !so_->Channel()->HasPendingOutput(); });
      state = Prop(kState);
      fakelog::Clear();
      closed = Call(L"Close");
    });
    EXPECT_TRUE(drained) << completionTiming;
    EXPECT_EQ(state, kBusy) << completionTiming << ": the idle notice waits in the queue";
    EXPECT_EQ(closed, OPOS_SUCCESS) << completionTiming;
    EXPECT_FALSE(Logged(L"Wait for state idle")) << completionTiming;
    EXPECT_FALSE(Logged(L"State busy to idle")) << completionTiming;
    EXPECT_NE(TbxSimWritten(kPrinter).find("Last"), std::string::npos) << completionTiming;
  }
}

// ---- handlers inside Close's drain and the dialog, errors answered, an idle report ----

// Two events wait in the window when Close begins. A handler inside Close that closed again
// would make the Control Object give its one reference back twice. Once Close has begun
// nothing is fired: the handler that would close again or drop the object never runs, and
// the object goes once, when the last reference goes (the test's own, which tells a release
// too many from the right end).
TEST_F(CallbackHandler, AHandlerInsideClosesDrainEndsTheFiring) {
  const struct {
    const char* handler;
    bool close;
    bool release;
  } rows[] = {
      {"closes again", true, false},
      {"closes again and drops the object", true, true},
      {"drops the object", false, true},
  };
  for (const auto& row : rows) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
    CPOSPrinter* so = so_;
    so->AddRef();
    long inner = -1, outer = -1;
    co_.SetHandler(L"SOStatusUpdate", [&](const EventRecord&, long*) {
      if (row.close) inner = Call(L"Close");
      if (row.release) co_.ReleaseObject();
    });
    co_.RunOnThread([&] {
      so->DoQueueEvent(new CStatusUpdateEvent(11));
      so->DoQueueEvent(new CStatusUpdateEvent(12));
      // Both posted to the window, which only Close's drain pumps now.
      ASSERT_TRUE(WaitUntil([&] { return so->QueuedEventCount() == 0; }));
      fakelog::Clear();
      outer = Call(L"Close");
    });
    Flush();
    co_.ClearHandlers();
    EXPECT_EQ(outer, OPOS_SUCCESS) << row.handler;
    EXPECT_EQ(inner, -1) << row.handler << ": no handler ran inside Close";
    EXPECT_TRUE(Statuses().empty()) << row.handler;
    EXPECT_EQ(fakelog::LinesContaining(L"Event dropped.").size(), 2u) << row.handler;
    EXPECT_EQ(sub_.TakenSlots(), 0) << row.handler;
    co_.ReleaseObject();
    so_ = nullptr;
    const long alive = CPOSPrinterSOApp::ObjectCount();
    EXPECT_EQ(alive, 1) << row.handler << ": the test's reference still holds the object";
    if (alive == 1) so->Release();
    EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0) << row.handler;
  }
}

// A caller that holds the object itself (no Control Object: one closes before it lets go)
// drops its last reference from a handler while the check-health dialog is up: the event
// that comes next is dropped, not fired into it.
TEST_F(CallbackHandler, AnEventAfterTheLastReferenceWentDuringTheDialogIsDropped) {
  ASSERT_NO_FATAL_FAILURE(WriteKey(Sub::kPrennik));
  CPOSPrinter* so = sotest::NewServiceObject();
  ASSERT_NE(so, nullptr);
  sotest::Bstr deviceClass("POSPrinter"), deviceName(kDevice);
  co_.RunOnThread([&] {
    ASSERT_EQ(so->OpenService(deviceClass, deviceName, co_.Sink()), OPOS_SUCCESS);
    ASSERT_EQ(so->Claim(5000), OPOS_SUCCESS);
    so->SetPropertyNumber(kDeviceEnabled, 1);
    ASSERT_EQ(so->Properties().ResultCode, OPOS_SUCCESS);
  });
  ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport(so));
  std::atomic<bool> released{false};
  co_.SetHandler(L"SOStatusUpdate", [&](const EventRecord& event, long*) {
    if (event.numbers != std::vector<long>{11}) return;
    so->Release();
    released = true;
  });
  fakelog::Clear();
  bool handled = false;
  std::thread operatorThread([&] {
    HWND dialog = sotest::WaitForShown([] { return FindWindowA(nullptr, kDialogCaption); });
    if (!dialog) return;
    TbxSim_SetCoverOpen(kPrinter, TRUE);
    if (WaitUntil([&] { return released.load(); })) {
      TbxSim_SetCoverOpen(kPrinter, FALSE);
      // Fired into the Control Object, or dropped.
      handled = WaitUntil([&] { return Statuses().size() > 1 || Logged(L"Event dropped."); });
    }
    sotest::Click(dialog, IDCANCEL);
  });
  // Through the object's own IDispatch, which holds the object for the call.
  co_.RunOnThread([&] {
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"CheckHealth")};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(so->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
    VARIANTARG level;
    VariantInit(&level);
    V_VT(&level) = VT_I4;
    V_I4(&level) = 3;
    DISPPARAMS params = {&level, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    (void)so->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &result,
                     nullptr, nullptr);
    VariantClear(&result);
  });
  operatorThread.join();
  co_.ClearHandlers();
  EXPECT_TRUE(released);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Statuses(), std::vector<long>{11});
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0);
}

// The application answers an output error and, in the same handler, disables (113) and
// releases, or closes, opens, claims and enables again: nothing is pending after that, so
// State reads idle and a synchronous print goes through.
TEST_F(CallbackHandler, AHandlerThatEndsTheOutputLeavesStateIdle) {
  const struct {
    const char* handler;
    std::function<void()> act;
    bool claimAgain;
  } rows[] = {
      {"disables (113) and releases",
       [this] {
         EXPECT_EQ(SetNumber(kDeviceEnabled, 0), OPOS_E_BUSY);
         EXPECT_EQ(Call(L"ReleaseDevice"), OPOS_SUCCESS);
       },
       true},
      {"closes, opens, claims and enables",
       [this] {
         EXPECT_EQ(Call(L"Close"), OPOS_SUCCESS);
         EXPECT_EQ(Call(L"OpenService", {Arg::Text(L"POSPrinter"),
                                         Arg::Text(L"SoCallbackDevice"), Arg::Sink()}),
                   OPOS_SUCCESS);
         EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
         EXPECT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
       },
       false},
  };
  for (const auto& row : rows) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
    ASSERT_NO_FATAL_FAILURE(OpenCover());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    std::atomic<bool> acted{false};
    co_.SetHandler(L"SOError", [&](const EventRecord&, long* errorResponse) {
      TbxSim_SetCoverOpen(kPrinter, FALSE);
      row.act();
      *errorResponse = 12;
      acted = true;
    });
    ASSERT_EQ(PrintNormal(L"Refused\n"), OPOS_SUCCESS);
    ASSERT_TRUE(WaitUntil([&] { return acted.load(); })) << row.handler;
    Flush();
    co_.ClearHandlers();
    so_ = Held();  // a new object once the handler closed and opened
    ASSERT_NE(so_, nullptr) << row.handler;
    EXPECT_FALSE(so_->Channel()->HasPendingOutput()) << row.handler;
    EXPECT_EQ(Prop(kState), kIdle) << row.handler;
    if (row.claimAgain) {
      ASSERT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS) << row.handler;
      ASSERT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS) << row.handler;
    }
    ASSERT_TRUE(WaitUntil([&] { return Prop(kCoverOpen) == 0; })) << row.handler;
    ASSERT_EQ(SetNumber(kAsyncMode, 0), OPOS_SUCCESS);
    EXPECT_EQ(PrintNormal(L"After\n"), OPOS_SUCCESS) << row.handler;
    EXPECT_NE(TbxSimWritten(kPrinter).find("After"), std::string::npos) << row.handler;
  }
}

// The handler of an output error releases and claims again, or closes and opens again, and
// prints a line before it answers clear. The clear is for the output that failed, which the
// release or Close already ended: the line printed afterwards reaches the printer and
// completes once. The send thread is held while the handler runs, so the line still waits
// in the queue when the answer comes.
TEST_F(CallbackHandler, OutputQueuedInTheErrorHandlerAfterItEndedTheOutputIsKept) {
  const struct {
    const char* handler;
    const char* completionTiming;
    std::function<void()> act;
  } forms[] = {
      {"disables (113), releases, claims and enables",
       "0",
       [this] {
         EXPECT_EQ(SetNumber(kDeviceEnabled, 0), OPOS_E_BUSY);
         EXPECT_EQ(Call(L"ReleaseDevice"), OPOS_SUCCESS);
         EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
         EXPECT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
       }},
      {"closes, opens, claims and enables",
       "0",
       [this] {
         EXPECT_EQ(Call(L"Close"), OPOS_SUCCESS);
         EXPECT_EQ(Call(L"OpenService", {Arg::Text(L"POSPrinter"),
                                         Arg::Text(L"SoCallbackDevice"), Arg::Sink()}),
                   OPOS_SUCCESS);
         EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
         EXPECT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
       }},
  };
  for (const auto& form : forms) {
    for (const char* completionTiming : {"0", "1"}) {
      const std::string name = std::string(form.handler) + ", mode " + completionTiming;
      ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
      ASSERT_NO_FATAL_FAILURE(OpenCover());
      ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
      long printed = -1, outputId = -1;
      std::atomic<bool> acted{false};
      co_.SetHandler(L"SOError", [&](const EventRecord&, long* errorResponse) {
        if (acted) return;
        TbxSim_SetCoverOpen(kPrinter, FALSE);
        form.act();
        so_ = Held();  // a new object once the handler closed and opened
        EXPECT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS) << name;
        EXPECT_TRUE(so_->Channel()->StopSendThread()) << name;
        printed = PrintNormal(L"From the handler\n");
        outputId = Prop(kOutputId);
        *errorResponse = 12;
        acted = true;
      });
      ASSERT_EQ(PrintNormal(L"Refused\n"), OPOS_SUCCESS) << name;
      ASSERT_TRUE(WaitUntil([&] { return acted.load(); })) << name;
      Flush();
      ASSERT_TRUE(so_->Channel()->StartSendThread()) << name;
      EXPECT_EQ(printed, OPOS_SUCCESS) << name;
      EXPECT_TRUE(WaitUntil([&] { return Completions(outputId) > 0; })) << name;
      ASSERT_TRUE(WaitUntil([&] { return Prop(kState) == kIdle; })) << name;
      FlushEvents();
      co_.ClearHandlers();
      EXPECT_EQ(Completions(outputId), 1u) << name;
      const std::string written = TbxSimWritten(kPrinter);
      const size_t line = written.find("From the handler");
      EXPECT_NE(line, std::string::npos) << name;
      EXPECT_EQ(written.find("From the handler", line + 1), std::string::npos) << name;
      EXPECT_EQ(written.find("Refused"), std::string::npos) << name;
    }
  }
}

// A write fails while the application's thread is busy: the error's event waits, unhandled,
// in the window. ClearOutput, a disable or a release end that output there and then: its wait
// is answered clear at once (looked at before the send thread could give up on its own), the
// event is neither queued nor fired, the cleared line is not written again (a retry would
// have written it), the synchronous print that follows goes through and State is idle after it.
TEST_F(CallbackHandler, OutputEndedWhileItsErrorIsPostedRaisesNoErrorEvent) {
  const struct {
    const char* ends;
    std::function<void()> end;
    std::function<void()> resume;
  } rows[] = {
      {"ClearOutput", [this] { EXPECT_EQ(Call(L"ClearOutput"), OPOS_SUCCESS); }, [] {}},
      {"a disable (113) and a disable",
       [this] {
         EXPECT_EQ(SetNumber(kDeviceEnabled, 0), OPOS_E_BUSY);
         EXPECT_EQ(SetNumber(kDeviceEnabled, 0), OPOS_SUCCESS);
       },
       [this] { EXPECT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS); }},
      {"a disable (113) and a release",
       [this] {
         EXPECT_EQ(SetNumber(kDeviceEnabled, 0), OPOS_E_BUSY);
         EXPECT_EQ(Call(L"ReleaseDevice"), OPOS_SUCCESS);
       },
       [this] {
         EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
         EXPECT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
       }},
  };
  for (const auto& row : rows) {
    for (const char* completionTiming : {"0", "1"}) {
      const std::string name = std::string(row.ends) + ", mode " + completionTiming;
      ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
      ASSERT_NO_FATAL_FAILURE(OpenCover());
      ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
      long answer = -1, printed = -1;
      size_t queued = 99;
      co_.RunOnThread([&] {
        ASSERT_EQ(PrintNormal(L"Cleared\n"), OPOS_SUCCESS);
        ASSERT_TRUE(WaitUntil([&] { return PostedError() != nullptr; })) << name;
        TbxSim_SetCoverOpen(kPrinter, FALSE);
        ASSERT_TRUE(WaitUntil([&] { return Prop(kCoverOpen) == 0; })) << name;
        row.end();
        // Still posted, not yet handled: answered by what ended the output.
        CErrorEvent* posted = PostedError();
        ASSERT_NE(posted, nullptr) << name;
        answer = posted->Waiter->Get();
        // Handled now: an error ended before it was handled is not queued, where it would
        // wait for the next enable once the event thread has ended.
        MSG message;
        while (PeekMessageA(&message, so_->Window()->Handle(), QueryRetryMessage(),
                            QueryRetryMessage(), PM_REMOVE))
          DispatchMessageA(&message);
        queued = so_->QueuedEventCount();
        row.resume();
        ASSERT_EQ(SetNumber(kAsyncMode, 0), OPOS_SUCCESS);
        printed = PrintNormal(L"Next\n");
      });
      FlushEvents();
      EXPECT_EQ(answer, CErrorWaiter::kClear) << name;
      EXPECT_EQ(queued, 0u) << name << ": the ended error was queued";
      EXPECT_EQ(printed, OPOS_SUCCESS) << name;
      EXPECT_TRUE(Named(L"SOError").empty()) << name;
      EXPECT_EQ(Prop(kState), kIdle) << name;
      const std::string written = TbxSimWritten(kPrinter);
      EXPECT_EQ(written.find("Cleared"), std::string::npos) << name;
      const size_t next = written.find("Next");
      EXPECT_NE(next, std::string::npos) << name;
      EXPECT_EQ(written.find("Next", next + 1), std::string::npos) << name;
    }
  }
}

// The handler disables (113) and leaves the answer at retry: the output that failed is
// written again, held here inside its write, and State reads busy meanwhile.
TEST_F(CallbackHandler, AnOutputResentAfterADisableAnswered113KeepsStateBusy) {
  for (const char* completionTiming : {"0", "1"}) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
    ASSERT_NO_FATAL_FAILURE(OpenCover());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    long disabled = -1;
    co_.SetHandler(L"SOError", [&](const EventRecord&, long*) {
      TbxSim_SetCoverOpen(kPrinter, FALSE);
      TbxSim_HoldWrites(kPrinter, 0);
      disabled = SetNumber(kDeviceEnabled, 0);
    });
    ASSERT_EQ(PrintNormal(L"Resent\n"), OPOS_SUCCESS);
    const bool held = WaitUntil([&] { return TbxSim_GetWaitingWrites(kPrinter) == 1; });
    const long state = Prop(kState);
    TbxSim_HoldWrites(kPrinter, -1);
    ASSERT_TRUE(held) << completionTiming << ": the resend";
    EXPECT_EQ(disabled, OPOS_E_BUSY) << completionTiming;
    EXPECT_EQ(state, kBusy) << completionTiming;
    ASSERT_TRUE(WaitUntil([&] { return !Named(L"SOOutputComplete").empty(); })) << completionTiming;
    ASSERT_TRUE(WaitUntil([&] { return Prop(kState) == kIdle; })) << completionTiming;
    co_.ClearHandlers();
  }
}

// The handler of the last OutputCompleteEvent disables and releases, as an application that
// is done does: the window fires that completion with nothing pending, in either mode.
TEST_F(CallbackHandler, TheLastCompletionsHandlerDisablesAndReleases) {
  for (const char* completionTiming : {"0", "1"}) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    long lastId = -1, disabled = -1, released = -1;
    co_.SetHandler(L"SOOutputComplete", [&](const EventRecord& event, long*) {
      if (event.numbers.at(0) != lastId) return;
      disabled = SetNumber(kDeviceEnabled, 0);
      released = Call(L"ReleaseDevice");
    });
    co_.RunOnThread([&] {
      ASSERT_EQ(PrintNormal(L"First\n"), OPOS_SUCCESS);
      ASSERT_EQ(PrintNormal(L"Last\n"), OPOS_SUCCESS);
      lastId = Prop(kOutputId);
      // Each message to the window is handled as soon as it is posted (bounded).
      const HWND window = so_->Window()->Handle();
      for (int wakes = 0; wakes < 30000 && released == -1; ++wakes) {
        (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, /*ms=*/10, QS_POSTMESSAGE);
        MSG message;
        while (released == -1 && PeekMessageA(&message, window, 0, 0, PM_REMOVE))
          DispatchMessageA(&message);
      }
    });
    Flush();
    co_.ClearHandlers();
    EXPECT_EQ(disabled, OPOS_SUCCESS) << completionTiming;
    EXPECT_EQ(released, OPOS_SUCCESS) << completionTiming;
  }
}

// FlagWhenIdle set and one asynchronous line: its completion queues the OutputCompleteEvent
// and behind it the idle notice. The completion's handler disables and releases once that
// notice is posted to the window too: nothing of the released claim reaches the application
// after ReleaseDevice returned (the standard Control Object passes events fired on its own
// thread on unchecked). The next claim's line completes and reports idle as before.
TEST_F(CallbackHandler, NoEventOfAReleasedClaimReachesTheApplication) {
  for (const char* completionTiming : {"0", "1"}) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
    ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    const HWND window = so_->Window()->Handle();
    long firstId = -1, disabled = -1, released = -1;
    bool posted = false;
    size_t seenAtRelease = 0;
    co_.SetHandler(L"SOOutputComplete", [&](const EventRecord& event, long*) {
      if (event.numbers.at(0) != firstId) return;
      posted = WaitUntil([&] {
        MSG message;
        return PeekMessageA(&message, window, COFireEventNotifyMessage(),
                            COFireEventNotifyMessage(), PM_NOREMOVE) != 0;
      });
      disabled = SetNumber(kDeviceEnabled, 0);
      released = Call(L"ReleaseDevice");
      seenAtRelease = co_.Events().size();
    });
    fakelog::Clear();
    // Both before the completion is handled, on this thread: busy, so FlagWhenIdle waits.
    co_.RunOnThread([&] {
      ASSERT_EQ(PrintNormal(L"First\n"), OPOS_SUCCESS);
      firstId = Prop(kOutputId);
      ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS);
    });
    ASSERT_TRUE(WaitUntil([&] { return released != -1; })) << completionTiming;
    Flush();
    co_.ClearHandlers();
    EXPECT_TRUE(posted) << completionTiming << ": the idle notice was posted before the release";
    EXPECT_EQ(disabled, OPOS_SUCCESS) << completionTiming;
    EXPECT_EQ(released, OPOS_SUCCESS) << completionTiming;
    EXPECT_EQ(co_.Events().size(), seenAtRelease) << completionTiming << ": fired after the release";
    EXPECT_FALSE(Fired(1001)) << completionTiming;
    // The StatusUpdateEvent 1001's line (an idle notice the send thread posted late is dropped
    // too, with a line of its own).
    EXPECT_EQ(fakelog::LinesContaining(L"Event dropped. 5").size(), 1u) << completionTiming;

    ASSERT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS) << completionTiming;
    ASSERT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS) << completionTiming;
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    co_.ClearEvents();
    long nextId = -1;
    co_.RunOnThread([&] {
      ASSERT_EQ(PrintNormal(L"Next\n"), OPOS_SUCCESS);
      nextId = Prop(kOutputId);
      ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS);
    });
    ASSERT_TRUE(WaitUntil([&] { return Fired(1001); })) << completionTiming << ": the idle notice";
    Flush();
    std::vector<std::vector<long>> order;
    for (const EventRecord& event : co_.Events())
      if (event.name == L"SOOutputComplete" || event.numbers == std::vector<long>{1001})
        order.push_back(event.numbers);
    EXPECT_EQ(order, (std::vector<std::vector<long>>{{nextId}, {1001}})) << completionTiming;
  }
}

// Five asynchronous lines wait, the send thread held before it takes the first, when the
// application, handling no message in between, disables (113), releases, claims and enables
// again, or handles the messages before that enable. The stopping send thread writes the
// lines and posts their completions and its idle notice during the release. None of that
// reaches the new claim: each completion is dropped with its "Event dropped." line, no
// OutputCompleteEvent with an OutputID from before the release is fired, FlagWhenIdle set
// before the release is still set for the new claim (its 1001 comes once, at the enable),
// and the next line completes.
TEST_F(CallbackHandler, NoCompletionOfAReleasedClaimReachesTheNextClaim) {
  const struct {
    const char* completionTiming;
    bool enableFirst;  // enabled before the messages are handled
  } rows[] = {{"0", true}, {"1", true}, {"0", false}, {"1", false}};
  for (const auto& row : rows) {
    const std::string name = std::string("mode ") + row.completionTiming +
                             (row.enableFirst ? ", enabled first" : ", handled first");
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, row.completionTiming));
    ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
    // Held at its first take, where it holds no lock, until the stop begins: not in a write,
    // which would hold the release too, whose disable writes to the printer first.
    bool unwrittenAtStop = false;
    sotest::LogGate take(L"Send thread. Get data from queue.",
                         L"Send thread. Wait for thread termination.", [&] {
                           unwrittenAtStop = TbxSimWritten(kPrinter).find("Queued") == std::string::npos;
                         });
    long lastBefore = -1, disabled = -1, released = -1, claimed = -1, enabled = -1;
    bool held = false;
    std::vector<long> posted;  // the OutputIDs whose completions were posted by then
    co_.RunOnThread([&] {
      for (int i = 0; i < 5; ++i) ASSERT_EQ(PrintNormal(L"Queued\n"), OPOS_SUCCESS) << name;
      held = take.WaitHeld();
      if (!held) return;
      lastBefore = Prop(kOutputId);
      ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS) << name;
      fakelog::Clear();
      disabled = SetNumber(kDeviceEnabled, 0);
      released = Call(L"ReleaseDevice");
      claimed = Call(L"ClaimDevice", {Arg::Long(5000)});
      if (row.enableFirst) enabled = SetNumber(kDeviceEnabled, 1);
      MSG message;
      while (PeekMessageA(&message, so_->Window()->Handle(), DataSendCompleteMessage(),
                          DataSendCompleteMessage(), PM_REMOVE)) {
        posted.push_back(static_cast<long>(message.lParam));
        DispatchMessageA(&message);
      }
    });
    take.Open();  // whatever happened, so no thread stays held
    ASSERT_TRUE(held) << name << ": the send thread never took the first line";
    ASSERT_TRUE(take.ByLine() && unwrittenAtStop)
        << name << ": the lines still waited, unwritten, when the stop began";
    FlushEvents();
    EXPECT_EQ(disabled, OPOS_E_BUSY) << name;
    EXPECT_EQ(released, OPOS_SUCCESS) << name;
    EXPECT_EQ(claimed, OPOS_SUCCESS) << name;
    if (row.completionTiming[0] == '0') {
      EXPECT_EQ(posted.size(), 5u) << name << ": the stop wrote every line and completed it";
    }
    EXPECT_EQ(fakelog::LinesContaining(L"Event dropped. 4").size(), posted.size()) << name;
    if (!row.enableFirst) {
      EXPECT_EQ(Prop(kFlagWhenIdle), 1) << name << ": taken by a released claim's idle notice";
      enabled = SetNumber(kDeviceEnabled, 1);
    }
    EXPECT_EQ(enabled, OPOS_SUCCESS) << name;
    long nextId = -1;
    co_.RunOnThread([&] {
      ASSERT_EQ(PrintNormal(L"Next\n"), OPOS_SUCCESS) << name;
      nextId = Prop(kOutputId);
    });
    EXPECT_TRUE(WaitUntil([&] { return Completions(nextId) == 1; })) << name;
    FlushEvents();
    for (const EventRecord& event : Named(L"SOOutputComplete"))
      EXPECT_GT(event.numbers.at(0), lastBefore) << name << ": a completion of the released claim";
    EXPECT_EQ(Completions(nextId), 1u) << name;
    const std::vector<long> statuses = Statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 1001L), 1) << name;
    EXPECT_EQ(Prop(kFlagWhenIdle), 0) << name;
  }
}

// An ErrorEvent handler clears the output, prints and pumps messages, as a MessageBox does
// (State reads error inside the handler, where both would answer 113: a disable answering
// 113 sets it idle first). The line fails too and its ErrorEvent is fired inside, answered
// retry, so that output is still pending. Close in the outer handler afterwards still runs
// inside a firing, whose output waits on this very thread: it does not wait for idle.
TEST_F(CallbackHandler, CloseInAnErrorHandlerAfterANestedErrorEventDoesNotWaitForIdle) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
  ASSERT_NO_FATAL_FAILURE(OpenCover());
  ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
  int depth = 0, nested = 0;
  long disabled = -1, cleared = -1, printed = -1, closed = -1;
  bool pumped = false;
  co_.SetHandler(L"SOError", [&](const EventRecord&, long* errorResponse) {
    if (++depth > 1) {
      ++nested;
      *errorResponse = 11;  // retry: the inner output stays pending
      --depth;
      return;
    }
    disabled = SetNumber(kDeviceEnabled, 0);
    cleared = Call(L"ClearOutput");
    printed = PrintNormal(L"Again\n");
    pumped = WaitUntil([&] {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
      return nested > 0;
    });
    fakelog::Clear();
    closed = Call(L"Close");
    --depth;
  });
  ASSERT_EQ(PrintNormal(L"Refused\n"), OPOS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return closed != -1; })) << "the error was raised";
  Flush();
  co_.ClearHandlers();
  so_ = nullptr;
  EXPECT_EQ(disabled, OPOS_E_BUSY);
  EXPECT_EQ(cleared, OPOS_SUCCESS);
  EXPECT_EQ(printed, OPOS_SUCCESS);
  EXPECT_TRUE(pumped) << "the nested ErrorEvent was fired";
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(closed, OPOS_SUCCESS);
  EXPECT_FALSE(Logged(L"Wait for state idle"));
  EXPECT_FALSE(Logged(L"State busy to idle"));
}

// A ReleaseDevice that throws (out of memory in a log line: here the log throws at the first
// line the release writes after it began, as the event thread ends) leaves the claim as it
// was: disabled and enabled again, the device fires the claim's events, and the next
// ReleaseDevice and ClaimDevice work as usual. The call fails at the COM boundary, which the
// Control Object answers 104, and ResultCode reads 104 through it.
TEST_F(CallbackHandler, AReleaseThatThrowsLeavesTheDeviceClaimed) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
  const DWORD thread = co_.ThreadId();
  bool begun = false, thrown = false;
  fakelog::SetLineHook([&](const fakelog::Line& line) {
    if (GetCurrentThreadId() != thread || thrown) return;
    if (begun) {
      thrown = true;
      throw std::bad_alloc();
    }
    begun = line.text.find(L"[Enter   ] ReleaseDevice") != std::wstring::npos;
  });
  const long released = Call(L"ReleaseDevice");
  fakelog::SetLineHook(nullptr);
  ASSERT_TRUE(thrown);
  EXPECT_EQ(released, OPOS_E_NOSERVICE) << "the call failed";
  EXPECT_EQ(Prop(kResultCode), OPOS_E_NOSERVICE);
  EXPECT_EQ(Prop(kClaimed), 1);
  ASSERT_EQ(SetNumber(kDeviceEnabled, 0), OPOS_SUCCESS);
  ASSERT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
  auto reaches = [&](long status) {
    co_.RunOnThread([&] { so_->DoQueueEvent(new CStatusUpdateEvent(status)); });
    return WaitUntil([&] { return Fired(status) || Logged(L"Event dropped."); }) && Fired(status);
  };
  fakelog::Clear();
  EXPECT_TRUE(reaches(21)) << "an event of the claim that is still held";
  EXPECT_EQ(Call(L"ReleaseDevice"), OPOS_SUCCESS);
  ASSERT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
  ASSERT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
  fakelog::Clear();
  EXPECT_TRUE(reaches(22)) << "an event of the next claim";
}

// A disable that throws once the sub-module was disabled (out of memory in either line of the
// event thread's end, which joins the thread all the same) leaves the device disabled, as its
// sub-module and its event thread are: DeviceEnabled reads 0, and enabling again starts the
// thread and delivers events. An object left reading enabled would take no enable and queue
// every event for nobody.
TEST_F(CallbackHandler, ADisableThatThrowsLeavesTheDeviceDisabled) {
  for (const wchar_t* thrownAt : {L"Wait for thread termination.", L"Thread exited."}) {
    const std::string name(thrownAt, thrownAt + wcslen(thrownAt));
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
    ASSERT_TRUE(so_->IsEventThreadRunning()) << name;
    bool thrown = false;
    fakelog::SetLineHook([&](const fakelog::Line& line) {
      if (thrown || line.text.find(thrownAt) == std::wstring::npos) return;
      thrown = true;
      throw std::bad_alloc();
    });
    DISPID id = 0;
    ASSERT_EQ(co_.GetIDsOfNames(L"SetPropertyNumber", &id), S_OK);
    const HRESULT disabled = co_.Invoke(id, {Arg::Long(kDeviceEnabled), Arg::Long(0)}, nullptr);
    fakelog::SetLineHook(nullptr);
    ASSERT_TRUE(thrown) << name;
    EXPECT_EQ(disabled, E_OUTOFMEMORY) << name;
    long deactivations = 0;
    for (const RecSubCall& call : sub_.Calls())
      deactivations += call.exportId == RECSUB_OTHER_METHOD && call.id == PRN_SERVICE_DEACTIVATE_DEVICE;
    EXPECT_EQ(deactivations, 1) << name << ": the sub-module was disabled before the throw";
    EXPECT_FALSE(so_->IsEventThreadRunning()) << name;
    EXPECT_EQ(Prop(kDeviceEnabled), 0) << name;
    EXPECT_FALSE(so_->ClaimObject()->IsEnabled()) << name;
    ASSERT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS) << name;
    EXPECT_TRUE(so_->IsEventThreadRunning()) << name;
    co_.ClearEvents();
    co_.RunOnThread([&] { so_->DoQueueEvent(new CStatusUpdateEvent(21)); });
    EXPECT_TRUE(WaitUntil([&] { return Fired(21); })) << name << ": an event after enabling again";
  }
}

// An enable whose records can't be made once its event thread runs, or can't be applied once
// the sub-module enabled the device (out of memory) leaves the device disabled, as its
// sub-module is (disabled again in the last case): DeviceEnabled reads 0, the thread has ended
// and no record is left behind, so an event queued meanwhile stays queued while disabled and
// the next enable drops it. Enabling again works and delivers events.
TEST_F(CallbackHandler, AnEnableThatThrowsLeavesTheDeviceDisabled) {
  const struct {
    long skip;
    const char* record;
    long enabled;  // the sub-module's enable answered before the throw
  } rows[] = {
      {0, "the input record", 0},
      {1, "the snapshot", 0},
      {2, "applying the snapshot", 1},
  };
  for (const auto& row : rows) {
    const std::string name = row.record;
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
    ASSERT_EQ(SetNumber(kDeviceEnabled, 0), OPOS_SUCCESS) << name;
    // The claim's receive thread holds a record and a snapshot from its start on: counted
    // before, once it has polled, or it would count as the enable's leak.
    ASSERT_TRUE(WaitUntil([&] {
      return SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_PROC_CALLBACK_STATUS) > 0;
    })) << name;
    const long enablesBefore = SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_ENABLED_EVENT_NOTIFY);
    const long disablesBefore = SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_DEACTIVATE_DEVICE);
    const CPOSPrinter::CLiveRecords before = CPOSPrinter::LiveRecordsForTest();
    fakelog::Clear();
    FailRecord(row.skip);
    DISPID id = 0;
    ASSERT_EQ(co_.GetIDsOfNames(L"SetPropertyNumber", &id), S_OK);
    const HRESULT enabled = co_.Invoke(id, {Arg::Long(kDeviceEnabled), Arg::Long(1)}, nullptr);
    FailRecord(-1);
    EXPECT_EQ(enabled, E_OUTOFMEMORY) << name;
    EXPECT_TRUE(Logged(L"Begin thread.")) << name << ": thrown once the event thread began";
    EXPECT_EQ(SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_ENABLED_EVENT_NOTIFY),
              enablesBefore + row.enabled)
        << name << ": the sub-module's enable";
    EXPECT_EQ(SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_DEACTIVATE_DEVICE),
              disablesBefore + row.enabled)
        << name << ": the sub-module disabled again once it was enabled";
    EXPECT_EQ(Prop(kDeviceEnabled), 0) << name;
    EXPECT_FALSE(so_->ClaimObject()->IsEnabled()) << name;
    EXPECT_FALSE(so_->IsEventThreadRunning()) << name;
    const CPOSPrinter::CLiveRecords after = CPOSPrinter::LiveRecordsForTest();
    EXPECT_EQ(after.inputRecords, before.inputRecords) << name;
    EXPECT_EQ(after.snapshots, before.snapshots) << name;
    co_.ClearEvents();
    co_.RunOnThread([&] { so_->DoQueueEvent(new CStatusUpdateEvent(21)); });
    ASSERT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS) << name;
    EXPECT_TRUE(so_->IsEventThreadRunning()) << name;
    co_.RunOnThread([&] { so_->DoQueueEvent(new CStatusUpdateEvent(22)); });
    EXPECT_TRUE(WaitUntil([&] { return Fired(22); })) << name << ": an event after enabling again";
    EXPECT_FALSE(Fired(21)) << name << ": an event queued while disabled";
  }
}

// A claim whose records can't be made or applied once its lock is taken (out of memory) fails
// at the COM boundary, which the Control Object answers 104, and leaves the device unclaimed:
// the lock given back, so another object claims at once (a lock kept would answer it 112 for
// good); none of the claim's threads running, the printer disconnected once it was connected,
// no record left behind. Claiming and enabling again work and deliver events.
TEST_F(CallbackHandler, AClaimThatThrowsLeavesTheDeviceUnclaimed) {
  const struct {
    long skip;
    const char* record;
    long connected;  // the printer was connected, and the threads started, before the throw
    long activated;  // the sub-module's activation answered before the throw
  } rows[] = {
      {0, "the input record", 0, 0},
      {1, "the snapshot", 1, 0},
      {2, "applying the snapshot", 1, 1},
  };
  for (const auto& row : rows) {
    const std::string name = row.record;
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
    ASSERT_EQ(Call(L"ReleaseDevice"), OPOS_SUCCESS) << name;
    const long connectsBefore = SubCalls(RECSUB_CONNECT_PRINTER);
    const long disconnectsBefore = SubCalls(RECSUB_DISCONNECT_PRINTER);
    const long activationsBefore = SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_ACTIVATE_DEVICE);
    const CPOSPrinter::CLiveRecords before = CPOSPrinter::LiveRecordsForTest();
    FailRecord(row.skip);
    const long claimed = Call(L"ClaimDevice", {Arg::Long(5000)});
    FailRecord(-1);
    EXPECT_EQ(claimed, OPOS_E_NOSERVICE) << name << ": the call failed";
    EXPECT_EQ(Prop(kResultCode), OPOS_E_NOSERVICE) << name;
    EXPECT_EQ(SubCalls(RECSUB_CONNECT_PRINTER), connectsBefore + row.connected) << name;
    EXPECT_EQ(SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_ACTIVATE_DEVICE),
              activationsBefore + row.activated)
        << name;
    EXPECT_EQ(Prop(kClaimed), 0) << name;
    EXPECT_FALSE(so_->Channel()->IsAnyThreadRunning()) << name;
    EXPECT_EQ(SubCalls(RECSUB_DISCONNECT_PRINTER), disconnectsBefore + row.connected)
        << name << ": the printer connected is disconnected";
    const CPOSPrinter::CLiveRecords after = CPOSPrinter::LiveRecordsForTest();
    EXPECT_EQ(after.inputRecords, before.inputRecords) << name;
    EXPECT_EQ(after.snapshots, before.snapshots) << name;
    {
      costandin::ControlObject other;
      other.Adopt(sotest::NewServiceObject());
      ASSERT_EQ(other.CallLong(L"OpenService", {Arg::Text(L"POSPrinter"),
                                                Arg::Text(L"SoCallbackDevice"), Arg::Sink()}),
                OPOS_SUCCESS)
          << name;
      EXPECT_EQ(other.CallLong(L"ClaimDevice", {Arg::Long(0)}), OPOS_SUCCESS)
          << name << ": another object claims at once";
      EXPECT_EQ(other.CallLong(L"Close"), OPOS_SUCCESS) << name;
    }
    ASSERT_EQ(Call(L"ClaimDevice", {Arg::Long(0)}), OPOS_SUCCESS) << name;
    ASSERT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS) << name;
    co_.ClearEvents();
    co_.RunOnThread([&] { so_->DoQueueEvent(new CStatusUpdateEvent(21)); });
    EXPECT_TRUE(WaitUntil([&] { return Fired(21); })) << name << ": an event of the new claim";
  }
}

// A worker thread never takes a failure the test hook asks of another thread: with the
// fourth record of the Control Object's thread to fail, the claim makes its three there and
// succeeds while its receive thread makes its own records and polls; the enable's first
// record is the one that fails.
TEST_F(CallbackHandler, TheRecordHookFailsRecordsOfTheCallingThreadOnly) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kRecording));
  ASSERT_EQ(Call(L"ReleaseDevice"), OPOS_SUCCESS);
  const long polls = SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_PROC_CALLBACK_STATUS);
  FailRecord(3);
  EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
  // Its first poll follows the records the receive thread makes as it starts.
  EXPECT_TRUE(WaitUntil([&] {
    return SubCalls(RECSUB_OTHER_METHOD, PRN_SERVICE_PROC_CALLBACK_STATUS) > polls;
  })) << "the receive thread polls";
  DISPID id = 0;
  ASSERT_EQ(co_.GetIDsOfNames(L"SetPropertyNumber", &id), S_OK);
  EXPECT_EQ(co_.Invoke(id, {Arg::Long(kDeviceEnabled), Arg::Long(1)}, nullptr), E_OUTOFMEMORY);
  FailRecord(-1);
  EXPECT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
}

// The application closes in a handler and opens the device again at once, as applications
// do through the standard Control Object: the first object is destroyed once the firing that
// called the handler ended, exactly once, while a second object opened on the same device
// meanwhile claims, enables and prints.
TEST_F(CallbackHandler, CloseInAHandlerAndASecondObjectOnTheSameDevice) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
  ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
  IDispatch* first = co_.Object();
  long insideCount = -1;
  IDispatch* second = nullptr;
  co_.SetHandler(L"SOStatusUpdate", [&](const EventRecord& event, long*) {
    if (event.numbers != std::vector<long>{11} || second) return;
    TbxSim_SetCoverOpen(kPrinter, FALSE);  // a claim with the cover open fails
    EXPECT_EQ(Call(L"Close"), OPOS_SUCCESS);
    EXPECT_EQ(Call(L"OpenService", {Arg::Text(L"POSPrinter"), Arg::Text(L"SoCallbackDevice"),
                                    Arg::Sink()}),
              OPOS_SUCCESS);
    second = co_.Object();
    EXPECT_EQ(Call(L"ClaimDevice", {Arg::Long(5000)}), OPOS_SUCCESS);
    EXPECT_EQ(SetNumber(kDeviceEnabled, 1), OPOS_SUCCESS);
    insideCount = CPOSPrinterSOApp::ObjectCount();
  });
  fakelog::Clear();
  TbxSim_SetCoverOpen(kPrinter, TRUE);
  ASSERT_TRUE(WaitUntil([&] { return second != nullptr; }));
  Flush();
  co_.ClearHandlers();
  EXPECT_NE(second, first);
  EXPECT_EQ(insideCount, 2) << "the first object lives while its event is fired";
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 1) << "the first object went with its firing";
  EXPECT_EQ(fakelog::LinesContaining(L"[Enter   ] Close").size(), 1u) << "closed once";
  so_ = Held();
  ASSERT_EQ(static_cast<IDispatch*>(so_), second);
  ASSERT_TRUE(WaitUntil([&] { return Prop(kCoverOpen) == 0; }));
  EXPECT_EQ(PrintNormal(L"Second object\n"), OPOS_SUCCESS);
  EXPECT_NE(TbxSimWritten(kPrinter).find("Second object"), std::string::npos);
  EXPECT_EQ(TbxSim_GetOpenHandleCount(kPrinter), 1) << "the second object's handle alone";
}

// A disable that answered 113 set State idle while the output still waits for its error's
// answer: FlagWhenIdle reports idle once that output has ended, not at once.
TEST_F(CallbackHandler, FlagWhenIdleAfterADisableAnswered113WaitsForTheOutput) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
  ASSERT_NO_FATAL_FAILURE(OpenCover());
  ASSERT_EQ(SetNumber(kFreezeEvents, 1), OPOS_SUCCESS);
  ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
  ASSERT_EQ(PrintNormal(L"Pending\n"), OPOS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return so_->QueuedEventCount() == 1; })) << "error queued";
  ASSERT_EQ(SetNumber(kDeviceEnabled, 0), OPOS_E_BUSY);
  ASSERT_EQ(Prop(kState), kIdle);
  EXPECT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS);
  EXPECT_EQ(so_->QueuedEventCount(), 1u) << "no idle report behind the error";
  EXPECT_EQ(Prop(kFlagWhenIdle), 1);
  co_.SetHandler(L"SOError", [&](const EventRecord&, long* errorResponse) {
    TbxSim_SetCoverOpen(kPrinter, FALSE);
    *errorResponse = 12;
  });
  ASSERT_EQ(SetNumber(kFreezeEvents, 0), OPOS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return Fired(1001); })) << "the idle report";
  Flush();
  co_.ClearHandlers();
  std::vector<std::wstring> order;
  for (const EventRecord& event : co_.Events())
    if (event.name == L"SOError" || event.numbers == std::vector<long>{1001})
      order.push_back(event.name);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"SOError", L"SOStatusUpdate"}));
  EXPECT_FALSE(so_->Channel()->HasPendingOutput());
  EXPECT_EQ(Prop(kFlagWhenIdle), 0);
}

// A recovering application, handling no message between its calls, prints a line, releases
// the device (113, then 0), claims and enables it again and sets FlagWhenIdle, or had set it
// before the release, so that the enable applies it again. The line's completion is posted to
// the window before the release (with ProcessCompletionTiming 1 only once the printer answered
// it); or, with ProcessCompletionTiming 0, the release finds the line unwritten (the send thread
// held at its take until the stop begins), and the stop writes it and posts its completion. The
// released claim's completion still in the window's queue belongs to no output of the new
// claim: one StatusUpdate 1001 comes for the idle device and FlagWhenIdle reads 0 at once.
TEST_F(CallbackHandler, FlagWhenIdleAfterAReclaimReportsIdleThoughAPastCompletionIsQueued) {
  const struct {
    const char* completionTiming;
    bool setBeforeRelease;  // the enable applies FlagWhenIdle again
    bool writtenByTheStop;
  } rows[] = {{"0", false, false}, {"0", true, false}, {"1", false, false},
              {"1", true, false},  {"0", false, true}};
  for (const auto& row : rows) {
    const std::string name = std::string("mode ") + row.completionTiming +
                             (row.setBeforeRelease ? ", set before the release" : ", set last") +
                             (row.writtenByTheStop ? ", written by the stop" : "");
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, row.completionTiming));
    ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS) << name;
    const HWND window = so_->Window()->Handle();
    long id = -1, busy = -1, released = -1, claimed = -1, enabled = -1, flag = -1;
    bool ready = false, queued = false, unwrittenAtStop = false;
    const auto completionQueued = [window] {
      MSG message;
      return PeekMessageA(&message, window, DataSendCompleteMessage(), DataSendCompleteMessage(),
                          PM_NOREMOVE) != 0;
    };
    // Held where it holds no lock, not in a write, which would hold the release's disable too.
    std::unique_ptr<sotest::LogGate> take;
    if (row.writtenByTheStop) {
      take = std::make_unique<sotest::LogGate>(
          L"Send thread. Get data from queue.", L"Send thread. Wait for thread termination.",
          [&] { unwrittenAtStop = TbxSimWritten(kPrinter).find("Released") == std::string::npos; });
    }
    co_.RunOnThread([&] {
      ASSERT_EQ(PrintNormal(L"Released\n"), OPOS_SUCCESS) << name;
      id = Prop(kOutputId);
      if (row.setBeforeRelease) {
        ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS) << name;
      }
      // This thread is the window's and pumps nothing here: the completion stays queued.
      ready = take ? take->WaitHeld() : WaitUntil(completionQueued);
      if (!ready) return;
      busy = Call(L"ReleaseDevice");
      released = Call(L"ReleaseDevice");
      queued = completionQueued();
      claimed = Call(L"ClaimDevice", {Arg::Long(5000)});
      enabled = SetNumber(kDeviceEnabled, 1);
      if (!row.setBeforeRelease) {
        ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS) << name;
      }
      flag = Prop(kFlagWhenIdle);
    });
    if (take) {
      take->Open();  // whatever happened, so no thread stays held
      ASSERT_TRUE(ready) << name << ": the send thread never came to take the line";
      ASSERT_TRUE(take->ByLine() && unwrittenAtStop)
          << name << ": the line still waited, unwritten, when the stop began";
    }
    ASSERT_TRUE(ready) << name << ": the line's completion was never posted to the window";
    EXPECT_EQ(busy, OPOS_E_BUSY) << name;
    EXPECT_EQ(released, OPOS_SUCCESS) << name;
    EXPECT_TRUE(queued) << name << ": the released claim's completion waits in the window's queue";
    EXPECT_EQ(claimed, OPOS_SUCCESS) << name;
    EXPECT_EQ(enabled, OPOS_SUCCESS) << name;
    EXPECT_EQ(flag, 0) << name << ": cleared by its idle report";
    ASSERT_TRUE(WaitUntil([&] { return Fired(1001); })) << name;
    ASSERT_NO_FATAL_FAILURE(FlushEvents());
    const std::vector<long> statuses = Statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 1001L), 1) << name;
    EXPECT_EQ(Completions(id), 0u) << name << ": a completion of the released claim";
    EXPECT_EQ(Prop(kState), kIdle) << name;
  }
}

// ProcessCompletionTiming 0: the send thread has written its second line and is about to
// complete it just as the window handles the first line's completion. That line still counts
// as pending, from before the send thread lets go of it until its completion is handled:
// FlagWhenIdle's 1001 comes after both OutputCompleteEvents, not between them. (With
// ProcessCompletionTiming 1 a completion is posted while its line still waits among the
// confirmations: there is no such moment.)
TEST_F(CallbackHandler, ACompletionOnItsWayToTheWindowHoldsTheIdleReportBack) {
  ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, "0"));
  ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
  ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS);
  CWindowPoster& poster = so_->Channel()->Poster();
  const ScopedHandle reached(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  const ScopedHandle resume(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> completions{0};
  // The second completion waits, on the send thread, until the first was handled.
  poster.SetCountHookForTest([&] {
    if (++completions != 2) return;
    SetEvent(reached.get());
    (void)WaitForSingleObject(resume.get(), 30000);
  });
  long first = -1, second = -1;
  bool paused = false;
  co_.RunOnThread([&] {
    ASSERT_EQ(PrintNormal(L"First\n"), OPOS_SUCCESS);
    first = Prop(kOutputId);
    ASSERT_EQ(PrintNormal(L"Second\n"), OPOS_SUCCESS);
    second = Prop(kOutputId);
    ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS);
    paused = WaitForSingleObject(reached.get(), 30000) == WAIT_OBJECT_0;
    so_->Window()->HandlePostedCompletions();
    SetEvent(resume.get());
  });
  SetEvent(resume.get());  // whatever failed above
  poster.SetCountHookForTest(nullptr);
  ASSERT_TRUE(paused) << "the second completion counted";
  ASSERT_TRUE(WaitUntil([&] { return Fired(1001); }));
  ASSERT_NO_FATAL_FAILURE(FlushEvents());
  EXPECT_EQ(CompletionsAndIdle(), (std::vector<long>{first, second, -1001}));
  EXPECT_EQ(Prop(kFlagWhenIdle), 0);
}

// The window's thread ended before the object goes on another thread: the window went with
// its thread, and the module can unload.
TEST_F(CallbackHandler, AnObjectWhoseWindowsThreadEndedLetsTheModuleUnload) {
  ASSERT_NO_FATAL_FAILURE(WriteKey(Sub::kRecording));
  CPOSPrinter* so = sotest::NewServiceObject();
  ASSERT_NE(so, nullptr);
  long opened = -1;
  HWND window = nullptr;
  std::thread([&] {
    sotest::Bstr deviceClass("POSPrinter"), deviceName(kDevice);
    opened = so->OpenService(deviceClass, deviceName, co_.Sink());
    if (so->Window()) window = so->Window()->Handle();
  }).join();
  EXPECT_EQ(opened, OPOS_SUCCESS);
  EXPECT_NE(window, nullptr);
  EXPECT_FALSE(IsWindow(window)) << "gone with its thread";
  so->Release();
  EXPECT_EQ(CPOSPrinterSOApp::ObjectCount(), 0);
  EXPECT_TRUE(CPOSPrinterSOApp::CanUnloadNow());
  WNDCLASSA windowClass;
  EXPECT_FALSE(GetClassInfoA(CPOSPrinterSOApp::Module(), "KVRCORE_CRJDevice", &windowClass))
      << "the window class is unregistered";
  EXPECT_EQ(sub_.TakenSlots(), 0);
}


// ---- posts to the window while its message queue is full ------------------------------
// An application that queues a long report without handling messages fills its thread's
// message queue (10,000 messages): posts to the hidden window then fail until it handles them.

// The event thread's posts of the events to fire fail, or the send thread's post of an output
// error's query: each is made again until it goes. Every line completes once, in order, with
// FlagWhenIdle's StatusUpdate 1001 after them; the error's ErrorEvent still comes, and the
// retry it is answered with prints its line and the ones queued behind it, once each.
TEST_F(CallbackHandler, NothingIsLostWhenAnEventOrAnErrorQueryCannotBePosted) {
  const struct {
    const char* post;
    UINT (*message)();
    bool error;  // the cover is open: the first line fails
  } rows[] = {{"events to fire", &COFireEventNotifyMessage, false},
              {"an error's query", &QueryRetryMessage, true}};
  for (const auto& row : rows) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik));
    ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
    if (row.error) {
      ASSERT_NO_FATAL_FAILURE(OpenCover());
    }
    co_.ClearEvents();
    co_.SetHandler(L"SOError", [&](const EventRecord&, long* errorResponse) {
      // Retry once the printer has told the cover closed, as a clerk does at a dialog: a
      // retry that meets the old status fails again, and would count as a second error.
      TbxSim_SetCoverOpen(kPrinter, FALSE);
      EXPECT_TRUE(WaitUntil([&] { return so_->Properties().CoverOpen == 0; })) << row.post;
      *errorResponse = 11;
    });
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS) << row.post;
    fakelog::Clear();
    so_->Channel()->FailPostsForTest(5, row.message());
    const wchar_t* const lines[] = {L"Kept one\n", L"Kept two\n", L"Kept three\n"};
    std::vector<long> expected;
    co_.RunOnThread([&] {
      for (const wchar_t* line : lines) {
        ASSERT_EQ(PrintNormal(line), OPOS_SUCCESS) << row.post;
        expected.push_back(Prop(kOutputId));
      }
      ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS) << row.post;
    });
    expected.push_back(-1001);  // the idle report
    ASSERT_TRUE(WaitUntil([&] { return Fired(1001); })) << row.post;
    Flush();
    co_.ClearHandlers();
    EXPECT_EQ(CompletionsAndIdle(), expected) << row.post;
    EXPECT_EQ(Named(L"SOError").size(), row.error ? 1u : 0u) << row.post;
    const std::string written = TbxSimWritten(kPrinter);
    for (const char* text : {"Kept one", "Kept two", "Kept three"}) {
      size_t prints = 0;
      for (size_t at = written.find(text); at != std::string::npos; at = written.find(text, at + 1))
        ++prints;
      EXPECT_EQ(prints, 1u) << row.post << ": " << text;
    }
    EXPECT_EQ(fakelog::LinesContaining(L"PostMessage failed: posted again later").size(), 1u)
        << row.post;
  }
}

// Two lines end while the application handles no message. The second's completion could not
// be posted (the queue is full), or is posted behind the first's. Handling the first, the
// window finds nothing left to print but a completion still on its way: the device stays
// busy, and FlagWhenIdle's StatusUpdate 1001 comes after both OutputCompleteEvents. With
// either ProcessCompletionTiming.
TEST_F(CallbackHandler, IdleIsReportedAfterEveryCompletion) {
  for (const char* completionTiming : {"1", "0"})
  for (const bool failed : {true, false}) {
    const std::string name = std::string("mode ") + completionTiming +
                             (failed ? ": the second completion waits to be posted"
                                     : ": both completions are posted");
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
    ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS) << name;
    const HWND window = so_->Window()->Handle();
    CWindowPoster& poster = so_->Channel()->Poster();
    long first = -1, second = -1;
    co_.RunOnThread([&] {
      ASSERT_EQ(PrintNormal(L"First\n"), OPOS_SUCCESS) << name;
      first = Prop(kOutputId);
      ASSERT_TRUE(WaitUntil([&] {
        MSG message;
        return PeekMessageA(&message, window, DataSendCompleteMessage(), DataSendCompleteMessage(),
                            PM_NOREMOVE) != 0;
      })) << name << ": the first completion posted";
      if (failed) so_->Channel()->FailPostsForTest(1000000, DataSendCompleteMessage());
      ASSERT_EQ(PrintNormal(L"Second\n"), OPOS_SUCCESS) << name;
      second = Prop(kOutputId);
      ASSERT_TRUE(WaitUntil([&] {
        return !so_->Channel()->HasPendingOutput() &&
               (!failed || poster.Holds(DataSendCompleteMessage()));
      })) << name << ": the second line done";
      ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS) << name;
    });
    Flush();
    if (failed) {
      EXPECT_EQ(Prop(kState), kBusy) << name << ": the second completion has not come";
      EXPECT_EQ(Prop(kFlagWhenIdle), 1) << name;
      so_->Channel()->FailPostsForTest(0);
    }
    ASSERT_TRUE(WaitUntil([&] { return Fired(1001); })) << name;
    Flush();
    EXPECT_EQ(CompletionsAndIdle(), (std::vector<long>{first, second, -1001})) << name;
    EXPECT_EQ(Prop(kState), kIdle) << name;
  }
}

// A line ends just before ClearOutput, while the application handles no message: its
// completion is posted to the window, or waits to be posted (the queue is full), through
// ClearOutput's recovery. Its OutputCompleteEvent still comes, and ClearOutput's idle report
// (FlagWhenIdle's 1001) after it, once. A posted completion is handled within ClearOutput,
// which then leaves the device idle.
TEST_F(CallbackHandler, ClearOutputReportsIdleAfterALineThatEndedBefore) {
  for (const bool held : {false, true}) {
    const std::string name = held ? "its completion waits to be posted" : "its completion is posted";
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, "1"));
    ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS) << name;
    const HWND window = so_->Window()->Handle();
    CWindowPoster& poster = so_->Channel()->Poster();
    long id = -1, cleared = -1, state = -1;
    co_.RunOnThread([&] {
      if (held) so_->Channel()->FailPostsForTest(1000000, DataSendCompleteMessage());
      ASSERT_EQ(PrintNormal(L"Ended before\n"), OPOS_SUCCESS) << name;
      id = Prop(kOutputId);
      ASSERT_TRUE(WaitUntil([&] {
        MSG message;
        return held ? poster.Holds(DataSendCompleteMessage())
                    : PeekMessageA(&message, window, DataSendCompleteMessage(),
                                   DataSendCompleteMessage(), PM_NOREMOVE) != 0;
      })) << name;
      ASSERT_EQ(SetNumber(kFlagWhenIdle, 1), OPOS_SUCCESS) << name;
      cleared = Call(L"ClearOutput");
      state = Prop(kState);
      so_->Channel()->FailPostsForTest(0);
    });
    EXPECT_EQ(cleared, OPOS_SUCCESS) << name;
    if (!held) {
      EXPECT_EQ(state, kIdle) << name;
    }
    ASSERT_TRUE(WaitUntil([&] { return Fired(1001); })) << name;
    ASSERT_NO_FATAL_FAILURE(FlushEvents());
    EXPECT_EQ(CompletionsAndIdle(), (std::vector<long>{id, -1001})) << name;
    EXPECT_EQ(Prop(kState), kIdle) << name;
  }
}

// A line ends while the queue is full, so its completion waits to be posted; the next line
// fails (the cover is open) and the send thread waits for the answer to its ErrorEvent, whose
// query waits behind that completion. Both go once the application handles messages again,
// without the send thread: the application hears that the first line printed before it hears
// of the error, and the retry prints the second.
TEST_F(CallbackHandler, ACompletionDecidedBeforeAnErrorReachesTheApplicationBeforeIt) {
  for (const char* completionTiming : {"0", "1"}) {
    ASSERT_NO_FATAL_FAILURE(Open(Sub::kPrennik, completionTiming));
    ASSERT_NO_FATAL_FAILURE(ForgetEnablingReport());
    ASSERT_EQ(SetNumber(kAsyncMode, 1), OPOS_SUCCESS) << completionTiming;
    CWindowPoster& poster = so_->Channel()->Poster();
    long first = -1, second = -1;
    bool heardFirst = false;
    co_.SetHandler(L"SOError", [&](const EventRecord&, long* errorResponse) {
      heardFirst = Completions(first) == 1;
      TbxSim_SetCoverOpen(kPrinter, FALSE);
      *errorResponse = 11;
    });
    co_.RunOnThread([&] {
      so_->Channel()->FailPostsForTest(1000000);
      ASSERT_EQ(PrintNormal(L"Printed first\n"), OPOS_SUCCESS) << completionTiming;
      first = Prop(kOutputId);
      ASSERT_TRUE(WaitUntil([&] { return poster.Holds(DataSendCompleteMessage()); }))
          << completionTiming;
      TbxSim_SetCoverOpen(kPrinter, TRUE);
      ASSERT_TRUE(WaitUntil([&] { return Prop(kCoverOpen) == 1; })) << completionTiming;
      ASSERT_EQ(PrintNormal(L"Printed after the error\n"), OPOS_SUCCESS) << completionTiming;
      second = Prop(kOutputId);
      ASSERT_TRUE(WaitUntil([&] { return poster.Holds(QueryRetryMessage()) || PostedError(); }))
          << completionTiming << ": the send thread waits for the error's answer";
      so_->Channel()->FailPostsForTest(0);
    });
    ASSERT_TRUE(WaitUntil([&] { return Completions(second) == 1; })) << completionTiming;
    Flush();
    co_.ClearHandlers();
    EXPECT_TRUE(heardFirst) << completionTiming << ": the first completion before the ErrorEvent";
    // The retry may meet the printer before it saw the cover closed: another ErrorEvent then.
    std::vector<std::wstring> order;
    for (const EventRecord& event : co_.Events())
      if (event.name != L"SOStatusUpdate")
        order.push_back(event.name + L" " + std::to_wstring(event.numbers.at(0)));
    ASSERT_GE(order.size(), 3u) << completionTiming;
    EXPECT_EQ(order[0], L"SOOutputComplete " + std::to_wstring(first)) << completionTiming;
    EXPECT_EQ(order[1], L"SOError 114") << completionTiming;
    EXPECT_EQ(order.back(), L"SOOutputComplete " + std::to_wstring(second)) << completionTiming;
    EXPECT_EQ(Completions(first), 1u) << completionTiming;
  }
}

}  // namespace
