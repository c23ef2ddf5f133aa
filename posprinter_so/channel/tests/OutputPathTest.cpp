// The output path of the device channel against the real prennik.dll and the simulated
// printer: queued requests written in order, response ids matched, completion and idle
// messages posted to a window, synchronous results, write failures and thread ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommDevice.h"
#include "FakeLog.h"
#include "LogContext.h"
#include "NoGiveUp.h"
#include "OPOSEvent.h"
#include "OutputTestSupport.h"
#include "ScopedHandle.h"
#include "SimulatedPrinter.h"
#include "TestBstr.h"

namespace {

constexpr char kDevice[] = "SoOutputPathDevice";
constexpr char kPrinter[] = "SoOutputPathPrinter";
using Bytes = std::vector<BYTE>;

struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Posted> g_posted;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == DataSendCompleteMessage() || message == WhenIdleMessage())
    g_posted.push_back({message, wParam, lParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

Bytes Text(const char* s) { return Bytes(s, s + strlen(s)); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Printed text without line feeds, each DC2 q as <response id>.
std::string Readable(const Bytes& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0x12 && i + 2 < bytes.size() && bytes[i + 1] == 0x71) {
      text += "<" + std::to_string(bytes[i + 2] & 0x0F) + ">";
      i += 2;
    } else if (bytes[i] != '\n') {
      text += static_cast<char>(bytes[i]);
    }
  }
  return text;
}
// How often `line` stands in `text`.
size_t Copies(const std::string& text, const std::string& line) {
  size_t copies = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++copies;
  return copies;
}
// DC2 q n: the printer answers with n itself, which is 0x80 plus the response id.
Bytes ResponseToken(BYTE id) { return {0x12, 0x71, static_cast<BYTE>(0x80 | id)}; }

std::string LineText(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "L%02d\n", n);
  return text;
}

class OutputPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulated printer starts afresh for each test: so do the device's response ids.
    CCommDevice::ForgetDeviceLinesForTest();
    ASSERT_NO_FATAL_FAILURE(sotest::UseSimulatedPrinter(key_, kPrinter));
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SoOutputPathWindow";
    RegisterClassA(&wc);
    window_ = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                            wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    g_posted.clear();
    // A line an earlier test's threads logged must not pass for one of this test's.
    fakelog::Clear();
  }

  void TearDown() override {
    fakelog::SetLineHook(nullptr);
    TbxSim_HoldWrites(kPrinter, -1);  // a held write would keep the send thread from ending
    TbxSim_HoldWriteReturns(kPrinter, -1);
    TbxSim_HoldCompletions(kPrinter, -1);
    EXPECT_TRUE(channel_.StopAllThreads());
    EXPECT_FALSE(channel_.IsAnyThreadRunning());
    channel_.ClearAllQueues();
    if (channel_.Slot() != -1) {
      (void)channel_.ClosePrinter();
      EXPECT_TRUE(channel_.TerminateSubSO());
    }
    EXPECT_TRUE(channel_.UnloadSubSODLL());
    DestroyWindow(window_);
  }

  // Binds prennik, connects the printer and starts the threads in the given mode.
  void Open(long mode, long receiveTimeoutMs = 5000, bool start = true, long pollMs = 20) {
    key_.SetString("ProcessCompletionTiming", mode ? "1" : "0");
    key_.SetString("ReceiveTimeout", std::to_string(receiveTimeoutMs));
    ASSERT_TRUE(channel_.LoadSubSODLL((sotest::BinFolder() + "prennik.dll").c_str()));
    PrnPropertySnapshot snapshot{};
    ASSERT_EQ(channel_.InitializeSubSO(kDevice, 1014001, &snapshot), 0);
    (void)channel_.OtherMethod1015(&snapshot);
    PrnInputProperty input = Record();
    (void)channel_.OtherMethod1016(&input);
    ASSERT_EQ(channel_.ConnectPrinter(), 0);
    channel_.SetChannelOwner(&owner_);
    channel_.SetResponseIdMode(mode);
    channel_.ResetOutputID();  // as OpenService does: the first asynchronous OutputID is 1
    channel_.SetResponseTimeout(receiveTimeoutMs);
    channel_.SetStatusPollInterval(pollMs);
    TbxSim_ClearWritten(kPrinter);
    if (start) {
      ASSERT_TRUE(channel_.StartAllThreads());
    }
  }

  static PrnInputProperty Record() { return sotest::ReceiptInputProperty(); }

  // A receipt list with one text token, the way the tokenizer adds print data.
  PrnTokenList* TextList(const char* text) {
    PrnTokenList* list = channel_.OtherMethod1018(PRN_STATION_RECEIPT);
    PrnCommandToken* token = nullptr;
    EXPECT_EQ(channel_.SendEscapeToken(101, reinterpret_cast<const unsigned char*>(text),
                                       static_cast<long>(strlen(text)), 0, list, &token),
              0);
    return list;
  }

  long PrintAsync(const char* text) {
    COutputCompletion target;
    target.window = window_;
    target.message = DataSendCompleteMessage();
    return channel_.Output(new PrnInputProperty(Record()), new PrnStationState{}, TextList(text),
                           1, OUTPUT_COMPLETE_BY_MESSAGE, target);
  }

  // Queues a synchronous request and waits, the way the hidden window's caller does.
  // A synchronous request's result cells, written by the output thread under its lock.
  struct SyncResult {
    long result = -1, extended = -1;
    std::mutex lock;
    long Get() {
      std::lock_guard<std::mutex> hold(lock);
      return result;
    }
  };
  // Result cells that outlive the output threads, which TearDown stops: a test that ends early
  // leaves no thread writing into cells that are gone.
  SyncResult& Cells() {
    cells_.emplace_back();
    return cells_.back();
  }
  // Queues a synchronous request without waiting for its result.
  void QueueSync(SyncResult* cells, const char* text, long queueSelector) {
    COutputCompletion target;
    target.resultCell = &cells->result;
    target.extendedCell = &cells->extended;
    target.resultLock = &cells->lock;
    (void)channel_.Output(new PrnInputProperty(Record()), new PrnStationState{}, TextList(text),
                          queueSelector, OUTPUT_COMPLETE_BY_RESULT, target);
  }
  long PrintSync(const char* text, long queueSelector, long* extended) {
    SyncResult& cells = Cells();
    QueueSync(&cells, text, queueSelector);
    EXPECT_TRUE(PumpUntil([&] { return cells.Get() != -1; }));
    *extended = cells.extended;
    return cells.result;
  }

  // The response timeout lifted as the first error is raised, before it is answered: one
  // give-up, and none after it however slowly this machine runs.
  void LiftTheTimeoutAtTheFirstError(std::function<void()> also = nullptr) {
    owner_.onError = [this, also] {
      channel_.SetResponseTimeout(sotest::kNoGiveUpMs);
      if (also) also();
    };
  }

  // Two synchronous lines time out (112) while the printer holds its answers: both
  // synchronous ids stay owed.
  void TimeOutBothSynchronousIds(long receiveTimeoutMs) {
    Open(/*mode=*/1, receiveTimeoutMs);
    TbxSim_HoldCompletions(kPrinter, 0);
    long extended = 0;
    EXPECT_EQ(PrintSync("S1\n", 1, &extended), 112);
    EXPECT_EQ(PrintSync("S2\n", 1, &extended), 112);
    fakelog::Clear();
  }

  // Dispatches the window's messages until the condition holds (bounded, never a hang).
  static bool PumpUntil(const std::function<bool()>& done, int rounds = 3000) {
    for (int i = 0; i < rounds; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (done()) return true;
      Sleep(10);
    }
    return false;
  }

  static std::string PostedText() {
    std::string text;
    for (const Posted& p : g_posted)
      text += (p.message == WhenIdleMessage() ? "idle " : "complete(") +
              (p.message == WhenIdleMessage() ? std::string() : std::to_string(p.lParam) + ") ");
    return text;
  }

  // A completion for the request, and an idle notice after it.
  static bool CompletedThenIdle(long outputId) {
    bool completed = false;
    for (const Posted& p : g_posted) {
      if (p.message == DataSendCompleteMessage() && p.lParam == outputId) completed = true;
      if (completed && p.message == WhenIdleMessage()) return true;
    }
    return false;
  }

  // OutputIDs completed so far, in the order their messages came.
  static std::vector<long> CompletedIds() {
    std::vector<long> ids;
    for (const Posted& p : g_posted)
      if (p.message == DataSendCompleteMessage()) ids.push_back(static_cast<long>(p.lParam));
    return ids;
  }

  // Lines first..last-1 queued while the printer holds its answers (all written, `written`
  // response-id tokens in all, or one waits for a free id); then the answers come: exactly
  // these lines complete, in order, and no error is raised.
  void PrintHeldThenOnlyTheseComplete(int first, int last, size_t written) {
    std::vector<long> ids;
    for (int i = first; i < last; ++i) ids.push_back(PrintAsync(LineText(i).c_str()));
    ASSERT_TRUE(PumpUntil([&] {
      return Tokens() == written || !fakelog::LinesContaining(L"waits for the answer").empty();
    }));
    TbxSim_HoldCompletions(kPrinter, -1);
    ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(ids.back()); }))
        << "posted: " << PostedText();
    EXPECT_EQ(CompletedIds(), ids);
    EXPECT_TRUE(owner_.errors.empty()) << "first error " << owner_.errors[0];
  }

  // Response ids the watch-response thread has looked at (one line each).
  static size_t AnswersSeen() { return fakelog::LinesContaining(L"  RequestCode is").size(); }
  // Answers the watch-response thread is done with: any completion they made is posted.
  static size_t AnswersHandled() {
    return fakelog::LinesContaining(L"  Remove ").size() +
           fakelog::LinesContaining(L": ignored.").size();
  }

  static size_t Tokens() {
    const Bytes bytes = Written();
    size_t n = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) n += bytes[i] == 0x12 && bytes[i + 1] == 0x71;
    return n;
  }

  static Bytes Written() {
    const std::string bytes = TbxSimWritten(kPrinter);
    return Bytes(bytes.begin(), bytes.end());
  }

  sotest::DeviceKey key_{kDevice};
  CLogContext log_;
  sotest::FakeChannelOwner owner_;
  std::deque<SyncResult> cells_;
  CCommDevice channel_{nullptr, &log_};
  HWND window_ = nullptr;
};

