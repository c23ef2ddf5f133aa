/*
 * Implements the simulated SDK's process-wide host. Each entry point takes lock_ and resolves its
 * handle to a printer key through Enter, which also counts the call or returns an injected
 * failure. It then acts on that SimPrinter and, where the printer changed, calls AfterChange,
 * which queues a Delivery for each registration of that printer when the status word moved and
 * wakes every waiter on changed_. One status thread, started by SetStatusBack and stopped once no
 * registration remains, pops due deliveries, ends pending resets and calls callbacks holding
 * dispatch_ but not lock_. Unregister and ResetAll take dispatch_ before lock_, the same order the
 * thread uses.
 */
#include "SimHost.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "TbxSim.h"

namespace {

// Heap-allocated by EnsureStatusThread and deleted by StatusThreadMain once copied; carries the
// module reference the thread must drop and the generation it serves.
struct ThreadStart {
  HMODULE module;
  unsigned generation;
};

// The environment variable naming a file that receives a copy of every accepted byte.
constexpr char kOutputVariable[] = "TBXQD_SIM_OUTPUT";

}  // namespace

SimHost& SimHost::Instance() {
  // Allocated once and never deleted, so no destructor runs during process or module teardown;
  // initialization of a function-local static is thread-safe.
  static SimHost* host = new SimHost;
  return *host;
}

std::string SimHost::Key(const char* name) {
  // Only ASCII a-z is upper-cased, so "Rcpt1" and "RCPT1" share one printer; a null name yields an
  // empty key.
  std::string key = name ? name : "";
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');  // printer names ignore case
  }
  return key;
}

SimPrinter& SimHost::PrinterFor(const std::string& key) {
  // operator[] inserts an empty unique_ptr for a new key, which is filled at once, so the first
  // mention of a name creates a default-constructed SimPrinter. Callers fetch again after any
  // wait, because ResetAll may have replaced the object.
  auto& printer = printers_[key];
  if (!printer) printer = std::make_unique<SimPrinter>();
  return *printer;
}

LONG SimHost::Enter(const char* entry, LONG handle, std::string* key) {
  // An unknown handle fails before anything is counted; a known one always goes through TakeCall,
  // which counts the call and may hand back an injected result.
  auto it = handles_.find(handle);
  if (it == handles_.end()) return TBXQD_ERR_HANDLE;
  *key = it->second;
  LONG injected = TBXQD_OK;
  return PrinterFor(*key).TakeCall(entry, &injected) ? injected : LONG(TBXQD_OK);
}

void SimHost::AfterChange(const std::string& key) {
  SimPrinter& printer = PrinterFor(key);
  // Resume runs before the word is read, so the reported word already reflects bytes the change
  // released.
  printer.Resume(Clock::now());
  const DWORD word = printer.StatusWord();
  // Only a word that differs from the last one reported is queued, so a change that leaves the
  // word as it was sends no callback; notify_all still runs for lock waiters, readers and the
  // status thread.
  if (word != printer.LastReported()) {
    printer.SetLastReported(word);
    for (const Registration& r : registrations_) {
      if (r.key == key) deliveries_.push_back({r.handle, word, Clock::now() + printer.ReportDelay()});
    }
  }
  changed_.notify_all();
}

void SimHost::AppendOutputFile(const BYTE* data, DWORD length) {
  char path[MAX_PATH];
  // The result is 0 when the variable is unset, and the required size (at least sizeof path) when
  // the value does not fit.
  const DWORD n = GetEnvironmentVariableA(kOutputVariable, path, sizeof path);
  if (n == 0) return;
  // Said once: a user who asked for the copy must not find it empty or short unexplained.
  if (n >= sizeof path) {
    if (!std::exchange(outputCopySaid_, true))
      std::fprintf(stderr, "TbxQdApi simulator: %s is longer than %u characters: no copy of the "
                   "printer's bytes is written\n", kOutputVariable, unsigned(sizeof path - 1));
    return;
  }
  // The file is opened and closed on every write; FILE_APPEND_DATA places each write at the
  // current end, and the share flags let a test read the file meanwhile.
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (!std::exchange(outputCopySaid_, true))
      std::fprintf(stderr, "TbxQdApi simulator: cannot open %s \"%s\" (error %lu): no copy of "
                   "the printer's bytes is written\n", kOutputVariable, path, error);
    return;
  }
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, data, length, &written, nullptr);
  // Read before CloseHandle, which could overwrite the last error.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if ((!wrote || written != length) && !std::exchange(outputCopySaid_, true))
    std::fprintf(stderr, "TbxQdApi simulator: cannot write to %s \"%s\" (error %lu): the copy "
                 "of the printer's bytes is incomplete\n", kOutputVariable, path, error);
}

