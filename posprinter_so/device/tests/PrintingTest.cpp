// The output methods of the service object through the stand-in Control Object's thread,
// against prennik.dll and the simulated printer: bytes at the printer, OutputID and
// OutputCompleteEvent, the busy rule, output errors and their answers, transactions,
// rotation and ClearOutput.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "BitmapTestSupport.h"
#include "CommDevice.h"
#include "DeviceClaim.h"
#include "HiddenWindow.h"
#include "LogGate.h"
#include "NoGiveUp.h"
#include "OpenedDevice.h"
#include "OposCodes.h"

namespace {

constexpr char kDevice[] = "SoPrintingDevice";
constexpr char kPrinter[] = "SoPrintingPrinter";
constexpr long kPidxOutputId = 5, kPidxResultCodeExtended = 7, kPidxAsyncMode = 8001;
constexpr long kStateBusy = 3;
constexpr long kRecNearEmpty = 25, kRecPaperOk = 26;  // StatusUpdate codes

using sotest::Bstr;
using sotest::WaitUntil;

std::string Written() { return TbxSimWritten(kPrinter); }

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

class Printing : public sotest::OpenedDevice {
 protected:
  Printing() : OpenedDevice(kDevice, kPrinter) {}

  void SetUp() override {
    // The simulated printer starts afresh for each test: so do the device's response ids.
    CCommDevice::ForgetDeviceLinesForTest();
    key_.SetString("ProcessCompletionTiming", "1");
    key_.SetString("ReceiveTimeout", receiveTimeout_);
    key_.SetString("RCVC", rcvc_);
    key_.SetString("LogLevelCore", "4");
    fakelog::Clear();
    ASSERT_NO_FATAL_FAILURE(OpenedDevice::SetUp());
    co_.ClearEvents();
  }
  void TearDown() override {
    // A failed test may leave the printer holding what Close would wait for.
    TbxSim_HoldWrites(kPrinter, -1);
    TbxSim_HoldWriteReturns(kPrinter, -1);
    TbxSim_HoldCompletions(kPrinter, -1);
    CloseWhenIdle(100);
  }

  const char* receiveTimeout_ = "10000";
  const char* rcvc_ = "20";

  long PrintNormal(long station, const char* text) {
    Bstr data(text);
    return Call([&] { return so_->PrintNormal(station, data); });
  }
  // OutputCompleteEvents received so far, their OutputIDs in order.
  std::vector<long> Completed() {
    std::vector<long> ids;
    for (const auto& event : co_.Events())
      if (event.name == L"SOOutputComplete") ids.push_back(event.numbers[0]);
    return ids;
  }
  std::vector<costandin::EventRecord> Errors() {
    std::vector<costandin::EventRecord> errors;
    for (const auto& event : co_.Events())
      if (event.name == L"SOError") errors.push_back(event);
    return errors;
  }
  std::vector<long> ErrorCodes() {
    std::vector<long> codes;
    for (const auto& error : Errors()) codes.push_back(error.numbers[0]);
    return codes;
  }
};

// ---- every output method, synchronous and asynchronous ----
struct OutputRow {
  const char* name;
  std::function<long(CPOSPrinter*)> call;
  std::string bytes;  // what the printer must have received (escape bytes of prennik)
};

std::vector<OutputRow> OutputRows() {
  return {
      {"PrintNormal", [](CPOSPrinter* so) { return so->PrintNormal(2, Bstr("\x1b|bCTotal\n")); },
       std::string("\x1b" "E\x01" "Total", 6)},
      {"PrintNormal plain text", [](CPOSPrinter* so) { return so->PrintNormal(2, Bstr("Plain line\n")); },
       "Plain line"},
      {"CutPaper", [](CPOSPrinter* so) { return so->CutPaper(100); }, "\x1d" "V"},
      {"PrintBarCode", [](CPOSPrinter* so) {
         return so->PrintBarCode(2, Bstr("490123456789"), 104, 80, 300, -2, -13);
       }, "\x1d" "k"},
      {"PrintNormal centred", [](CPOSPrinter* so) {
         return so->PrintNormal(2, Bstr("\x1b|cAMiddle\n"));
       }, std::string("\x1b" "a\x01", 3)},
  };
}

TEST_F(Printing, EachOutputMethodPrintsSynchronously) {
  for (const OutputRow& row : OutputRows()) {
    TbxSim_ClearWritten(kPrinter);
    long result = Call([&] { return row.call(so_); });
    EXPECT_EQ(result, 0) << row.name;
    EXPECT_NE(Written().find(row.bytes), std::string::npos) << row.name;
    EXPECT_EQ(Count(Written(), "\x12q"), 1u) << row.name << ": one request, one response id";
  }
  EXPECT_TRUE(Completed().empty()) << "no OutputCompleteEvent for synchronous output";
}

TEST_F(Printing, EachOutputMethodPrintsAsynchronouslyWithItsOutputIdAndEvent) {
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  std::vector<long> ids;
  for (const OutputRow& row : OutputRows()) {
    EXPECT_EQ(Call([&] { return row.call(so_); }), 0) << row.name;
    ids.push_back(Number(kPidxOutputId));
    if (ids.size() > 1) {
      EXPECT_EQ(ids.back(), ids[ids.size() - 2] + 1) << row.name;
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() == ids.size(); })) << Completed().size();
  EXPECT_EQ(Completed(), ids);
  ASSERT_TRUE(WaitUntil([&] { return Number(kPidxState) == kStateIdle; }));
  const std::string bytes = Written();
  size_t at = 0;
  for (const OutputRow& row : OutputRows()) {
    const size_t found = bytes.find(row.bytes, at);
    EXPECT_NE(found, std::string::npos) << row.name << " in order";
    if (found != std::string::npos) at = found;
  }
}

TEST_F(Printing, StationAndStateChecksComeFirst) {
  EXPECT_EQ(PrintNormal(3, "x"), 106);
  EXPECT_EQ(PrintNormal(4, "x"), 106) << "no slip station";
  EXPECT_EQ(Call([&] { return so_->PrintTwoNormal(3, Bstr("a"), Bstr("b")); }), 106);
  EXPECT_EQ(Call([&] { return so_->PrintBarCode(2, Bstr("1"), 110, 80, 2, -4, -11); }), 106)
      << "an alignment that is no code and no position";
  EXPECT_EQ(Call([&] { return so_->PrintBarCode(2, Bstr("1"), 110, 80, 2, 0x7FFFFFF0, -11); }), 106)
      << "a position beyond 16 bits";
  // Methods whose station or capability this printer lacks: refused before the sub-module.
  const struct {
    const char* name;
    std::function<long()> call;
  } refused[] = {
      {"BeginInsertion", [&] { return so_->BeginInsertion(100); }},
      {"EndRemoval", [&] { return so_->EndRemoval(); }},
      {"ChangePrintSide", [&] { return so_->ChangePrintSide(1); }},
      {"ClearPrintArea", [&] { return so_->ClearPrintArea(); }},
      {"PrintBitmap slip", [&] { return so_->PrintBitmap(4, Bstr("x.bmp"), -11, -1); }},
      {"SetBitmap slip", [&] { return so_->SetBitmap(1, 4, Bstr("x.bmp"), -11, -1); }},
      {"DrawRuledLine journal", [&] { return so_->DrawRuledLine(1, Bstr("0,10"), 1, 1, 1, 0); }},
  };
  for (const auto& row : refused) EXPECT_EQ(Call(row.call), 106) << row.name;
  EXPECT_EQ(Written(), "");
  ASSERT_EQ(SetNumber(kPidxDeviceEnabled, 0), 0);
  EXPECT_EQ(PrintNormal(2, "x"), 105);
  ASSERT_EQ(SetNumber(kPidxDeviceEnabled, 1), 0);
}