TEST_F(OutputPath, ConfirmedRequestsCompleteInOrderThenIdle) {
  Open(/*mode=*/1);
  EXPECT_EQ(PrintAsync("AB\n"), 1);
  EXPECT_EQ(PrintAsync("CD\n"), 2);
  ASSERT_TRUE(PumpUntil([] { return g_posted.size() >= 3; }));
  EXPECT_EQ(Written(), Cat({Text("AB\n"), ResponseToken(0), Text("CD\n"), ResponseToken(1)}));
  ASSERT_EQ(g_posted.size(), 3u);
  EXPECT_EQ(g_posted[0].message, DataSendCompleteMessage());
  EXPECT_EQ(g_posted[0].lParam, 1);
  EXPECT_EQ(g_posted[1].message, DataSendCompleteMessage());
  EXPECT_EQ(g_posted[1].lParam, 2);
  EXPECT_EQ(g_posted[2].message, WhenIdleMessage());
  EXPECT_EQ(channel_.PrintWaitCount(), 0u);
}

// The printer can confirm an output before the response thread has begun (a loaded machine
// schedules it late); the confirmation must still complete the output.
TEST_F(OutputPath, AConfirmationBeforeTheResponseThreadBeginsIsTaken) {
  Open(/*mode=*/1, 5000, /*start=*/false);
  ASSERT_TRUE(channel_.StartSendThread());
  ASSERT_TRUE(channel_.StartRecvThread());
  const long id = PrintAsync("AB\n");
  ASSERT_TRUE(PumpUntil([&] { return channel_.HasAsyncResponseId(); }));
  ASSERT_TRUE(channel_.StartWatchResponseThread());
  EXPECT_TRUE(PumpUntil([&] { return CompletedThenIdle(id); })) << "posted: " << PostedText();
}

TEST_F(OutputPath, WithoutResponseIdsCompletionFollowsTheWrite) {
  Open(/*mode=*/0);
  EXPECT_EQ(PrintAsync("AB\n"), 1);
  ASSERT_TRUE(PumpUntil([] { return g_posted.size() >= 2; }));
  EXPECT_EQ(Written(), Text("AB\n")) << "no response-id token without response ids";
  EXPECT_EQ(g_posted[0].message, DataSendCompleteMessage());
  EXPECT_EQ(g_posted[0].lParam, 1);
  EXPECT_EQ(g_posted[1].message, WhenIdleMessage());
}

// The window's message queue is full when a line completes (an application that queued a long
// report without handling messages): the posts fail twice. The completion is made again until
// it goes, and the idle notice after it, in that order; nothing is lost. In both modes.
class FullMessageQueue : public OutputPath, public ::testing::WithParamInterface<long> {};