LONG SimHost::Open(LONG type, const char* name) {
  std::lock_guard<std::mutex> l(lock_);
  // A null name is refused before any printer is created or any call counted.
  if (!name) return TBXQD_ERR_PARAMETER;
  const std::string key = Key(name);
  LONG injected = TBXQD_OK;
  if (PrinterFor(key).TakeCall("OpenMonPrinterA", &injected)) return injected;
  // Handles count up from 1 and are not reused until ResetAll.
  const LONG handle = nextHandle_++;
  handles_[handle] = key;
  return handle;
}

LONG SimHost::Close(LONG handle) { return Unregister("CloseMonPrinter", handle, true); }

LONG SimHost::CancelStatusBack(LONG handle) {
  return Unregister("CancelStatusBack", handle, false);
}

LONG SimHost::Unregister(const char* entry, LONG handle, bool closeHandle) {
  // Waiting for dispatch_ first means no callback of this handle runs once this returns.
  std::unique_lock<std::recursive_mutex> dispatch(dispatch_);
  // recursive_mutex lets a callback that cancels its own registration re-enter, since the status
  // thread already holds dispatch_ around the call.
  std::unique_lock<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter(entry, handle, &key);
  if (r != TBXQD_OK) return r;
  registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                      [&](const Registration& g) { return g.handle == handle; }),
                       registrations_.end());
  if (closeHandle) {
    SimPrinter& printer = PrinterFor(key);
    // Unlock is repeated until it reports nothing left, so every lock this handle holds on the
    // printer is released before the handle disappears.
    while (printer.Unlock(handle)) {
    }
    handles_.erase(handle);
    changed_.notify_all();
  }
  // Released before StopStatusThreadIfIdle, which may wait for the thread; that thread could be
  // blocked taking dispatch_.
  dispatch.unlock();
  StopStatusThreadIfIdle(l);
  return TBXQD_OK;
}

LONG SimHost::GetStatus(LONG handle, DWORD* status) {
  std::lock_guard<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter("GetStatus", handle, &key);
  if (r != TBXQD_OK) return r;
  // The call is counted even when status is null.
  if (!status) return TBXQD_ERR_PARAMETER;
  *status = PrinterFor(key).StatusWord();
  return TBXQD_OK;
}

LONG SimHost::SetStatusBack(LONG handle, TbxStatusCallback callback) {
  // A null callback behaves exactly like CancelStatusBack, except that it is counted under this
  // entry's name.
  if (!callback) return Unregister("SetStatusBackFunction", handle, false);
  std::lock_guard<std::recursive_mutex> dispatch(dispatch_);
  std::lock_guard<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter("SetStatusBackFunction", handle, &key);
  if (r != TBXQD_OK) return r;
  auto it = std::find_if(registrations_.begin(), registrations_.end(),
                         [&](const Registration& g) { return g.handle == handle; });
  // At most one registration per handle: registering again replaces the callback, and the current
  // word is queued again either way.
  if (it != registrations_.end()) {
    it->callback = callback;
  } else {
    registrations_.push_back({handle, key, callback});
  }
  // A new registration learns the current word first, as the printer's automatic status
  // sends it when status back is enabled.
  deliveries_.push_back({handle, PrinterFor(key).StatusWord(), Clock::now()});
  EnsureStatusThread();
  changed_.notify_all();
  return TBXQD_OK;
}

LONG SimHost::Reset(LONG handle) {
  std::lock_guard<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter("Reset", handle, &key);
  if (r != TBXQD_OK) return r;
  SimPrinter& printer = PrinterFor(key);
  // An offline printer refuses the reset and is left untouched.
  if (!printer.Online()) return TBXQD_ERR_OFFLINE;
  printer.ResetForRecovery(Clock::now());
  AfterChange(key);  // offline now; the status thread reports the end of the reset
  return TBXQD_OK;
}

bool SimHost::WaitForLock(std::unique_lock<std::mutex>& l, const std::string& key, LONG handle,
                          DWORD timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // notify_all wakes every waiter for any change, so the condition is checked again after each
  // wake.
  while (!PrinterFor(key).LockFree(handle)) {
    if (changed_.wait_until(l, deadline) == std::cv_status::timeout) {
      // At the deadline the lock is checked once more, so a lock freed right then still counts.
      // With timeoutMs 0 only a lock that is already free succeeds.
      return PrinterFor(key).LockFree(handle);
    }
  }
  return true;
}