TEST_F(Printing, BusyRuleRefusesWhatItsFormRefuses) {
  TbxSim_SetCoverOpen(kPrinter, TRUE);  // the queued output waits at the status gate
  ASSERT_EQ(SetNumber(kPidxFreezeEvents, 1), 0);
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  ASSERT_EQ(PrintNormal(2, "Queued\n"), 0);
  EXPECT_EQ(Number(kPidxState), kStateBusy);
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 0), 0);
  EXPECT_EQ(PrintNormal(2, "Sync\n"), 113);
  EXPECT_EQ(Number(kPidxResultCodeExtended), 0);
  EXPECT_EQ(Call([&] { return so_->CutPaper(50); }), 113) << "synchronous only: refused";
  EXPECT_EQ(Call([&] { return so_->MarkFeed(1); }), 106) << "no mark feed on this printer";
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  EXPECT_EQ(Call([&] { return so_->CutPaper(50); }), 0) << "asynchronous: queued while busy";
}

TEST_F(Printing, PrintImmediateGoesAheadOfTheQueuedOutput) {
  // The send thread is held as it comes for the second line, where it holds no lock, until
  // the test lets it go: three lines wait in the queue however this machine schedules the
  // threads, and PrintImmediate must reach the printer meanwhile.
  sotest::LogGate second(L"Send thread. Get data from queue.", {}, {}, /*skip=*/1);
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  for (const char* text : {"One\n", "Two\n", "Three\n", "Four\n"}) ASSERT_EQ(PrintNormal(2, text), 0);
  EXPECT_EQ(Number(kPidxState), kStateBusy);
  ASSERT_TRUE(second.WaitHeld()) << "the send thread at the second line";
  auto immediate = std::async(std::launch::async, [&] {
    return Call([&] { return so_->PrintImmediate(2, Bstr("Now\n")); });
  });
  EXPECT_TRUE(WaitUntil([] { return Written().find("Now") != std::string::npos; }))
      << "PrintImmediate not written while three lines waited in the queue";
  second.Open();
  EXPECT_EQ(immediate.get(), 0) << "no busy rule, and synchronous whatever AsyncMode says";
  const long lastId = Number(kPidxOutputId);
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() == 4; }));
  EXPECT_EQ(Completed().back(), lastId) << "PrintImmediate gives no OutputID";
  const std::string bytes = Written();
  ASSERT_NE(bytes.find("Now"), std::string::npos);
  EXPECT_LT(bytes.find("Now"), bytes.find("Four"));
}

TEST_F(Printing, SetLogoKeepsTheLastLogoAndValidateDataPrintsNothing) {
  ASSERT_EQ(Call([&] { return so_->SetLogo(1, Bstr("First logo")); }), 0);
  ASSERT_EQ(Call([&] { return so_->SetLogo(1, Bstr("Second logo")); }), 0);
  ASSERT_EQ(Call([&] { return so_->SetLogo(2, Bstr("Bottom logo")); }), 0);
  EXPECT_EQ(Written(), "");
  ASSERT_EQ(PrintNormal(2, "\x1b|tL\x1b|bL"), 0);
  const std::string bytes = Written();
  EXPECT_EQ(bytes.find("First logo"), std::string::npos);
  ASSERT_NE(bytes.find("Second logo"), std::string::npos);
  EXPECT_LT(bytes.find("Second logo"), bytes.find("Bottom logo"));
  TbxSim_ClearWritten(kPrinter);
  EXPECT_EQ(Call([&] { return so_->ValidateData(2, Bstr("\x1b|bCBold\n")); }), 0);
  EXPECT_EQ(Call([&] { return so_->ValidateData(2, Bstr("\x1b|99999999999uC")); }), 111)
      << "a sequence outside the escape grammar";
  EXPECT_EQ(Written(), "");
}

// ---- errors ----
TEST_F(Printing, ASynchronousFailureReturnsItsCode) {
  ASSERT_NO_FATAL_FAILURE(OpenCover());
  const long result = PrintNormal(2, "Lost\n");
  EXPECT_EQ(result, 114);
  EXPECT_EQ(Number(kPidxResultCodeExtended), 201) << "cover open";
  EXPECT_EQ(Written().find("Lost"), std::string::npos);
}

TEST_F(Printing, AnImageTooWideToConvertAnswersOutOfMemory) {
  // 500,000,000 x 1 dots in 62.5 MB: prennik reads it, its conversion cannot get the memory.
  bitmaptest::UsePrivateTempFolder();
  const std::string file = bitmaptest::TempFile("wide.bmp");
  ASSERT_TRUE(bitmaptest::WriteBytes(file, bitmaptest::BlankMonoBmp(500000000, 1)));
  EXPECT_EQ(Call([&] { return so_->PrintBitmap(2, Bstr(file.c_str()), -11, -1); }), 106);
  EXPECT_EQ(Number(kPidxResultCodeExtended), 0);
  EXPECT_EQ(Written(), "");
  DeleteFileA(file.c_str());
}

TEST_F(Printing, AnAsynchronousErrorIsRaisedAndRetryResendsIt) {
  ASSERT_NO_FATAL_FAILURE(OpenCover());
  co_.SetErrorResponse(11);  // retry
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  ASSERT_EQ(PrintNormal(2, "First\n"), 0);
  const long id = Number(kPidxOutputId);
  ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
  const auto error = Errors()[0];
  EXPECT_EQ(error.numbers[0], 114);
  EXPECT_EQ(error.numbers[1], 201);
  EXPECT_EQ(error.numbers[2], 1) << "ErrorLocus output";
  EXPECT_EQ(error.threadId, co_.ThreadId());
  TbxSim_SetCoverOpen(kPrinter, FALSE);
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() == 1; }));
  EXPECT_EQ(Completed()[0], id);
  EXPECT_EQ(Count(Written(), "First"), 1u);
}