TEST_P(FullMessageQueue, ACompletionWhosePostFailsIsPostedAgain) {
  Open(/*mode=*/GetParam());
  fakelog::Clear();
  channel_.FailPostsForTest(2);
  const long id = PrintAsync("AB\n");
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(id); })) << "posted: " << PostedText();
  EXPECT_EQ(PostedText(), "complete(" + std::to_string(id) + ") idle ");
  EXPECT_EQ(fakelog::LinesContaining(L"PostMessage failed: posted again later").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, FullMessageQueue, ::testing::Values(0L, 1L),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

TEST_F(OutputPath, SynchronousRequestsWaitForTheirOwnAnswer) {
  Open(/*mode=*/1);
  long extended = -1;
  EXPECT_EQ(PrintSync("AB\n", 1, &extended), 0);
  EXPECT_EQ(PrintSync("CD\n", 0, &extended), 0);
  EXPECT_EQ(Written(),
            Cat({Text("AB\n"), ResponseToken(12), Text("CD\n"), ResponseToken(14)}));
  EXPECT_TRUE(g_posted.empty()) << "synchronous output posts nothing";
}

TEST_F(OutputPath, UnansweredSynchronousRequestTimesOut) {
  Open(/*mode=*/1, /*receiveTimeoutMs=*/200);
  // Held, not late: no stall of this machine lets an answer in before either time-out.
  TbxSim_HoldCompletions(kPrinter, 0);
  fakelog::Clear();
  long extended = -1;
  EXPECT_EQ(PrintSync("AB\n", 1, &extended), 112) << "normal queue: ReceiveTimeout";
  EXPECT_EQ(PrintSync("CD\n", 0, &extended), 112) << "immediate queue: unconfirmed too";
  std::vector<std::pair<DWORD, std::wstring>> waits;
  for (const auto& line : fakelog::Lines())
    if (line.function == "CCommDevice::WaitSyncAnswer") waits.push_back({line.category, line.text});
  const std::vector<std::pair<DWORD, std::wstring>> expected = {
      {0x10, L"[Info    ] Send thread. Wait for event notification."},
      {0x10, L"[Info    ] Send thread. notification."},
      {0x2, L"[Info    ] Send thread. Wait notify time out."},
      {0x10, L"[Info    ] Immediate thread. Wait for event notification."},
      {0x10, L"[Info    ] Immediate thread. notification..."},
      {0x10, L"[Info    ] Immediate thread. Wait notify time out."},
  };
  EXPECT_EQ(waits, expected);
}

// The status poll comes only once a minute, and the printer answers a while after the
// write: the answer must still be taken as soon as it is there, not at the next poll.
TEST_F(OutputPath, AnswersBetweenStatusPollsCompleteAtOnce) {
  Open(/*mode=*/1, /*receiveTimeoutMs=*/120000, /*start=*/false, /*pollMs=*/60000);
  ASSERT_TRUE(channel_.StartAllThreads());
  // Each answer is held until a status poll after the write found nothing, then let go: it
  // comes between polls however late this machine's first poll is.
  TbxSim_HoldCompletions(kPrinter, 0);
  const auto answerAfterAPoll = [] {
    if (!PumpUntil([] { return TbxSim_GetPendingCompletions(kPrinter) == 1; })) return false;
    const LONG polls = TbxSim_GetCallCount(kPrinter, "#31");
    if (!PumpUntil([&] { return TbxSim_GetCallCount(kPrinter, "#31") > polls; })) return false;
    TbxSim_HoldCompletions(kPrinter, 1);
    return true;
  };
  SyncResult* results[2] = {};
  for (long selector : {1L, 0L}) {  // normal queue, then immediate queue
    SyncResult& cells = *(results[1 - selector] = &Cells());
    QueueSync(&cells, selector ? "AB\n" : "CD\n", selector);
    EXPECT_TRUE(answerAfterAPoll()) << "queue selector " << selector << ": no answer held and polled";
    EXPECT_TRUE(PumpUntil([&] { return cells.Get() != -1; }))
        << "queue selector " << selector << " still waits for the next status poll";
  }
  const long id = PrintAsync("EF\n");
  EXPECT_TRUE(answerAfterAPoll()) << "no answer held and polled";
  EXPECT_TRUE(PumpUntil([&] { return CompletedThenIdle(id); })) << "posted: " << PostedText();
  // Stopped first: a request still waiting is answered now.
  EXPECT_TRUE(channel_.StopAllThreads());
  EXPECT_EQ(results[0]->Get(), 0);
  EXPECT_EQ(results[1]->Get(), 0);
  EXPECT_EQ(Written(), Cat({Text("AB\n"), ResponseToken(12), Text("CD\n"), ResponseToken(14),
                            Text("EF\n"), ResponseToken(0)}));
}

TEST_F(OutputPath, FailedWritesAnswerTheirCodes) {
  const struct {
    LONG sdkResult;
    long expected;
  } rows[] = {{-110, 107}, {-70, 112}, {-1, 111}};
  Open(/*mode=*/0);
  for (const auto& row : rows) {
    TbxSim_FailNext(kPrinter, "DirectIOEx", row.sdkResult, 1);
    long extended = -1;
    EXPECT_EQ(PrintSync("AB\n", 1, &extended), row.expected) << "SDK " << row.sdkResult;
  }
  EXPECT_TRUE(owner_.errors.empty()) << "synchronous errors are not events";
}

TEST_F(OutputPath, AsynchronousErrorIsRaisedAndClearedOrDropped) {
  Open(/*mode=*/1);
  owner_.retry = false;
  TbxSim_FailNext(kPrinter, "DirectIOEx write", -110, 1);
  (void)PrintAsync("AB\n");
  ASSERT_TRUE(PumpUntil([&] { return !owner_.errors.empty(); }));
  EXPECT_EQ(owner_.errors[0], 107);
  ASSERT_TRUE(PumpUntil([&] { return channel_.PrintWaitCount() == 0; })) << "cleared";

  // Disabled: no event, and the failed request does not hold back the next one.
  owner_.enabled = false;
  g_posted.clear();
  TbxSim_FailNext(kPrinter, "DirectIOEx write", -110, 1);
  (void)PrintAsync("CD\n");
  const long next = PrintAsync("EF\n");
  // A late idle notice of the first part, or one between the two requests, may come too.
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(next); }))
      << "posted: " << PostedText() << "; waiting for confirmation: " << channel_.PrintWaitCount()
      << "; errors: " << owner_.errors.size();
  EXPECT_EQ(owner_.errors.size(), 1u);
  for (const Posted& p : g_posted) {
    if (p.message == DataSendCompleteMessage()) {
      EXPECT_EQ(p.lParam, next);
    }
  }
}

// OutputIDs 1 to last, the order every output completes in.
std::vector<long> IdsUpTo(long last) {
  std::vector<long> ids;
  for (long id = 1; id <= last; ++id) ids.push_back(id);
  return ids;
}

// Eleven outputs (response ids 0-10) are taken by the printer, their answers held back. The
// twelfth would take the last free id: written now, no id would be left for a write whose
// answer could tell the printer lost the others. It waits for the first output's answer.
TEST_F(OutputPath, TheTwelfthUnansweredWriteWaitsForTheFirstAnswer) {
  Open(/*mode=*/1);
  const sotest::NoGiveUp lifted(&channel_);
  fakelog::Clear();
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int i = 0; i < 11; ++i) (void)PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 11; }));
  (void)PrintAsync(LineText(11).c_str());
  const long last = PrintAsync(LineText(12).c_str());
  ASSERT_TRUE(PumpUntil([] { return !fakelog::LinesContaining(L"waits for the answer").empty(); }))
      << "written at once: " << Tokens() << " response-id tokens";
  EXPECT_EQ(Tokens(), 11u);
  TbxSim_HoldCompletions(kPrinter, 1);  // the first answer only
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 12; }));
  // The twelfth write and the first completion's post come from two threads in either order.
  ASSERT_TRUE(PumpUntil([] { return !CompletedIds().empty(); }));
  EXPECT_EQ(CompletedIds(), std::vector<long>{1});
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(last); })) << "posted: " << PostedText();
  EXPECT_EQ(CompletedIds(), IdsUpTo(last));
}

// Output written and not answered yet when the printer's power goes: the printer forgets
// those bytes and their answers. Each such output is reported (ErrorEvent 107, answered
// retry) and written again, later output goes on, and every output completes once, in
// order, on an answer of its own line, never on another output's.
struct PowerCycleRow {
  const char* name;
  int unanswered;      // outputs written before the power goes
  bool writeWhileOff;  // the next output is queued while the printer is off
  int total;
  bool earlyAnswer;    // the resend's answer comes before its write call returns
};

class PowerCycle : public OutputPath, public ::testing::WithParamInterface<PowerCycleRow> {
 protected:
  // The printer's power comes back before anything is written; the sub-module reports it
  // off, then online (the status path reports power only to an enabled device).
  void ReportPowerBetweenWrites() {
    PrnStatusRecord record;
    std::memset(&record, 0xFF, sizeof record);
    record.powerState = 2004;
    (void)CCommDevice::OnStatusNotify(&record, 2004, &channel_);
    TbxSim_SetPower(kPrinter, TRUE);
    record.powerState = 2001;
    (void)CCommDevice::OnStatusNotify(&record, 2001, &channel_);
  }
};