LONG SimHost::Lock(LONG handle, DWORD timeoutMs) {
  std::unique_lock<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter("LockPrinter", handle, &key);
  if (r != TBXQD_OK) return r;
  if (!WaitForLock(l, key, handle, timeoutMs)) return TBXQD_ERR_TIMEOUT;
  PrinterFor(key).Lock(handle);
  return TBXQD_OK;
}

LONG SimHost::Unlock(LONG handle) {
  std::lock_guard<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter("UnlockPrinter", handle, &key);
  if (r != TBXQD_OK) return r;
  const bool unlocked = PrinterFor(key).Unlock(handle);
  changed_.notify_all();
  // A handle that held no lock gets TBXQD_ERR_FAILURE.
  return unlocked ? TBXQD_OK : TBXQD_ERR_FAILURE;
}

LONG SimHost::DirectIOEx(const char* entry, LONG handle, DWORD writeLength,
                         const BYTE* writeData, DWORD* readLength, BYTE* readBuffer,
                         DWORD timeoutMs) {
  std::unique_lock<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter(entry, handle, &key);
  if (r != TBXQD_OK) return r;
  // A write with no read pointer is print data; only those writes pass the test's holds and
  // consume failures injected under "<entry> write".
  const bool printWrite = writeLength > 0 && !readLength;
  // Held by the test: waits without the lock until it lets the write go on.
  if (printWrite) WaitForPass(l, key, &SimPrinter::TakeWritePass, &SimPrinter::WaitingWrites,
                              &SimPrinter::SetWaitingWrites);
  // A failure meant for a write of print data must not be taken by a status read.
  LONG injected = TBXQD_OK;
  if (printWrite && PrinterFor(key).TakeCall(std::string(entry) + " write", &injected))
    return injected;
  // A read of zero capacity may pass a null buffer.
  if ((writeLength > 0 && !writeData) || (readLength && *readLength > 0 && !readBuffer)) {
    return TBXQD_ERR_PARAMETER;
  }
  if (!PrinterFor(key).Online()) return TBXQD_ERR_OFFLINE;
  // Checked in this order: offline before the lock wait, so an offline printer fails at once
  // rather than after the timeout.
  if (!WaitForLock(l, key, handle, timeoutMs)) return TBXQD_ERR_TIMEOUT;
  if (writeLength > 0) {
    if (const DWORD delay = PrinterFor(key).WriteDelay()) {
      // The delay is slept without lock_ so other calls and the status thread go on; the printer
      // may go offline meanwhile, hence the second check.
      l.unlock();
      Sleep(delay);
      l.lock();
      if (!PrinterFor(key).Online()) return TBXQD_ERR_OFFLINE;
    }
    PrinterFor(key).Accept(writeData, writeLength, Clock::now());
    AppendOutputFile(writeData, writeLength);
    AfterChange(key);
    // Taken, printed and maybe answered; the call returns once the test lets it.
    if (printWrite) WaitForPass(l, key, &SimPrinter::TakeReturnPass, &SimPrinter::WaitingReturns,
                                &SimPrinter::SetWaitingReturns);
  }
  if (!readLength) return TBXQD_OK;
  // Only a pure read waits for replies: a write that also reads returns whatever is ready at once.
  return ReadReplies(key, l, /*wait=*/writeLength == 0, timeoutMs, readLength, readBuffer);
}

void SimHost::WaitForPass(std::unique_lock<std::mutex>& l, const std::string& key,
                          bool (SimPrinter::*take)(), LONG (SimPrinter::*waiting)() const,
                          void (SimPrinter::*setWaiting)(LONG)) {
  SimPrinter& printer = PrinterFor(key);
  // take both tests and consumes a pass, so the wait predicate uses up the pass it waited for.
  if ((printer.*take)()) return;
  (printer.*setWaiting)((printer.*waiting)() + 1);
  // Notifying lets a test waiting on the waiting count see this write arrive.
  changed_.notify_all();
  changed_.wait(l, [&] { return (PrinterFor(key).*take)(); });
  SimPrinter& after = PrinterFor(key);  // a reset may have made the printer anew
  // The count is only lowered when above 0, since a printer created again by a reset starts its
  // count afresh.
  if ((after.*waiting)() > 0) (after.*setWaiting)((after.*waiting)() - 1);
}