TEST_F(Printing, ClearAnswerDropsTheOutput) {
  ASSERT_NO_FATAL_FAILURE(OpenCover());
  co_.SetErrorResponse(12);  // clear
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  ASSERT_EQ(PrintNormal(2, "Dropped\n"), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
  ASSERT_TRUE(WaitUntil([&] { return Number(kPidxState) == kStateIdle; }));
  TbxSim_SetCoverOpen(kPrinter, FALSE);
  EXPECT_EQ(PrintNormal(2, "After\n"), 0) << "the queue was cleared";
  EXPECT_EQ(Written().find("Dropped"), std::string::npos);
  EXPECT_TRUE(Completed().empty());
}

// A late idle notice used to make State idle while an asynchronous output waited for the
// answer to its error; a synchronous call then blocked the Control Object's thread, which
// alone can fire that error: neither ever finished. Now the call answers 113 at once.
TEST_F(Printing, ASynchronousCallWhileAsynchronousOutputWaitsOnItsErrorIsRefused) {
  ASSERT_NO_FATAL_FAILURE(OpenCover());
  ASSERT_EQ(SetNumber(kPidxFreezeEvents, 1), 0);  // the error event stays queued
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  ASSERT_EQ(PrintNormal(2, "Waiting\n"), 0);
  ASSERT_TRUE(WaitUntil([&] { return so_->QueuedEventCount() == 1; })) << "the error is queued";
  // The idle notice of an earlier output of this claim, arriving late.
  ASSERT_TRUE(PostMessageA(so_->Window()->Handle(), WhenIdleMessage(),
                           static_cast<WPARAM>(so_->ClaimStamp()), 0));
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 0), 0);
  auto call = std::async(std::launch::async, [&] { return PrintNormal(2, "Sync\n"); });
  const bool finished = call.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!finished) so_->ClaimObject()->SetEnabled(false);  // unblocks the send thread
  ASSERT_TRUE(finished) << "the synchronous call deadlocked";
  EXPECT_EQ(call.get(), 113);
  EXPECT_EQ(Number(kPidxState), kStateBusy);
  co_.SetErrorResponse(12);
  ASSERT_EQ(SetNumber(kPidxFreezeEvents, 0), 0);
  ASSERT_TRUE(WaitUntil([&] { return Errors().size() == 1; }));
}

// The send thread answered a synchronous caller before it freed the request and cleared
// the flag that counts as pending output: a synchronous call made right after a synchronous
// print was refused with 113 until the freeing was done (a 1 MB print: up to 200 ms).
TEST_F(Printing, ASynchronousCallRightAfterASynchronousPrintIsNotRefused) {
  std::string big;
  for (int i = 0; big.size() < 256 * 1024; ++i)
    big += "A long synchronous print, line " + std::to_string(i) + "\n";
  Bstr first(big.c_str()), second("Next\n");
  long results[2] = {-1, -1};
  Call([&] {
    results[0] = so_->PrintNormal(2, first);
    results[1] = so_->PrintNormal(2, second);
    return 0L;
  });
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0) << "nothing was pending once the first print had returned";
  EXPECT_NE(Written().find("Next"), std::string::npos);
}

// ---- transaction and rotation ----
TEST_F(Printing, ATransactionHoldsOutputUntilItEndsThenSendsItAsOne) {
  EXPECT_EQ(Call([&] { return so_->TransactionPrint(2, 12); }), 0) << "none open";
  ASSERT_EQ(Call([&] { return so_->TransactionPrint(2, 11); }), 0);
  ASSERT_EQ(PrintNormal(2, "Dropped\n"), 0);
  // A second begin drops what the open one holds and begins again.
  ASSERT_EQ(Call([&] { return so_->TransactionPrint(2, 11); }), 0);
  ASSERT_EQ(PrintNormal(2, "Alpha\n"), 0);
  ASSERT_EQ(PrintNormal(2, "Beta\n"), 0);
  EXPECT_EQ(Written(), "") << "nothing printed inside the transaction";
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  const long before = Number(kPidxOutputId);
  ASSERT_EQ(Call([&] { return so_->TransactionPrint(2, 12); }), 0);
  EXPECT_EQ(Number(kPidxOutputId), before + 1);
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() == 1; }));
  const std::string bytes = Written();
  EXPECT_EQ(Count(bytes, "\x12q"), 1u) << "one request";
  EXPECT_LT(bytes.find("Alpha"), bytes.find("Beta"));
  EXPECT_EQ(bytes.find("Dropped"), std::string::npos);
}

TEST_F(Printing, RotationsTheCapabilitiesRefuseAnd180Degrees) {
  EXPECT_EQ(Call([&] { return so_->RotatePrint(2, 0x101); }), 106);
  EXPECT_EQ(Call([&] { return so_->RotatePrint(2, 0x102); }), 106);
  EXPECT_EQ(Call([&] { return so_->RotatePrint(4, 0x103); }), 106) << "no slip";
  EXPECT_EQ(Call([&] { return so_->PageModePrint(1); }), 106) << "no page mode";
  ASSERT_EQ(Call([&] { return so_->RotatePrint(2, 0x103); }), 0);
  ASSERT_EQ(PrintNormal(2, "Upside\n"), 0);
  ASSERT_EQ(Call([&] { return so_->RotatePrint(2, 1); }), 0);
  ASSERT_EQ(PrintNormal(2, "Upright\n"), 0);
  const std::string bytes = Written();
  const size_t on = bytes.find(std::string("\x1b{\x01", 3));
  ASSERT_NE(on, std::string::npos);
  EXPECT_LT(on, bytes.find("Upside"));
  const size_t off = bytes.find(std::string("\x1b{\x00", 3), bytes.find("Upside"));
  ASSERT_NE(off, std::string::npos);
  EXPECT_LT(off, bytes.find("Upright"));
}