TEST_P(PowerCycle, EveryOutputCompletesOnceOnItsOwnAnswer) {
  const PowerCycleRow row = GetParam();
  Open(/*mode=*/1, /*receiveTimeoutMs=*/1500);
  fakelog::Clear();
  owner_.retry = true;
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int i = 0; i < row.unanswered; ++i) (void)PrintAsync(LineText(i).c_str());
  // At most eleven unanswered writes: one id stays free.
  const size_t taken = size_t(row.unanswered < 11 ? row.unanswered : 11);
  ASSERT_TRUE(PumpUntil([&] { return Tokens() >= taken; }));
  const size_t powerLost = Written().size();
  owner_.onError = [earlyAnswer = row.earlyAnswer] {
    TbxSim_SetPower(kPrinter, TRUE);
    // The retry's probe returns; the resend after it waits in its write call.
    if (earlyAnswer) TbxSim_HoldWriteReturns(kPrinter, 1);
  };
  TbxSim_SetPower(kPrinter, FALSE);
  int n = row.unanswered;
  if (row.writeWhileOff)
    (void)PrintAsync(LineText(n++).c_str());
  else
    ReportPowerBetweenWrites();
  ASSERT_TRUE(PumpUntil([&] { return !owner_.errors.empty(); })) << "the lost output is reported";
  EXPECT_EQ(owner_.errors[0], 107);
  TbxSim_HoldCompletions(kPrinter, -1);
  if (row.earlyAnswer) {
    ASSERT_TRUE(PumpUntil([] {
      return !fakelog::LinesContaining(L"came before its write returned").empty();
    })) << "the resend's answer while its write is under way";
    owner_.onError = nullptr;
    TbxSim_HoldWriteReturns(kPrinter, -1);
  }
  long last = 0;
  while (n < row.total) last = PrintAsync(LineText(n++).c_str());
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(last); }))
      << "posted: " << PostedText() << "; waiting: " << channel_.PrintWaitCount();
  EXPECT_EQ(CompletedIds(), IdsUpTo(last)) << "each output once, in order";
  // A reported loss: the resends' answers end the wait for those the printer lost, nothing
  // waits for the response timeout. (Unreported, as when nothing is written while the
  // printer is off, only the time-out tells.)
  if (!row.writeWhileOff) {
    EXPECT_TRUE(fakelog::LinesContaining(L"given up").empty());
  }
  const std::string written = TbxSimWritten(kPrinter), printed = TbxSimPrinted(kPrinter);
  for (int i = 0; i < row.total; ++i) {
    if (i < row.unanswered) {
      EXPECT_NE(written.find(LineText(i), powerLost), std::string::npos)
          << LineText(i) << " lost with the power and not written again";
    }
    EXPECT_NE(printed.find(LineText(i)), std::string::npos) << LineText(i) << " never printed";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PowerCycle,
                         ::testing::Values(
                             // Ten: with eleven unanswered the next write waits for an id.
                             PowerCycleRow{"TenLostThenAWriteRefused", 10, true, 26, false},
                             PowerCycleRow{"OneLostThenAWriteRefused", 1, true, 15, false},
                             PowerCycleRow{"OneLostAnsweredBeforeItsResendReturns", 1, true, 15,
                                           true},
                             PowerCycleRow{"FourLostNothingRefused", 4, false, 28, false},
                             PowerCycleRow{"TwelveLostNothingRefused", 12, false, 26, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Five outputs taken by the printer and unanswered, the sixth refused and the error answered
// clear while nine more wait in the queue. The printer still answers the five it took; the
// next two outputs reuse two of their ids and must wait for their own answers.
TEST_F(OutputPath, AnswersOfClearedWritesCompleteNoLaterOutput) {
  Open(/*mode=*/1);
  // Only the printer's answers end a wait here, however slowly this machine runs.
  const sotest::NoGiveUp lifted(&channel_);
  fakelog::Clear();
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int i = 0; i < 5; ++i) (void)PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 5; }));
  // The handler's, so that it outlives a test that ends early.
  const auto queued = std::make_shared<ScopedHandle>(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  owner_.retry = false;
  owner_.onError = [queued] { WaitForSingleObject(queued->get(), 30000); };
  TbxSim_FailNext(kPrinter, "DirectIOEx write", -110, 1);
  for (int i = 5; i < 15; ++i) (void)PrintAsync(LineText(i).c_str());
  SetEvent(queued->get());
  ASSERT_TRUE(PumpUntil([&] {
    return owner_.errors.size() == 1 && channel_.QueuedCount(OUTPUT_QUEUE_NORMAL) == 0 &&
           channel_.PrintWaitCount() == 0;
  }));
  owner_.onError = nullptr;
  const long first = PrintAsync("C0\n"), second = PrintAsync("C1\n");  // response ids 3 and 4
  ASSERT_TRUE(PumpUntil([] {
    return Tokens() == 7 || !fakelog::LinesContaining(L"waits for the answer").empty();
  }));
  TbxSim_HoldCompletions(kPrinter, 5);  // the answers of the five cleared writes
  ASSERT_TRUE(PumpUntil([] { return AnswersHandled() >= 5 && Tokens() == 7; }));
  PumpUntil([] { return true; });
  EXPECT_TRUE(CompletedIds().empty()) << "completed by a cleared write's answer: " << PostedText();
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(second); })) << "posted: " << PostedText();
  EXPECT_EQ(CompletedIds(), (std::vector<long>{first, second}));
}

// Three outputs taken by the printer and unanswered; the fourth's write is refused and
// retried. The printer may still answer the three: their resends wait, and a probe (a
// response-id token alone) goes first. Once the printer answers, the three complete on their
// first copies and only the fourth is written again, in its place.
TEST_F(OutputPath, ARetryHoldsTheResendsOfOwedCopiesBehindAProbe) {
  Open(/*mode=*/1);
  // The refused write is the only error: nothing is given up while the printer holds answers.
  const sotest::NoGiveUp lifted(&channel_);
  owner_.retry = true;
  TbxSim_HoldCompletions(kPrinter, 0);
  (void)PrintAsync("A\n");
  (void)PrintAsync("B\n");
  (void)PrintAsync("C\n");
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 3; }));
  TbxSim_FailNext(kPrinter, "DirectIOEx write", -110, 1);
  const long last = PrintAsync("D\n");
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 4; }));
  // Nothing more while the three are owed: the send thread has looked at the first resend.
  ASSERT_TRUE(PumpUntil([] {
    return !fakelog::LinesContaining(L"waits for the answer to its earlier copy").empty();
  })) << "the resends were not held: " << Readable(Written());
  EXPECT_EQ(Readable(Written()), "A<0>B<1>C<2><12>");
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(last); })) << "posted: " << PostedText();
  EXPECT_EQ(Readable(Written()), "A<0>B<1>C<2><12>D<3>");
  EXPECT_EQ(CompletedIds(), (std::vector<long>{1, 2, 3, 4}));
  EXPECT_EQ(owner_.errors.size(), 1u);
}

// The printer prints but holds its answers for longer than ReceiveTimeout: the unanswered
// outputs are given up (ErrorEvent 112). The answers still come later. Answered retry, a
// given-up output stays pending and the answer to its first copy completes it; the resends
// (no id is free for them) are not written while the printer answers the copies it owes.
// Answered clear, the answers stand for no output, not even a later one that took the next
// id.
class GiveUp : public OutputPath, public ::testing::WithParamInterface<bool> {};