LONG SimHost::ReadReplies(const std::string& key, std::unique_lock<std::mutex>& l, bool wait,
                          DWORD timeoutMs, DWORD* readLength, BYTE* readBuffer) {
  // *readLength is the capacity on entry and the count of bytes taken on return.
  const DWORD capacity = *readLength;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    SimPrinter& printer = PrinterFor(key);
    const auto now = Clock::now();
    const size_t n = capacity ? printer.TakeReplies(readBuffer, capacity, now) : 0;
    // A zero capacity, a write-and-read, any byte taken, or a passed deadline all end the call
    // with TBXQD_OK.
    if (n > 0 || !wait || capacity == 0 || now >= deadline) {
      *readLength = DWORD(n);
      return TBXQD_OK;
    }
    auto until = deadline;
    Clock::time_point next;
    // A reply that becomes ready later may arrive with no notify, so the wait ends at the earlier
    // of the deadline and its ready time. With timeout 500 ms and a reply ready in 100 ms, the
    // loop wakes at 100 ms and takes it.
    if (printer.NextReplyTime(&next) && next < until) until = next;
    changed_.wait_until(l, until);
  }
}

LONG SimHost::GetCapability(LONG handle, BYTE index, BYTE* type, BYTE* data) {
  std::lock_guard<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter("GetPrnCapability", handle, &key);
  if (r != TBXQD_OK) return r;
  if (!type || !data) return TBXQD_ERR_PARAMETER;
  SimPrinter& printer = PrinterFor(key);
  if (!printer.Online()) return TBXQD_ERR_OFFLINE;
  BYTE value = 0;
  printer.PrinterId(index, type, &value);
  // data is written only for type 1; otherwise the caller's byte is left unchanged.
  if (*type == 1) data[0] = value;
  return TBXQD_OK;
}

LONG SimHost::GetCounter(LONG handle, WORD index, DWORD* value) {
  std::lock_guard<std::mutex> l(lock_);
  std::string key;
  const LONG r = Enter("GetCounter", handle, &key);
  if (r != TBXQD_OK) return r;
  if (!value) return TBXQD_ERR_PARAMETER;
  SimPrinter& printer = PrinterFor(key);
  if (!printer.Online()) return TBXQD_ERR_OFFLINE;
  return printer.Counter(index, value) ? TBXQD_OK : TBXQD_ERR_FAILURE;
}

LONG SimHost::ReadImmediate(LONG handle, DWORD* length, BYTE* buffer) {
  std::lock_guard<std::mutex> l(lock_);
  std::string key;
  // The immediate read is counted and failed under the name "#31".
  const LONG r = Enter("#31", handle, &key);
  if (r != TBXQD_OK) return r;
  if (!length || (*length > 0 && !buffer)) return TBXQD_ERR_PARAMETER;
  SimPrinter& printer = PrinterFor(key);
  if (!printer.Online()) return TBXQD_ERR_OFFLINE;
  *length = DWORD(printer.TakeCompletions(buffer, *length, Clock::now()));
  return TBXQD_OK;
}

void SimHost::Change(const char* name, const std::function<void(SimPrinter&)>& change) {
  std::lock_guard<std::mutex> l(lock_);
  const std::string key = Key(name);
  change(PrinterFor(key));
  // Reported like any SDK change, so callbacks see what the test did.
  AfterChange(key);
}

void SimHost::Inspect(const char* name, const std::function<void(SimPrinter&)>& look) {
  std::lock_guard<std::mutex> l(lock_);
  look(PrinterFor(Key(name)));
}

void SimHost::ResetAll() {
  std::unique_lock<std::recursive_mutex> dispatch(dispatch_);
  std::unique_lock<std::mutex> l(lock_);
  // Registrations are cleared before StopStatusThreadIfIdle so the thread is stopped; clearing
  // printers_ destroys every SimPrinter, and waiters get fresh ones from PrinterFor.
  registrations_.clear();
  handles_.clear();
  printers_.clear();
  nextHandle_ = 1;
  outputCopySaid_ = false;
  changed_.notify_all();
  dispatch.unlock();
  StopStatusThreadIfIdle(l);
}

LONG SimHost::OpenHandleCount(const char* name) {
  std::lock_guard<std::mutex> l(lock_);
  const std::string key = Key(name);
  return LONG(std::count_if(handles_.begin(), handles_.end(),
                            [&](const auto& h) { return h.second == key; }));
}

bool SimHost::StatusThreadRunning() {
  std::lock_guard<std::mutex> l(lock_);
  return thread_ != nullptr;
}