// The page-mode and rotated paths that the service object refuses on this printer, run on
// the hidden window's station buffers directly against prennik.
TEST_F(Printing, PageModeAndRotatedBuffersFrameAndPrintTheirOutput) {
  co_.RunOnThread([&] {
    CRJDevice* w = so_->Window();
    PrnInputProperty* r = nullptr;
    PrnStationState* s = nullptr;
    PrnPropertySnapshot* p = nullptr;
    auto make = [&] {
      r = so_->CreateInputProperty();
      p = so_->BuildPropertySnapshot(r);
      s = w->NewOutputRequest(2, 1);
    };
    auto release = [&] {
      delete s;
      so_->FreePropertyRecord(r);
      so_->FreePropertySnapshot(p);
    };
    auto text = [&](const char* t) {
      PrnTokenList* list = so_->Channel()->OtherMethod1018(2);
      PrnCommandToken* token = nullptr;
      EXPECT_EQ(so_->Channel()->SendEscapeToken(101, reinterpret_cast<const unsigned char*>(t),
                                                static_cast<long>(strlen(t)), 0, list, &token),
                0);
      return list;
    };
    long out = 0, extended = 0;

    make();
    EXPECT_EQ(w->BeginPageMode(r, s, p, 2, 1), 0);
    release();
    make();
    EXPECT_EQ(w->BeginPageMode(r, s, p, 2, 1), 1) << "one page at a time";
    release();
    EXPECT_EQ(w->BeginTransaction(2), 1) << "no receipt transaction while a page is open";
    make();
    EXPECT_EQ(w->AppendPositionedToBuffer(r, s, text("Paged"), -1, -1), 0);
    release();
    EXPECT_EQ(Written(), "");
    make();
    EXPECT_EQ(w->FlushStation(r, s, p, 2, 2, false, 2, &out, &extended), 0);
    EXPECT_NE(w->PageModeList(), nullptr) << "print and stay";
    make();
    EXPECT_EQ(w->FlushStation(r, s, p, 2, 3, false, 2, &out, &extended), 0);
    EXPECT_EQ(w->PageModeList(), nullptr);
    EXPECT_EQ(w->Modes().pageMode, 0);
    make();
    EXPECT_EQ(w->FlushStation(r, s, p, 2, 4, false, 2, &out, &extended), -1) << "none open";

    make();
    EXPECT_EQ(w->BeginRotatePrint(r, s, p, 2, 0x102, 1), 0);
    release();
    EXPECT_EQ(w->Modes().rotatedPrint, 1);
    EXPECT_EQ(w->Modes().rotatedDirection, 1);
    EXPECT_EQ(w->AppendToStationBuffer(2, text("Sideways")), 0);
    make();
    EXPECT_EQ(w->SendStation(r, s, p, 2, 1, true, false, 2, &out, &extended), 0);
    EXPECT_EQ(w->RotationList(), nullptr);
    EXPECT_EQ(w->Modes().rotatedPrint, 0);
  });
  const std::string bytes = Written();
  const size_t page = bytes.find("\x1bL");
  ASSERT_NE(page, std::string::npos);
  const size_t first = bytes.find("Paged", page);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(bytes.find("\x1b\x0c", first), std::string::npos) << "printed, page kept";
  const size_t second = bytes.find("Paged", first + 1);
  ASSERT_NE(second, std::string::npos) << "the kept page printed again";
  const size_t left = bytes.find(std::string("\x1bT\x01", 3), second);
  ASSERT_NE(left, std::string::npos) << "left 90 degrees";
  const size_t sideways = bytes.find("Sideways", left);
  ASSERT_NE(sideways, std::string::npos);
  EXPECT_NE(bytes.find('\x0c', sideways), std::string::npos);
  EXPECT_EQ(Count(bytes, "\x12q"), 3u) << "three requests";
}

// ---- ClearOutput ----
TEST_F(Printing, ClearOutputDuringAnErrorDropsEverythingAndRecoversThePrinter) {
  ASSERT_NO_FATAL_FAILURE(OpenCover());
  ASSERT_EQ(SetNumber(kPidxFreezeEvents, 1), 0);
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  ASSERT_EQ(PrintNormal(2, "Stuck\n"), 0);
  ASSERT_EQ(Call([&] { return so_->TransactionPrint(2, 11); }), 0);
  ASSERT_EQ(PrintNormal(2, "Held\n"), 0);
  ASSERT_TRUE(WaitUntil([&] { return so_->QueuedEventCount() == 1; }));
  TbxSim_SetCoverOpen(kPrinter, FALSE);
  // The printer's reset keeps it online; once the reset is done it goes off line and back at
  // once, so the recovery sees the offline time only as a report, never as a state a poll
  // could find, and nothing depends on how long the offline time lasts.
  TbxSim_SetResetOfflineTime(kPrinter, 0);
  std::atomic<bool> reset{false};
  std::thread printer([&] {
    if (!WaitUntil([] { return TbxSim_GetCallCount(kPrinter, "Reset") > 0; })) return;
    reset = true;
    TbxSim_SetOnline(kPrinter, FALSE);
    TbxSim_SetOnline(kPrinter, TRUE);
  });
  fakelog::Clear();
  EXPECT_EQ(Call([&] { return so_->ClearOutput(); }), 0);
  printer.join();
  ASSERT_TRUE(reset) << "ClearOutput did not reset the printer";
  EXPECT_FALSE(fakelog::LinesContaining(L"Device recovery").empty());
  EXPECT_TRUE(fakelog::LinesContaining(L"RestorePrinter error").empty());
  ASSERT_EQ(SetNumber(kPidxFreezeEvents, 0), 0);
  // What is still queued (status updates of the recovery) goes out; the error does not.
  EXPECT_TRUE(WaitUntil([&] { return so_->QueuedEventCount() == 0; }));
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 0), 0);
  WaitUntil([&] { return !so_->Channel()->HasPendingOutput(); });
  ASSERT_EQ(PrintNormal(2, "Fresh\n"), 0) << "the transaction was dropped too";
  const std::string bytes = Written();
  EXPECT_EQ(bytes.find("Held"), std::string::npos);
  EXPECT_NE(bytes.find("Fresh"), std::string::npos);
  EXPECT_TRUE(Errors().empty());
}

// The status poll comes once a minute; the printer holds each answer until the test lets it
// go.
class SlowStatusPolls : public Printing {
 protected:
  SlowStatusPolls() {
    rcvc_ = "60000";
    receiveTimeout_ = "20000";
  }
  void SetUp() override {
    key_.SetString("_NearEnd", "1");  // the receipt's near-end sensor reports
    ASSERT_NO_FATAL_FAILURE(Printing::SetUp());
    TbxSim_HoldCompletions(kPrinter, 0);
  }
  // Lets the next answer go once a status poll after its write found nothing: it comes
  // between polls however late this machine's first poll is.
  static bool AnswerAfterAPoll() {
    if (!WaitUntil([] { return TbxSim_GetPendingCompletions(kPrinter) == 1; })) return false;
    const LONG polls = TbxSim_GetCallCount(kPrinter, "#31");
    if (!WaitUntil([&] { return TbxSim_GetCallCount(kPrinter, "#31") > polls; })) return false;
    TbxSim_HoldCompletions(kPrinter, 1);
    return true;
  }
  std::vector<long> StatusUpdates() {
    std::vector<long> codes;
    for (const auto& event : co_.Events())
      if (event.name == L"SOStatusUpdate") codes.push_back(event.numbers[0]);
    return codes;
  }
};

// Each call ends when the printer's answer is there, not at the next status poll, which
// would come after the response time-out (112).
TEST_F(SlowStatusPolls, SynchronousPrintNormalTakesTheAnswerBetweenPolls) {
  for (const char* line : {"First\n", "Second\n", "Third\n"}) {
    auto answer = std::async(std::launch::async, AnswerAfterAPoll);
    EXPECT_EQ(PrintNormal(2, line), 0) << line;
    EXPECT_TRUE(answer.get()) << line << ": no answer held and polled";
  }
  const std::string bytes = Written();
  ASSERT_NE(bytes.find("First"), std::string::npos);
  EXPECT_LT(bytes.find("First"), bytes.find("Second"));
  EXPECT_LT(bytes.find("Second"), bytes.find("Third"));
  EXPECT_TRUE(Completed().empty()) << "synchronous output raises no OutputCompleteEvent";
}