TEST_P(GiveUp, LateAnswersCompleteOnlyWhatWasRetried) {
  const bool retry = GetParam();
  Open(/*mode=*/1, /*receiveTimeoutMs=*/1500);
  owner_.retry = retry;
  LiftTheTimeoutAtTheFirstError();  // the late answers come when the test lets them
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int i = 0; i < 12; ++i) (void)PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([&] { return !owner_.errors.empty(); }));
  EXPECT_EQ(owner_.errors[0], 112);
  long last = 12;
  if (!retry) {
    last = PrintAsync("X\n");
    ASSERT_TRUE(PumpUntil([] { return TbxSimWritten(kPrinter).find("X\n") != std::string::npos; }));
  }
  const size_t handled = AnswersHandled();
  TbxSim_HoldCompletions(kPrinter, 1);  // the answer to the first output's first copy
  ASSERT_TRUE(PumpUntil([&] { return AnswersHandled() >= handled + 1; }));
  if (retry) {
    ASSERT_TRUE(PumpUntil([] { return CompletedIds().size() == 1; })) << "posted: " << PostedText();
    EXPECT_EQ(CompletedIds(), std::vector<long>{1});
  } else {
    PumpUntil([] { return true; });
    EXPECT_TRUE(CompletedIds().empty()) << "a cleared write's answer completed " << PostedText();
  }
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(last); })) << "posted: " << PostedText();
  EXPECT_EQ(CompletedIds(), retry ? IdsUpTo(last) : std::vector<long>{last});
  EXPECT_EQ(owner_.errors.size(), 1u);
  if (retry) {
    const std::string written = TbxSimWritten(kPrinter);
    for (int i = 0; i < 12; ++i) {
      const size_t at = written.find(LineText(i));
      EXPECT_NE(at, std::string::npos) << LineText(i);
      EXPECT_EQ(written.find(LineText(i), at + 1), std::string::npos) << LineText(i) << " written twice";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, GiveUp, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Retry" : "Clear"; });

// The printer answers every line later than ReceiveTimeout (a long receipt): the two lines
// are given up (one ErrorEvent 112). Answered retry, each completes once, on the answer to
// its first copy, and is not written again while that copy is owed; answered clear, neither
// completes, the channel ends idle and a later line completes on its own answer.
class SlowPrinter : public OutputPath, public ::testing::WithParamInterface<bool> {};

TEST_P(SlowPrinter, AGivenUpLineCompletesOnceOnItsFirstAnswer) {
  const bool retry = GetParam();
  Open(/*mode=*/1, /*receiveTimeoutMs=*/1000);
  owner_.retry = retry;
  // The answers come once the lines were given up (answered clear: once they were cleared),
  // however slowly this machine runs.
  TbxSim_HoldCompletions(kPrinter, 0);
  LiftTheTimeoutAtTheFirstError(retry ? [] { TbxSim_HoldCompletions(kPrinter, -1); }
                                      : std::function<void()>());
  const long first = PrintAsync("A\n"), second = PrintAsync("B\n");
  long last = second;
  if (retry) {
    ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(second); }))
        << "posted: " << PostedText() << "; errors " << owner_.errors.size();
  } else {
    ASSERT_TRUE(PumpUntil([&] { return !owner_.errors.empty() && !channel_.HasPendingOutput(); }));
    TbxSim_HoldCompletions(kPrinter, -1);
    last = PrintAsync("C\n");
    ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(last); })) << "posted: " << PostedText();
  }
  EXPECT_EQ(owner_.errors, std::vector<long>{112});
  EXPECT_EQ(CompletedIds(), retry ? (std::vector<long>{first, second}) : std::vector<long>{last});
  const std::string written = TbxSimWritten(kPrinter);
  for (const char* line : {"A\n", "B\n"}) EXPECT_EQ(Copies(written, line), 1u) << line;
}

INSTANTIATE_TEST_SUITE_P(Answers, SlowPrinter, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Retry" : "Clear"; });

// A line slower than ReceiveTimeout is given up (112); the printer confirms it, and the line
// after it, while the ErrorEvent waits for the person, who then answers retry. Both were
// printed: each completes once, at the retry, and neither is written again.
TEST_F(OutputPath, ALineConfirmedWhileItsErrorWaitsCompletesAtTheRetry) {
  // Both queued before the threads start: written together, so one give-up takes both.
  Open(/*mode=*/1, /*receiveTimeoutMs=*/1000, /*start=*/false);
  owner_.retry = true;
  fakelog::Clear();
  // Held until the lines were given up, then let go while the error waits, however slowly
  // this machine runs.
  TbxSim_HoldCompletions(kPrinter, 0);
  // The handler's, so that it outlives a test that ends early.
  const auto confirmedWhileWaiting = std::make_shared<std::atomic<bool>>(false);
  owner_.onError = [confirmedWhileWaiting] {
    TbxSim_HoldCompletions(kPrinter, -1);
    if (sotest::WaitUntil([] { return AnswersSeen() >= 2; })) *confirmedWhileWaiting = true;
  };
  const long first = PrintAsync("A\n"), second = PrintAsync("B\n");
  ASSERT_TRUE(channel_.StartAllThreads());
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(second) || owner_.errors.size() > 3; }))
      << "posted: " << PostedText();
  EXPECT_TRUE(*confirmedWhileWaiting)
      << "the printer's answers did not come while the error waited";
  EXPECT_EQ(owner_.errors, std::vector<long>{112});
  EXPECT_EQ(CompletedIds(), (std::vector<long>{first, second}));
  const std::string written = TbxSimWritten(kPrinter);
  for (const char* line : {"A\n", "B\n"}) EXPECT_EQ(Copies(written, line), 1u) << line;
}

// A long print (a logo) at the head of a receipt, twelve lines queued behind it, no id free:
// the printer answers nothing for two ReceiveTimeouts, every ErrorEvent answered retry at
// once. The printer is never reset, which would cut the print under way; once it answers,
// every line completes once, in order, and none was written twice.
TEST_F(OutputPath, ALongPrintIsNotResetAndEachLineIsWrittenOnce) {
  Open(/*mode=*/1, /*receiveTimeoutMs=*/1000);
  owner_.retry = true;
  TbxSim_HoldCompletions(kPrinter, 0);
  long last = 0;
  for (int i = 0; i < 13; ++i) last = PrintAsync(LineText(i).c_str());
  const auto resets = [] { return TbxSim_GetCallCount(kPrinter, "Reset"); };
  ASSERT_TRUE(PumpUntil([&] { return owner_.errors.size() >= 2 || resets() > 0; }));
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(last); })) << "posted: " << PostedText();
  EXPECT_EQ(resets(), 0);
  EXPECT_EQ(CompletedIds(), IdsUpTo(last));
  const std::string written = TbxSimWritten(kPrinter);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(Copies(written, LineText(i)), 1u) << LineText(i);
}

// Two synchronous lines time out (112) while the printer holds its answers, so both
// synchronous ids stay owed. The third finds no free id: it answers 112 without being
// written, and the printer is not reset for it.
TEST_F(OutputPath, ASynchronousLineWithoutAFreeIdAnswers112Unwritten) {
  ASSERT_NO_FATAL_FAILURE(TimeOutBothSynchronousIds(/*receiveTimeoutMs=*/1000));
  long extended = 0;
  EXPECT_EQ(PrintSync("S3\n", 1, &extended), 112);
  EXPECT_EQ(TbxSimWritten(kPrinter).find("S3\n"), std::string::npos) << "written without a free id";
  EXPECT_EQ(fakelog::LinesContaining(L"No response id free within the response timeout").size(), 1u);
  EXPECT_EQ(TbxSim_GetCallCount(kPrinter, "Reset"), 0);
}

// ClearOutput (clear, printer reset, owed answers dropped) while the send thread's write of
// an output is under way: its bytes reach the printer after the reset. Its answer stays owed,
// for no output: the output that takes its id next is not completed by it, and neither it
// nor the output queued behind it completes.
TEST_F(OutputPath, AWriteUnderWayAtClearOutputKeepsItsAnswerOwed) {
  Open(/*mode=*/1);
  const sotest::NoGiveUp lifted(&channel_);
  fakelog::Clear();
  TbxSim_SetResetOfflineTime(kPrinter, 0);
  TbxSim_HoldWrites(kPrinter, 0);
  (void)PrintAsync("A\n");  // response id 0, its write held in the call
  (void)PrintAsync("B\n");
  ASSERT_TRUE(PumpUntil([] { return TbxSim_GetWaitingWrites(kPrinter) == 1; }));
  channel_.ClearAllQueues();
  (void)channel_.OtherMethod1005();
  channel_.DropOwedAnswers();
  TbxSim_HoldCompletions(kPrinter, 0);
  TbxSim_HoldWrites(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 1; }));
  PrintHeldThenOnlyTheseComplete(0, 11, 12);  // response ids 2-11, then 0
  EXPECT_EQ(TbxSimWritten(kPrinter).find("B\n"), std::string::npos) << "a cleared output written";
}