void SimHost::EnsureStatusThread() {
  if (thread_) return;
  // The thread holds a reference on this module and drops it as it exits, so an SDK user
  // that frees the library without cancelling cannot unmap code the thread still runs.
  HMODULE module = nullptr;
  // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT this call adds a reference to the module
  // containing StatusThreadMain.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCSTR>(&SimHost::StatusThreadMain), &module);
  stopThread_ = false;
  // A new generation makes a thread left from an earlier start return even though stopThread_ is
  // now false again.
  auto* start = new ThreadStart{module, ++generation_};
  thread_ = CreateThread(nullptr, 0, &SimHost::StatusThreadMain, start, 0, &threadId_);
  // On failure thread_ stays null, so the next SetStatusBack tries again; the start block and
  // module reference are released here.
  if (!thread_) {
    delete start;
    if (module) FreeLibrary(module);
  }
}

void SimHost::StopStatusThreadIfIdle(std::unique_lock<std::mutex>& l) {
  if (!registrations_.empty() || !thread_) return;
  stopThread_ = true;
  // Pending deliveries are dropped, so no callback runs for them.
  deliveries_.clear();
  changed_.notify_all();
  HANDLE thread = thread_;
  thread_ = nullptr;
  // A thread cannot wait for itself. When a callback cancelled the last registration, its thread
  // finds stopThread_ set on its next pass and returns.
  if (GetCurrentThreadId() == threadId_) {
    CloseHandle(thread);  // a callback cancelled itself: the thread ends when it returns
    return;
  }
  // lock_ is released while waiting because the thread needs it to see stopThread_ and exit.
  l.unlock();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  l.lock();
}

DWORD WINAPI SimHost::StatusThreadMain(void* start) {
  const ThreadStart s = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  Instance().RunStatusThread(s.generation);
  // FreeLibraryAndExitThread drops the reference and ends the thread without returning into this
  // module; the return is reached only when no reference was taken.
  if (s.module) FreeLibraryAndExitThread(s.module, 0);
  return 0;
}

bool SimHost::NextResetEnd(Clock::time_point* when) {
  bool any = false;
  for (auto& entry : printers_) {
    Clock::time_point end;
    // Yields the earliest pending reset end over all printers; false when none is pending.
    if (entry.second->PendingResetEnd(&end) && (!any || end < *when)) {
      *when = end;
      any = true;
    }
  }
  return any;
}

void SimHost::FinishResets(Clock::time_point now) {
  for (auto& entry : printers_) {
    Clock::time_point end;
    // Only resets whose end is not after now are finished, each reported through AfterChange.
    if (!entry.second->PendingResetEnd(&end) || end > now) continue;
    entry.second->FinishReset();
    AfterChange(entry.first);  // back online: reported as any other change
  }
}

void SimHost::RunStatusThread(unsigned generation) {
  // True once this thread belongs to an earlier start or a stop was asked for.
  auto finished = [&] { return generation != generation_ || stopThread_; };
  for (;;) {
    Delivery delivery{};
    {
      std::unique_lock<std::mutex> l(lock_);
      for (;;) {
        if (finished()) return;
        if (!deliveries_.empty() && deliveries_.front().due <= Clock::now()) break;
        Clock::time_point end;
        const bool delayed = !deliveries_.empty();
        // Waits for the front delivery when no reset ends before it, indefinitely when nothing is
        // pending, or else until the earliest reset end, finishing resets when that wait times
        // out.
        if (delayed && (!NextResetEnd(&end) || deliveries_.front().due < end)) {
          changed_.wait_until(l, deliveries_.front().due);
        } else if (!NextResetEnd(&end)) {
          changed_.wait(l);
        } else if (changed_.wait_until(l, end) == std::cv_status::timeout) {
          FinishResets(Clock::now());
        }
      }
      delivery = deliveries_.front();
      deliveries_.pop_front();
    }
    // dispatch_ is taken with lock_ released, in the order Unregister uses, so the two cannot
    // deadlock.
    std::lock_guard<std::recursive_mutex> dispatch(dispatch_);
    TbxStatusCallback callback = nullptr;
    {
      std::lock_guard<std::mutex> l(lock_);
      if (finished()) return;
      // The registration may have been cancelled since the delivery was popped; then no callback
      // is found and the delivery is dropped.
      for (const Registration& r : registrations_) {
        if (r.handle == delivery.handle) callback = r.callback;
      }
    }
    // Called without lock_, so the callback may call SDK entry points, including cancelling
    // itself.
    if (callback) callback(delivery.word);
  }
}