// While a confirmation is awaited (the printer holds it until both changes came) the status
// is still polled between the minute's polls: each change comes once, in order, and the
// output completes.
TEST_F(SlowStatusPolls, StatusUpdatesKeepTheirOrderWhileAnAnswerIsAwaited) {
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  const size_t before = StatusUpdates().size();
  ASSERT_EQ(PrintNormal(2, "Held\n"), 0);
  const long id = Number(kPidxOutputId);
  ASSERT_TRUE(WaitUntil([] { return TbxSim_GetPendingCompletions(kPrinter) == 1; }))
      << "the line's answer held";
  TbxSim_SetPaper(kPrinter, TBXSIM_PAPER_NEAR_END);
  ASSERT_TRUE(WaitUntil([&] { return StatusUpdates().size() >= before + 1; }));
  TbxSim_SetPaper(kPrinter, TBXSIM_PAPER_PRESENT);
  ASSERT_TRUE(WaitUntil([&] { return StatusUpdates().size() >= before + 2; }));
  ASSERT_TRUE(Completed().empty()) << "the answer was still awaited";
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() == 1; }));
  EXPECT_EQ(Completed()[0], id);
  const std::vector<long> all = StatusUpdates();
  EXPECT_EQ(std::vector<long>(all.begin() + before, all.end()),
            (std::vector<long>{kRecNearEmpty, kRecPaperOk}));
}

// ---- a printer that still holds lines when the claim ends ----
// ReceiveTimeout 1000; every ErrorEvent is answered retry, as a person at a dialog does.
class HeldLines : public Printing {
 protected:
  HeldLines() { receiveTimeout_ = "1000"; }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Printing::SetUp());
    co_.SetErrorResponse(11);
    ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  }
  void TearDown() override {
    TbxSim_SetPower(kPrinter, TRUE);
    TbxSim_HoldCompletions(kPrinter, -1);
    TbxSim_SetReplyDelay(kPrinter, 0);
    co_.ClearHandlers();
    if (!so_) return;
    if (Number(kPidxState) != kStateClosed) return Printing::TearDown();
    so_->Release();  // the test closed it
    so_ = nullptr;
  }
  static constexpr long kStateClosed = 1;
  static std::string Line(int n) { return "Line " + std::to_string(n) + "\n"; }
  // Eight lines whose answers the printer holds, as a long logo makes it, until the test lets
  // them go. The printer takes none of them until all eight are queued, so the send thread
  // writes them in one run and its give-up (112), a ReceiveTimeout after the last write, finds
  // all eight unanswered however slowly the test queues them. The person answers retry after
  // 100 ms and their resends wait behind a probe. The next give-up, a ReceiveTimeout after the
  // probe, would drop the lines if its ErrorEvent came while the claim ends (a slow machine's
  // release): none comes.
  void HoldEightSlowLinesBehindAProbe() {
    TbxSim_HoldCompletions(kPrinter, 0);
    co_.SetHandler(L"SOError", [this](const costandin::EventRecord&, long* response) {
      Sleep(100);
      so_->Channel()->SetResponseTimeout(sotest::kNoGiveUpMs);
      *response = 11;
    });
    TbxSim_HoldWrites(kPrinter, 0);
    for (int n = 0; n < 8; ++n) ASSERT_EQ(PrintNormal(2, Line(n).c_str()), 0);
    TbxSim_HoldWrites(kPrinter, -1);
    ASSERT_TRUE(WaitUntil([] { return Logged(L"Probe written") > 0; })) << "a probe after the retry";
    ASSERT_TRUE(WaitUntil([] { return Logged(L"waits for the answer to its earlier copy") > 0; }))
        << "the resends wait behind a probe after the retry";
  }
  long Release() { return Call([&] { return so_->ReleaseDevice(); }); }
  long PrintImmediate(const std::string& text) {
    Bstr data(text.c_str());
    return Call([&] { return so_->PrintImmediate(2, data); });
  }
  // Close, the reference let go, and a new object of the device opened, claimed and enabled.
  void CloseAndOpenAgain() {
    Printing::TearDown();
    so_ = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenedDevice::SetUp());
    co_.ClearEvents();
    ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  }
  void ClaimAndEnable() {
    ASSERT_EQ(Call([&] { return so_->Claim(5000); }), 0);
    ASSERT_EQ(SetNumber(kPidxDeviceEnabled, 1), 0);
    ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  }
  // How often each of lines 0..count-1 was printed, e.g. "1 1 2".
  static std::string PrintsOfLines(int count) {
    const std::string printed = TbxSimPrinted(kPrinter);
    std::string text;
    for (int n = 0; n < count; ++n) text += (n ? " " : "") + std::to_string(Count(printed, Line(n)));
    return text;
  }
  static std::string Ones(int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += n ? " 1" : "1";
    return text;
  }
  static size_t Logged(const wchar_t* fragment) { return fakelog::LinesContaining(fragment).size(); }
  // Fourteen lines while the printer holds its answers: eleven are written, and the release
  // writes the other three, two of them with ids still owed. A give-up before the release (a
  // ReceiveTimeout after the eleventh, on a slow machine) would write a probe: none comes
  // while the claim lasts, and the next claim has the fixture's time-out again.
  void ReleaseWithAnswersOwed() {
    {
      const sotest::NoGiveUp lifted(so_->Channel());
      TbxSim_HoldCompletions(kPrinter, 0);
      for (int n = 0; n < 14; ++n) ASSERT_EQ(PrintNormal(2, Line(n).c_str()), 0);
      ASSERT_TRUE(WaitUntil([] { return Count(Written(), "\x12q") == 11; }));
      EXPECT_EQ(SetNumber(kPidxDeviceEnabled, 0), OPOS_E_BUSY);
      ASSERT_EQ(Release(), 0);
    }
    EXPECT_EQ(Count(Written(), "\x12q"), 14u);
  }
};

// Eight lines held unanswered behind a probe; the application disables (113) and releases,
// then the printer answers. It held every line at the release and prints each once: the
// release writes no second copy of any.
TEST_F(HeldLines, AReleaseWritesNoSecondCopyOfALineThePrinterStillHolds) {
  ASSERT_NO_FATAL_FAILURE(HoldEightSlowLinesBehindAProbe());
  EXPECT_EQ(SetNumber(kPidxDeviceEnabled, 0), OPOS_E_BUSY);
  ASSERT_EQ(Release(), 0);
  TbxSim_HoldCompletions(kPrinter, -1);
  EXPECT_EQ(PrintsOfLines(8), Ones(8));
  EXPECT_EQ(Logged(L"the stop does not write it again"), 8u);
}

class HeldLinesDefaultTimeout : public HeldLines {
 protected:
  HeldLinesDefaultTimeout() { receiveTimeout_ = "10000"; }
};