// ClearOutput waits seconds for the reset printer's reports; the send thread may write
// meanwhile (a probe an answered ErrorEvent asked for). The printer takes that write after its
// reset, so dropping what the reset took leaves its answer owed: the line completes once.
TEST_F(OutputPath, AWriteMadeAfterTheResetKeepsItsAnswerOwed) {
  Open(/*mode=*/1);
  const sotest::NoGiveUp lifted(&channel_);
  TbxSim_SetResetOfflineTime(kPrinter, 0);
  (void)channel_.OtherMethod1005();
  TbxSim_HoldCompletions(kPrinter, 0);  // after the reset, which ends any hold
  const long id = PrintAsync("A\n");
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 1; }));
  channel_.DropOwedAnswers();
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(id); })) << "posted: " << PostedText();
  EXPECT_EQ(CompletedIds(), std::vector<long>{id});
  EXPECT_TRUE(owner_.errors.empty()) << "first error " << owner_.errors[0];
  EXPECT_EQ(Copies(TbxSimWritten(kPrinter), "A\n"), 1u);
}

// Release (the threads stop) and Claim again while the printer owes answers for three
// outputs: the answers stay owed, for no output, and complete none of the outputs written
// after the claim, whose ids go on from before.
TEST_F(OutputPath, AnswersOwedAtReleaseCompleteNothingAfterClaim) {
  Open(/*mode=*/1);
  const sotest::NoGiveUp lifted(&channel_);
  fakelog::Clear();
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int i = 0; i < 3; ++i) (void)PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 3; }));
  ASSERT_TRUE(channel_.StopAllThreads());
  ASSERT_TRUE(channel_.StartAllThreads());
  PrintHeldThenOnlyTheseComplete(3, 15, 15);
}

// Release while more output is queued than ids are free: the stopping send thread still
// writes every queued output, each as the printer's answers free an id.
TEST_F(OutputPath, StoppingWritesEveryQueuedOutputAsAnswersFreeIds) {
  Open(/*mode=*/1);
  const sotest::NoGiveUp lifted(&channel_);
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int i = 0; i < 14; ++i) (void)PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 11; }));
  fakelog::Clear();
  std::thread stopper([this] { (void)channel_.StopSendThread(); });
  const bool stopping = PumpUntil(
      [] { return !fakelog::LinesContaining(L"Wait for thread termination.").empty(); });
  TbxSim_HoldCompletions(kPrinter, -1);
  stopper.join();
  ASSERT_TRUE(stopping);
  EXPECT_EQ(Tokens(), 14u);
  const std::string written = TbxSimWritten(kPrinter);
  for (int i = 0; i < 14; ++i)
    EXPECT_NE(written.find(LineText(i)), std::string::npos) << LineText(i) << " dropped";
}

// A power blip the printer reports late (after it answered output written since): that answer
// proves the three outputs before the blip lost. They are reported and written again; the
// outputs the printer answered are not, and every output completes once, in order.
TEST_F(OutputPath, ALatePowerReportResendsOnlyWhatIsUnanswered) {
  Open(/*mode=*/1);
  const sotest::NoGiveUp lifted(&channel_);
  owner_.retry = true;
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int i = 0; i < 3; ++i) (void)PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 3; }));
  TbxSim_OverrideStatus(kPrinter, TRUE, TbxSim_GetStatusWord(kPrinter));  // nothing reported
  TbxSim_SetPower(kPrinter, FALSE);
  TbxSim_SetPower(kPrinter, TRUE);
  fakelog::Clear();
  // The handler's, so that it outlives a test that ends early.
  struct Seen {
    bool reported = false;
    std::atomic<bool> answeredFirst{false};
  };
  const auto seen = std::make_shared<Seen>();
  owner_.onError = [this, seen] {  // the off report comes while the error is raised
    if (seen->reported) return;
    seen->reported = true;
    // Answered once the printer answered what was written since the blip: those are not
    // written again. Nothing more is written while this thread raises the error.
    seen->answeredFirst = sotest::WaitUntil([] { return AnswersSeen() + 3 >= Tokens(); });
    PrnStatusRecord record;
    std::memset(&record, 0xFF, sizeof record);
    record.powerState = 2004;
    (void)CCommDevice::OnStatusNotify(&record, 2004, &channel_);
    record.powerState = 2001;
    (void)CCommDevice::OnStatusNotify(&record, 2001, &channel_);
  };
  TbxSim_HoldCompletions(kPrinter, -1);
  long last = 0;
  for (int i = 3; i < 12; ++i) last = PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([&] { return !owner_.errors.empty(); }));
  TbxSim_OverrideStatus(kPrinter, FALSE, 0);
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(last); })) << "posted: " << PostedText();
  EXPECT_TRUE(seen->answeredFirst)
      << "the power was reported before the printer answered the lines since";
  EXPECT_EQ(CompletedIds(), IdsUpTo(last));
  EXPECT_EQ(owner_.errors[0], 107);
  const std::string written = TbxSimWritten(kPrinter);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Copies(written, LineText(i)), i < 3 ? 2u : 1u) << LineText(i);
}

// Two synchronous outputs time out (112) while the printer holds its answers: both their
// answers may still come, so the third is not written with either id until one came (a
// probe with another id may go meanwhile: it is no copy of the line).
TEST_F(OutputPath, ASynchronousWriteWaitsWhileBothItsIdsAreOwed) {
  ASSERT_NO_FATAL_FAILURE(TimeOutBothSynchronousIds(/*receiveTimeoutMs=*/1500));
  // S3 answers only once an id is free, however slowly this machine runs.
  const sotest::NoGiveUp lifted(&channel_);
  SyncResult& sync = Cells();
  QueueSync(&sync, "S3\n", 1);
  ASSERT_TRUE(PumpUntil([] { return !fakelog::LinesContaining(L"waits for the answer").empty(); }));
  EXPECT_EQ(TbxSimWritten(kPrinter).find("S3\n"), std::string::npos)
      << "written while both synchronous ids are owed";
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return sync.Get() != -1; }));
  EXPECT_EQ(sync.Get(), 0);
  const std::string printed = TbxSimPrinted(kPrinter);
  EXPECT_NE(printed.find("S3\n"), std::string::npos);
}

// Release with eleven answers owed (the printer holds them) and five more outputs queued:
// nothing waits on those answers once the threads stop, so the stopping send thread writes
// the five at once instead of waiting ReceiveTimeout for ids. After the threads start again
// the next output completes on its own answer.
TEST_F(OutputPath, StoppingWritesQueuedOutputWithoutWaitingForIds) {
  Open(/*mode=*/1, /*receiveTimeoutMs=*/10000);
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int i = 0; i < 16; ++i) (void)PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 11; }));
  ScopedHandle stopped(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread stopper([&] {
    (void)channel_.StopAllThreads();
    SetEvent(stopped.get());
  });
  // Well before ReceiveTimeout has passed without an answer.
  const bool early = WaitForSingleObject(stopped.get(), 7000) == WAIT_OBJECT_0;
  stopper.join();
  EXPECT_TRUE(early) << "the stop waited for the printer's answers";
  EXPECT_EQ(Tokens(), 16u);
  const std::string written = TbxSimWritten(kPrinter);
  for (int i = 0; i < 16; ++i)
    EXPECT_NE(written.find(LineText(i)), std::string::npos) << LineText(i) << " dropped";
  ASSERT_TRUE(channel_.StartAllThreads());
  TbxSim_HoldCompletions(kPrinter, -1);
  const long next = PrintAsync("N\n");
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(next); })) << "posted: " << PostedText();
  EXPECT_EQ(CompletedIds(), std::vector<long>{next});
  EXPECT_NE(TbxSimPrinted(kPrinter).find("N\n"), std::string::npos);
}