// The same at the default ReceiveTimeout, ended by Close: its wait for idle runs out, and
// the release inside it writes no second copy either.
TEST_F(HeldLinesDefaultTimeout, CloseWritesNoSecondCopyOfALineThePrinterStillHolds) {
  ASSERT_NO_FATAL_FAILURE(HoldEightSlowLinesBehindAProbe());
  ASSERT_EQ(Call([&] { return so_->Close(); }), 0);
  TbxSim_HoldCompletions(kPrinter, -1);
  EXPECT_EQ(PrintsOfLines(8), Ones(8));
}

// A release while the printer owes the answers of fourteen lines. After a new claim the next
// line finds no free id. The printer is not reset for it, which would erase whatever of the
// released lines it still held: a probe settles the ids once the answers come, and every
// line prints once.
TEST_F(HeldLines, TheNextClaimProbesForTheIdsAReleaseLeftOwedWithoutAReset) {
  ASSERT_NO_FATAL_FAILURE(ReleaseWithAnswersOwed());
  ASSERT_NO_FATAL_FAILURE(ClaimAndEnable());
  ASSERT_EQ(PrintNormal(2, "New line\n"), 0);
  const long id = Number(kPidxOutputId);
  ASSERT_TRUE(WaitUntil([] {
    return Logged(L"Probe written") > 0 || TbxSim_GetCallCount(kPrinter, "Reset") > 0;
  }));
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(WaitUntil([&] { return Completed() == std::vector<long>{id}; }))
      << "completed: " << Completed().size();
  EXPECT_EQ(TbxSim_GetCallCount(kPrinter, "Reset"), 0);
  EXPECT_EQ(PrintsOfLines(14), Ones(14));
  EXPECT_EQ(Count(TbxSimPrinted(kPrinter), "New line\n"), 1u);
}

// The printer is switched off while the next line waits for an id that only the printer's
// answers free (a release left them owed). Its probes are refused: the line gets one
// ErrorEvent 107, the printer is not written to in a loop, and once it is back the line
// prints and completes.
TEST_F(HeldLines, AProbeRefusedWhileALineWaitsForAnIdIsReportedOnce) {
  ASSERT_NO_FATAL_FAILURE(ReleaseWithAnswersOwed());
  const DWORD start = GetTickCount();  // before the claim's first probe
  ASSERT_NO_FATAL_FAILURE(ClaimAndEnable());
  TbxSim_SetPower(kPrinter, FALSE);
  ASSERT_EQ(PrintNormal(2, "New line\n"), 0);
  const long id = Number(kPidxOutputId);
  ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
  // The printer stays off until the probe it refused has gone again three times, however long
  // this machine takes for that. The probes written meanwhile are counted against that time:
  // the claim's, one at once after the power report, and one a response timeout.
  ASSERT_TRUE(WaitUntil([] { return Logged(L"Probe refused again") >= 3; }));
  const size_t probes = Logged(L"Probe written");
  const DWORD countedMs = GetTickCount() - start;
  const std::vector<long> whileOff = ErrorCodes();
  TbxSim_HoldCompletions(kPrinter, -1);
  TbxSim_SetPower(kPrinter, TRUE);
  ASSERT_TRUE(WaitUntil([&] { return Completed() == std::vector<long>{id}; }))
      << "completed: " << Completed().size();
  // The refused probes are reported once, while the printer is off. A machine too busy to
  // settle the line's id within the ReceiveTimeout of 1 s gives the line up first (112), and
  // may give up an answer once the printer is back: the only other ErrorEvent there may be.
  const std::vector<long> all = ErrorCodes();
  EXPECT_EQ(std::count(whileOff.begin(), whileOff.end(), OPOS_E_NOHARDWARE), 1)
      << "ErrorEvents while it was off: " << ::testing::PrintToString(whileOff);
  for (size_t n = 0; n < all.size(); ++n) {
    if (n < whileOff.size() && all[n] == OPOS_E_NOHARDWARE) continue;
    EXPECT_EQ(all[n], OPOS_E_TIMEOUT) << "ErrorEvents: " << ::testing::PrintToString(all);
  }
  EXPECT_LE(probes, 3u + countedMs / 1000)
      << "probes written to a printer that is off, counted " << countedMs << " ms after the claim";
  EXPECT_EQ(Count(TbxSimPrinted(kPrinter), "New line\n"), 1u);
}

// A second object on the same device after Close (the application opens it again): its
// first line's response id follows the last one the first object wrote, so that no answer
// the printer still owes the first object can complete it.
TEST_F(HeldLines, ResponseIdsContinueInTheNextObjectOfTheDevice) {
  ASSERT_EQ(PrintNormal(2, Line(0).c_str()), 0);
  ASSERT_EQ(PrintNormal(2, Line(1).c_str()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() == 2; }));
  const std::string first = Written();
  const size_t at = first.rfind("\x12q");
  ASSERT_NE(at, std::string::npos);
  const int last = first[at + 2] & 0x0F;
  ASSERT_NO_FATAL_FAILURE(CloseAndOpenAgain());
  ASSERT_EQ(PrintNormal(2, "Next object\n"), 0);
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() == 1; }));
  const std::string next = Written();
  const size_t token = next.find("\x12q");
  ASSERT_NE(token, std::string::npos);
  EXPECT_EQ(next[token + 2] & 0x0F, (last + 1) % 12);
}

// Two PrintImmediates whose answers the printer holds answer 112; the printer is switched off
// and on and forgets both answers. The next one is written and answers 0, in the claim and
// after Close and a new Open: a probe of the immediate thread settles both ids, no ClearOutput.
TEST_F(HeldLines, PrintImmediateWorksAgainAfterAPowerCycleLostItsAnswers) {
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "after Close and Open" : "in the claim");
    TbxSim_HoldCompletions(kPrinter, 0);
    EXPECT_EQ(PrintImmediate("Slow 1\n"), OPOS_E_TIMEOUT);
    EXPECT_EQ(PrintImmediate("Slow 2\n"), OPOS_E_TIMEOUT);
    // Between two status polls: the printer forgets both answers, and nobody hears of it.
    TbxSim_OverrideStatus(kPrinter, TRUE, TbxSim_GetStatusWord(kPrinter));
    TbxSim_SetPower(kPrinter, FALSE);
    TbxSim_SetPower(kPrinter, TRUE);
    TbxSim_OverrideStatus(kPrinter, FALSE, 0);
    TbxSim_HoldCompletions(kPrinter, -1);
    if (reopen) {
      ASSERT_NO_FATAL_FAILURE(CloseAndOpenAgain());
    }
    const std::string line = reopen ? "Next object\n" : "Back on\n";
    EXPECT_EQ(PrintImmediate(line), 0);
    EXPECT_EQ(Count(TbxSimPrinted(kPrinter), line), 1u);
  }
}