// An error notice (cover open) comes while the send thread writes other output and clears
// again before the next synchronous request is written: that request's wait finds the
// notice's event still set. It must go on waiting for its own answer, not answer 0 for a
// line the printer has not confirmed.
TEST_F(OutputPath, AStaleErrorNoticeDoesNotAnswerASynchronousRequest) {
  Open(/*mode=*/1);
  const sotest::NoGiveUp lifted(&channel_);
  fakelog::Clear();
  TbxSim_HoldWrites(kPrinter, 0);
  (void)PrintAsync("A\n");
  ASSERT_TRUE(PumpUntil([] { return TbxSim_GetWaitingWrites(kPrinter) == 1; }));
  (void)CCommDevice::OnErrorNotify(114, 201, 2, "Cover open error", &channel_);
  PrnStatusRecord record;
  std::memset(&record, 0xFF, sizeof record);
  (void)CCommDevice::OnStatusNotify(&record, 0, &channel_);  // the error is gone again
  TbxSim_HoldCompletions(kPrinter, 0);
  SyncResult& sync = Cells();
  QueueSync(&sync, "S\n", 1);
  TbxSim_HoldWrites(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([] {
    return !fakelog::LinesContaining(L"Errorevent notified. lResultCode").empty();
  }));
  PumpUntil([] { return true; });
  EXPECT_EQ(sync.Get(), -1) << "answered before the printer confirmed the line";
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return sync.Get() != -1; }));
  EXPECT_EQ(sync.Get(), 0);
  EXPECT_NE(TbxSimPrinted(kPrinter).find("S\n"), std::string::npos);
}

// The printer loses an asynchronous line without a word (its power blips unreported) while
// the application prints with PrintImmediate again and again, each answered at once: the
// immediate answers say nothing about the lost line, which is given up after ReceiveTimeout.
TEST_F(OutputPath, ImmediateAnswersDoNotHoldOffTheGiveUpOfLostOutput) {
  Open(/*mode=*/1, /*receiveTimeoutMs=*/1000);
  owner_.retry = false;
  TbxSim_HoldCompletions(kPrinter, 0);
  (void)PrintAsync("A\n");
  ASSERT_TRUE(PumpUntil([] { return Tokens() == 1; }));
  TbxSim_OverrideStatus(kPrinter, TRUE, TbxSim_GetStatusWord(kPrinter));  // nothing reported
  TbxSim_SetPower(kPrinter, FALSE);
  TbxSim_SetPower(kPrinter, TRUE);
  TbxSim_OverrideStatus(kPrinter, FALSE, 0);
  TbxSim_HoldCompletions(kPrinter, -1);
  int immediates = 0;
  long extended = 0;
  // Bounded: without the give-up this would go on for good.
  // The first may meet the printer still starting up again: refused, it is just not traffic.
  for (; immediates < 3000 && owner_.errors.empty(); ++immediates)
    (void)PrintSync("I\n", 0, &extended);
  ASSERT_FALSE(owner_.errors.empty()) << immediates << " immediate lines and no give-up";
  EXPECT_EQ(owner_.errors[0], 112);
}

// Answers that become readable as ReceiveTimeout ends, while the status polls are far apart
// (RCVC 1000): the channel polls once more before it gives the outputs up. The printer holds
// them until that poll is asked for, so no regular poll can read them first.
TEST_F(OutputPath, AnswersReadableJustBeforeTheTimeoutAreReadBeforeTheGiveUp) {
  Open(/*mode=*/1, /*receiveTimeoutMs=*/1000, /*start=*/true, /*pollMs=*/1000);
  TbxSim_HoldCompletions(kPrinter, 0);
  fakelog::SetLineHook([](const fakelog::Line& line) {
    if (line.text.find(L"polled once more before the output is given up") != std::wstring::npos)
      TbxSim_HoldCompletions(kPrinter, -1);
  });
  long last = 0;
  for (int i = 0; i < 3; ++i) last = PrintAsync(LineText(i).c_str());
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(last) || !owner_.errors.empty(); }));
  EXPECT_TRUE(owner_.errors.empty()) << "given up with its answers waiting: " << owner_.errors[0];
  EXPECT_EQ(CompletedIds(), IdsUpTo(last));
}

// A PrintImmediate waits for its answer when the printer is reset (its answer with it): the
// caller is told the line is gone (112), not answered 0 once ReceiveTimeout passed. Lifted, the
// time-out cannot answer 112 in the reset's place.
TEST_F(OutputPath, AnImmediateWhoseAnswerAResetDroppedAnswers112) {
  Open(/*mode=*/1);
  const sotest::NoGiveUp lifted(&channel_);
  fakelog::Clear();
  TbxSim_SetResetOfflineTime(kPrinter, 0);
  TbxSim_HoldCompletions(kPrinter, 0);
  SyncResult& sync = Cells();
  QueueSync(&sync, "I\n", 0);
  ASSERT_TRUE(PumpUntil([] { return !fakelog::LinesContaining(L"Wait for event notification.").empty(); }));
  (void)channel_.OtherMethod1005();
  channel_.DropOwedAnswers();
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(PumpUntil([&] { return sync.Get() != -1; }));
  EXPECT_EQ(sync.Get(), 112);
}

// The send thread takes a synchronous request (queued by a ClearOutput at the moment it
// looked at the queue) and finds no id for it: both synchronous ids are still owed. The
// request is kept whole, rendered once with its records, and written once an answer frees
// an id; a ClearOutput while it waits drops it (111).
class TakenWithoutId : public OutputPath, public ::testing::WithParamInterface<bool> {};