// Three lines held unprinted (cover open, not reported yet) when the printer is switched off:
// the power report gives 107, the retry's probe is refused and gives 107 again. While it stays
// off the refused probe goes again a response timeout after each refusal and raises nothing: no
// 112 for the lines it is to settle, though the printer answers nothing for longer than that
// (here two more refusals at 1 s). Switched on, its online report lets the wanted probe go at
// once: every line completes and prints once. Outside those two refusals the response time-out
// is lifted, so that no give-up comes however slowly this machine gets through the steps.
TEST_F(HeldLinesDefaultTimeout, LinesHeldWhenThePrinterWasSwitchedOffCompleteOnceItIsOn) {
  const sotest::NoGiveUp lifted(so_->Channel());
  // The printer stops printing before its status says so: it takes the lines and holds them.
  TbxSim_OverrideStatus(kPrinter, TRUE, TbxSim_GetStatusWord(kPrinter));
  TbxSim_SetCoverOpen(kPrinter, TRUE);
  std::vector<long> ids;
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(PrintNormal(2, Line(n).c_str()), 0);
    ids.push_back(Number(kPidxOutputId));
  }
  ASSERT_TRUE(WaitUntil([] { return Count(Written(), Line(2)) == 1; }));
  TbxSim_SetPower(kPrinter, FALSE);
  TbxSim_SetCoverOpen(kPrinter, FALSE);
  TbxSim_OverrideStatus(kPrinter, FALSE, 0);
  auto offErrors = [&] {
    std::vector<long> codes;
    for (const auto& error : Errors())
      if (!codes.empty() || error.numbers[0] == OPOS_E_NOHARDWARE) codes.push_back(error.numbers[0]);
    return codes;
  };
  ASSERT_TRUE(WaitUntil([&] { return offErrors().size() >= 2; })) << "the power report's and the refused probe's";
  so_->Channel()->SetResponseTimeout(1000);
  ASSERT_TRUE(WaitUntil([] { return Logged(L"Probe refused again") >= 2; }))
      << "the refused probe, again a response timeout later";
  so_->Channel()->SetResponseTimeout(sotest::kNoGiveUpMs);
  TbxSim_SetPower(kPrinter, TRUE);
  ASSERT_TRUE(WaitUntil([&] { return Completed() == ids; })) << "completed: " << Completed().size();
  EXPECT_EQ(offErrors(), std::vector<long>(offErrors().size(), OPOS_E_NOHARDWARE));
  for (const auto& error : Errors()) EXPECT_NE(error.numbers[0], OPOS_E_TIMEOUT);
  EXPECT_EQ(PrintsOfLines(3), Ones(3));
}

// ---- status reports that the printer may print again, while answers are owed ----
// The receipt's near-end sensor reports, so that a bouncing sensor sends paper-OK (26), a
// code after which a printer that held its lines may print again.
class StatusReportsWhileOwed : public HeldLinesDefaultTimeout {
 protected:
  static constexpr long kPidxPowerNotify = 13;
  void SetUp() override {
    key_.SetString("_NearEnd", "1");
    ASSERT_NO_FATAL_FAILURE(HeldLinesDefaultTimeout::SetUp());
  }
  size_t StatusUpdates(long code) {
    size_t n = 0;
    for (const auto& event : co_.Events())
      n += event.name == L"SOStatusUpdate" && event.numbers == std::vector<long>{code};
    return n;
  }
};

// Five lines whose answers the printer holds while the near-end sensor bounces, 20 paper-OK
// reports a second for 5 s. One probe stands for all of them: at most one a ReceiveTimeout
// (a report per probe wrote 20 a second), and each line completes once when the answers come.
TEST_F(StatusReportsWhileOwed, ABouncingSensorWritesNoProbePerReport) {
  TbxSim_HoldCompletions(kPrinter, 0);
  std::vector<long> ids;
  for (int n = 0; n < 5; ++n) {
    ASSERT_EQ(PrintNormal(2, Line(n).c_str()), 0);
    ids.push_back(Number(kPidxOutputId));
  }
  ASSERT_TRUE(WaitUntil([] { return Count(Written(), Line(4)) == 1; }));
  const size_t reportsBefore = StatusUpdates(kRecPaperOk);
  const DWORD start = GetTickCount();
  for (int k = 0; k < 100; ++k) {
    TbxSim_SetPaper(kPrinter, TBXSIM_PAPER_NEAR_END);
    Sleep(25);
    TbxSim_SetPaper(kPrinter, TBXSIM_PAPER_PRESENT);
    Sleep(25);
  }
  const DWORD stormMs = GetTickCount() - start;
  ASSERT_TRUE(WaitUntil([&] { return StatusUpdates(kRecPaperOk) >= reportsBefore + 100; }))
      << "paper-OK reports: " << StatusUpdates(kRecPaperOk) - reportsBefore;
  const size_t probes = Logged(L"Probe written");
  // A slow machine fires the reports long after the storm, and a probe a ReceiveTimeout is
  // due all that time: the bound counts to when the probes were counted.
  const DWORD countedMs = GetTickCount() - start;
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() >= ids.size(); }));
  EXPECT_EQ(Completed(), ids);
  EXPECT_LE(probes, 1u + countedMs / 10000)
      << "storm of " << stormMs << " ms, probes counted " << countedMs << " ms after its start";
  EXPECT_EQ(PrintsOfLines(5), Ones(5));
}

// Fourteen lines' answers left owed by a Release; the next claim's probe is lost with the
// printer's power. Switched on, with only those parked answers owed, its online report
// writes a probe at once: its answer frees the ids, so three new lines print without waiting
// a ReceiveTimeout for an id (no probe of their own, no ErrorEvent). The response time-out is
// lifted meanwhile: no give-up writes a probe however slowly this machine gets through it.
TEST_F(StatusReportsWhileOwed, ParkedAnswersAskForAProbeWhenThePrinterIsBack) {
  ASSERT_NO_FATAL_FAILURE(ReleaseWithAnswersOwed());
  ASSERT_EQ(Call([&] { return so_->Claim(5000); }), 0);
  ASSERT_EQ(SetNumber(kPidxPowerNotify, 1), 0);  // the power reports, as events
  ASSERT_EQ(SetNumber(kPidxDeviceEnabled, 1), 0);
  ASSERT_EQ(SetNumber(kPidxAsyncMode, 1), 0);
  const sotest::NoGiveUp lifted(so_->Channel());
  ASSERT_TRUE(WaitUntil([] { return Logged(L"Probe written") == 1; })) << "the claim's probe";
  const size_t onlineBefore = StatusUpdates(OPOS_PS_ONLINE);
  TbxSim_SetPower(kPrinter, FALSE);
  ASSERT_TRUE(WaitUntil([&] { return StatusUpdates(OPOS_PS_OFF_OFFLINE) == 1; }));
  TbxSim_HoldCompletions(kPrinter, -1);
  TbxSim_SetPower(kPrinter, TRUE);
  ASSERT_TRUE(WaitUntil([&] { return StatusUpdates(OPOS_PS_ONLINE) > onlineBefore; }));
  ASSERT_TRUE(WaitUntil([] { return Logged(L"Probe written") == 2; })) << "a probe for the parked answers";
  std::vector<long> ids;
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(PrintNormal(2, ("New " + std::to_string(n) + "\n").c_str()), 0);
    ids.push_back(Number(kPidxOutputId));
  }
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() >= ids.size(); }));
  EXPECT_EQ(Completed(), ids);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Logged(L"Probe written"), 2u);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Count(TbxSimPrinted(kPrinter), "New " + std::to_string(n) + "\n"), 1u) << n;
}