TEST_P(TakenWithoutId, TheRequestIsKeptWholeUntilWrittenOrCleared) {
  const bool clearWhileHeld = GetParam();
  Open(/*mode=*/1, /*receiveTimeoutMs=*/300);
  TbxSim_HoldCompletions(kPrinter, 0);
  long extended = 0;
  EXPECT_EQ(PrintSync("S1\n", 1, &extended), 112);
  EXPECT_EQ(PrintSync("S2\n", 1, &extended), 112);
  // S99 waits for an id until the test ends the wait, however slowly this machine runs.
  const sotest::NoGiveUp lifted(&channel_);
  SyncResult& sync = Cells();
  fakelog::Clear();
  // The hook's, so that it outlives a test that ends early.
  const auto armed = std::make_shared<std::atomic<int>>(1);
  fakelog::SetLineHook([this, armed, cells = &sync](const fakelog::Line& line) {
    if (line.text.find(L"Get data from queue.") == std::wstring::npos) return;
    if (armed->exchange(0) != 1) return;
    channel_.ClearAllQueues();  // ClearOutput on the application's thread, at this moment
    QueueSync(cells, "S99\n", 1);
  });
  (void)PrintAsync("A\n");  // writable: the look sees it, the take gets S99
  ASSERT_TRUE(PumpUntil([&] {
    return sync.Get() != -1 || !fakelog::LinesContaining(L"waits for the answer").empty();
  }));
  fakelog::SetLineHook(nullptr);
  size_t takes = 0;
  if (clearWhileHeld) {
    channel_.ClearAllQueues();
    ASSERT_TRUE(PumpUntil([&] { return sync.Get() != -1; }));
    EXPECT_EQ(sync.Get(), 111);
    takes = fakelog::LinesContaining(L"get data from").size();
    TbxSim_HoldCompletions(kPrinter, -1);
    // A line queued now is written once the owed answers free an id: a cleared request still
    // queued would be written ahead of it.
    SyncResult& after = Cells();
    QueueSync(&after, "S100\n", 1);
    ASSERT_TRUE(PumpUntil([&] { return after.Get() != -1; }));
    EXPECT_NE(TbxSimWritten(kPrinter).find("S100"), std::string::npos);
    EXPECT_EQ(TbxSimWritten(kPrinter).find("S99"), std::string::npos) << "a cleared request written";
  } else {
    TbxSim_HoldCompletions(kPrinter, -1);
    ASSERT_TRUE(PumpUntil([&] { return sync.Get() != -1; }));
    EXPECT_EQ(sync.Get(), 0);
    EXPECT_NE(TbxSimPrinted(kPrinter).find("S99\n"), std::string::npos);
    takes = fakelog::LinesContaining(L"get data from").size();
  }
  // Taken from the queue once, never put back to be rendered again without its records.
  EXPECT_EQ(takes, 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, TakenWithoutId, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cleared" : "Written"; });

// Without response ids (ProcessCompletionTiming 0): ClearOutput while the send thread's write
// of a line is under way. Whether the printer then takes or refuses the bytes, the cleared
// line raises no ErrorEvent, is not written again and does not complete; the next line does.
class ClearDuringWrite : public OutputPath, public ::testing::WithParamInterface<bool> {};

TEST_P(ClearDuringWrite, TheTakenLineIsDroppedWithoutModeZeroIds) {
  const bool refused = GetParam();
  Open(/*mode=*/0);
  owner_.retry = true;
  TbxSim_HoldWrites(kPrinter, 0);
  (void)PrintAsync("A\n");
  ASSERT_TRUE(PumpUntil([] { return TbxSim_GetWaitingWrites(kPrinter) == 1; }));
  channel_.ClearAllQueues();
  if (refused) TbxSim_FailNext(kPrinter, "DirectIOEx write", -110, 1);
  TbxSim_HoldWrites(kPrinter, -1);
  const long next = PrintAsync("B\n");
  ASSERT_TRUE(PumpUntil([&] { return CompletedThenIdle(next); })) << "posted: " << PostedText();
  EXPECT_EQ(CompletedIds(), std::vector<long>{next});
  EXPECT_TRUE(owner_.errors.empty()) << "an error raised for cleared output: " << owner_.errors[0];
  const std::string written = TbxSimWritten(kPrinter);
  EXPECT_EQ(written.find("A\n"), refused ? std::string::npos : 0u) << Readable(Written());
  EXPECT_EQ(written.find("A\n", 1), std::string::npos) << "written again";
}

INSTANTIATE_TEST_SUITE_P(Rows, ClearDuringWrite, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Refused" : "Taken"; });

TEST_F(OutputPath, StoppingTheSendThreadWritesWhatIsQueuedFirst) {
  Open(/*mode=*/0, 5000, /*start=*/false);
  (void)PrintAsync("A\n");
  (void)PrintAsync("B\n");
  (void)PrintAsync("C\n");
  ASSERT_TRUE(channel_.StartSendThread());
  EXPECT_TRUE(channel_.StopSendThread());
  EXPECT_EQ(Written(), Text("A\nB\nC\n"));
  EXPECT_EQ(channel_.QueuedCount(OUTPUT_QUEUE_NORMAL), 0u);
}

TEST_F(OutputPath, ClearedRequestsGiveTheirListsBackAndReleaseSynchronousCallers) {
  Open(/*mode=*/1, 5000, /*start=*/false);
  (void)PrintAsync("A\n");
  SyncResult& sync = Cells();
  QueueSync(&sync, "B\n", 0);
  channel_.ClearAllQueues();
  EXPECT_EQ(channel_.QueuedCount(OUTPUT_QUEUE_NORMAL), 0u);
  EXPECT_EQ(channel_.QueuedCount(OUTPUT_QUEUE_IMMEDIATE), 0u);
  EXPECT_EQ(sync.Get(), 111) << "a waiting synchronous caller is answered, not left polling";
  EXPECT_TRUE(Written().empty());
}

TEST_F(OutputPath, AThreadThatFailsToStartLeavesNoneRunning) {
  Open(/*mode=*/1, 5000, /*start=*/false);
  channel_.FailThreadStartForTest(2);  // the immediate thread
  EXPECT_FALSE(channel_.StartAllThreads());
  EXPECT_FALSE(channel_.IsAnyThreadRunning());
}

// The window's thread ended while the device stays claimed, and the window went with it. A
// post to it is dropped at once with its line, also when it waited behind a post that failed
// (a full queue): the event it carries is deleted, an output error's waiter answered clear, a
// completion no longer counted; the posts after it go.
TEST(WindowPoster, APostToAWindowThatIsGoneIsDroppedAndTheNextOnesGo) {
  for (const bool behindAFailure : {false, true}) {
    const std::string name = behindAFailure ? "behind a failed post" : "posted at once";
    CLogContext log;
    CLogContext* const logged = &log;
    CWindowPoster poster(logged);
    HWND gone = nullptr;
    std::thread([&] {
      gone = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }).join();
    ASSERT_NE(gone, nullptr) << name;
    ASSERT_FALSE(IsWindow(gone)) << name;
    const HWND live =
        CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(live, nullptr) << name;
    fakelog::Clear();
    auto waiter = std::make_shared<CErrorWaiter>();
    const WPARAM stamp = 7;
    poster.CountCompletion(stamp);
    if (behindAFailure) poster.FailPostsForTest(1);
    poster.Post(live, WM_APP, 1, 0);
    poster.Post(gone, DataSendCompleteMessage(), stamp, 1);
    poster.Post(gone, QueryRetryMessage(), 0,
                reinterpret_cast<LPARAM>(new CErrorEventExt(111, 0, 2, 11, waiter, 1, 1, "")));
    poster.Post(gone, COFireEventNotifyMessage(),
                reinterpret_cast<WPARAM>(new CStatusUpdateEvent(1001)), 0);
    poster.Post(live, WM_APP, 2, 0);
    EXPECT_EQ(waiter->WaitFor(30000), CErrorWaiter::kClear) << name;
    std::vector<WPARAM> arrived;
    EXPECT_TRUE(sotest::WaitUntil([&] {
      MSG message;
      while (PeekMessageA(&message, live, WM_APP, WM_APP, PM_REMOVE)) arrived.push_back(message.wParam);
      return arrived.size() >= 2;
    })) << name;
    EXPECT_EQ(arrived, (std::vector<WPARAM>{1, 2})) << name;
    EXPECT_EQ(COPOSEvent::LiveCount(), 0) << name;
    EXPECT_FALSE(poster.CompletionsOwed(stamp)) << name;
    EXPECT_EQ(fakelog::LinesContaining(L"PostMessage failed: the window is gone, dropped").size(), 3u)
        << name;
    EXPECT_EQ(fakelog::LinesContaining(L"GetLastError = 1400").size(), 3u) << name;
    EXPECT_EQ(fakelog::LinesContaining(L"Event dropped. 3").size(), 1u) << name;
    EXPECT_EQ(fakelog::LinesContaining(L"Event dropped. 5").size(), 1u) << name;
    EXPECT_EQ(fakelog::LinesContaining(L"PostMessage failed: posted again later").size(),
              behindAFailure ? 1u : 0u)
        << name;
    DestroyWindow(live);
  }
}

}  // namespace