// A line the printer took, unprinted (cover open, not reported yet), while its write had not
// returned when the printer was switched off: the power report gives it no 107, since its write
// was still under way, so no retry and no refused probe follow, and the printer, off, answers
// nothing that could settle it. Switched on, only its online report can ask for a probe: the
// probe's answer shows the line lost (107), and its retry prints it once. The response time-out
// is lifted, so that no give-up asks for a probe instead.
TEST_F(StatusReportsWhileOwed, TheOnlineReportAloneProbesForALineWrittenAsThePrinterWentOff) {
  ASSERT_EQ(SetNumber(kPidxDeviceEnabled, 0), 0);
  ASSERT_EQ(SetNumber(kPidxPowerNotify, 1), 0);  // the power reports, as events
  ASSERT_EQ(SetNumber(kPidxDeviceEnabled, 1), 0);
  const sotest::NoGiveUp lifted(so_->Channel());
  TbxSim_OverrideStatus(kPrinter, TRUE, TbxSim_GetStatusWord(kPrinter));
  TbxSim_SetCoverOpen(kPrinter, TRUE);
  TbxSim_HoldWriteReturns(kPrinter, 0);
  ASSERT_EQ(PrintNormal(2, Line(0).c_str()), 0);
  const long id = Number(kPidxOutputId);
  ASSERT_TRUE(WaitUntil([] { return TbxSim_GetWaitingReturns(kPrinter) == 1; }))
      << "the line taken, its write not returned";
  TbxSim_SetPower(kPrinter, FALSE);
  TbxSim_SetCoverOpen(kPrinter, FALSE);
  TbxSim_OverrideStatus(kPrinter, FALSE, 0);
  ASSERT_TRUE(WaitUntil([&] { return StatusUpdates(OPOS_PS_OFF_OFFLINE) == 1; }))
      << "the power report, the write still under way";
  TbxSim_HoldWriteReturns(kPrinter, -1);
  const size_t onlineBefore = StatusUpdates(OPOS_PS_ONLINE);
  TbxSim_SetPower(kPrinter, TRUE);
  ASSERT_TRUE(WaitUntil([&] { return StatusUpdates(OPOS_PS_ONLINE) > onlineBefore; }));
  ASSERT_TRUE(WaitUntil([] { return Logged(L"Probe written") == 1; })) << "the online report's probe";
  ASSERT_TRUE(WaitUntil([&] { return Completed() == std::vector<long>{id}; }))
      << "completed: " << Completed().size();
  EXPECT_EQ(ErrorCodes(), std::vector<long>{OPOS_E_NOHARDWARE})
      << "the line lost with the printer's power, told by the probe's answer";
  EXPECT_EQ(Logged(L"Probe written"), 1u);
  EXPECT_EQ(PrintsOfLines(1), Ones(1));
}

// Two service objects of one device: A prints 8 lines whose answers the printer holds and
// releases; B, opened by the device's name in another case (prennik compares names byte by
// byte, the registry folds case), claims and prints 6. The printer lets A's answers go, B's
// still held: none of them completes a line of B, which completes each line once its own
// answer is read; no ErrorEvent, no line printed twice. Neither object's response time-out
// runs out meanwhile, however slowly this machine gets through the steps.
TEST_F(HeldLinesDefaultTimeout, NoAnswerOwedToAReleasedObjectCompletesTheNextClaimsLines) {
  const sotest::NoGiveUp lifted(so_->Channel());
  TbxSim_HoldCompletions(kPrinter, 0);
  for (int n = 0; n < 8; ++n) ASSERT_EQ(PrintNormal(2, Line(n).c_str()), 0);
  ASSERT_TRUE(WaitUntil([] { return Count(Written(), Line(7)) == 1; }));
  EXPECT_EQ(SetNumber(kPidxDeviceEnabled, 0), OPOS_E_BUSY);
  ASSERT_EQ(Release(), 0);
  co_.ClearEvents();
  // At each of B's completions: how many answers the printer has not let go yet.
  std::mutex lock;
  std::vector<DWORD> unread;
  co_.SetHandler(L"SOOutputComplete", [&](const costandin::EventRecord&, long*) {
    std::lock_guard<std::mutex> hold(lock);
    unread.push_back(TbxSim_GetPendingCompletions(kPrinter));
  });
  CPOSPrinter* const a = so_;
  so_ = sotest::NewServiceObject();
  Bstr cls("POSPrinter"), name("SOPRINTINGDEVICE");
  ASSERT_EQ(Call([&] { return so_->OpenService(cls, name, co_.Sink()); }), 0);
  ASSERT_NO_FATAL_FAILURE(ClaimAndEnable());
  so_->Channel()->SetResponseTimeout(sotest::kNoGiveUpMs);  // B's, closed below
  auto bLine = [](int n) { return "B " + std::to_string(n) + "\n"; };
  std::vector<long> ids;
  for (int n = 0; n < 6; ++n) {
    ASSERT_EQ(PrintNormal(2, bLine(n).c_str()), 0);
    ids.push_back(Number(kPidxOutputId));
  }
  ASSERT_TRUE(WaitUntil([&] { return Count(Written(), bLine(2)) == 1; }));
  TbxSim_HoldCompletions(kPrinter, 8);  // A's answers only; B's lines may go on meanwhile
  ASSERT_TRUE(WaitUntil([] {
    const DWORD pending = TbxSim_GetPendingCompletions(kPrinter);
    return Count(Written(), "\x12q") >= 8 + pending;
  })) << "A's answers read";
  TbxSim_HoldCompletions(kPrinter, -1);
  ASSERT_TRUE(WaitUntil([&] { return Completed().size() >= ids.size(); }));
  EXPECT_EQ(Completed(), ids);
  EXPECT_TRUE(Errors().empty());
  {
    std::lock_guard<std::mutex> hold(lock);
    for (size_t k = 0; k < unread.size(); ++k)
      EXPECT_LE(unread[k], ids.size() - 1 - k) << "B's completion " << k << " before its answer";
  }
  const std::string printed = TbxSimPrinted(kPrinter);
  for (int n = 0; n < 6; ++n) EXPECT_EQ(Count(printed, bLine(n)), 1u) << n;
  EXPECT_EQ(PrintsOfLines(8), Ones(8));
  co_.ClearHandlers();
  EXPECT_EQ(Call([&] { return so_->Close(); }), 0);
  so_->Release();
  so_ = a;
}

}  // namespace
