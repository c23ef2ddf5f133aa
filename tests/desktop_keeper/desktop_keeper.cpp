// Starts Wine's desktop and keeps it for a whole test run: desktop_keeper.exe [LIMIT_S].
// The first window a process makes starts the desktop (explorer.exe /desktop) and waits only
// 10 s for it; past that Wine makes a desktop window that no thread owns and no display driver
// comes with. While it exists no process on the desktop can make a window (nodrv_CreateWindow),
// none starts explorer again, and explorer, once up, ends instead of taking it over. So this
// program starts explorer itself, waits for it to be idle (its desktop window made) up to
// LIMIT_S seconds (600), and only then makes a hidden window. It prints "desktop ready", then
// stays a user of the desktop until the wineserver ends it (the desktop closes a second after
// its last user thread goes). A try that fails prints one line saying why and exits 1: the
// window above goes only once no process uses the desktop, so a fresh process tries again.
#include <cstdio>
#include <cstdlib>

#include "Win.h"

namespace {

DWORD g_start;

double Elapsed() { return (GetTickCount() - g_start) / 1000.0; }

int Fail(const char* what, DWORD error) {
  std::printf("desktop keeper: failed after %.1f s: %s (error %lu)\n", Elapsed(), what, error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  g_start = GetTickCount();
  const DWORD limit_ms = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 600) * 1000;

  char command[MAX_PATH + 32];
  const UINT dir = GetSystemDirectoryA(command, MAX_PATH);
  if (!dir || dir >= MAX_PATH) return Fail("no system folder", GetLastError());
  std::snprintf(command + dir, sizeof(command) - dir, "\\explorer.exe /desktop");
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION explorer = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &explorer)) {
    return Fail("explorer.exe /desktop did not start", GetLastError());
  }
  CloseHandle(explorer.hThread);
  // Idle once it waits for messages, after its desktop window is made. One that ends found a
  // desktop window already there: another explorer's, or the driverless one.
  const DWORD idle = WaitForInputIdle(explorer.hProcess, limit_ms);
  const DWORD idle_error = GetLastError();
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(explorer.hProcess, &code);
  CloseHandle(explorer.hProcess);
  char state[96];
  if (idle == WAIT_TIMEOUT) {
    return Fail("explorer.exe /desktop still not idle at the limit", WAIT_TIMEOUT);
  } else if (idle == WAIT_FAILED) {
    return Fail("could not wait for explorer.exe /desktop", idle_error);
  } else if (code == STILL_ACTIVE) {
    std::snprintf(state, sizeof(state), "explorer idle after %.1f s", Elapsed());
  } else {
    std::snprintf(state, sizeof(state), "explorer ended with %lu after %.1f s", code, Elapsed());
  }

  SetLastError(0);
  HWND window = CreateWindowExA(0, "STATIC", "desktop keeper", 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) {
    char what[160];
    std::snprintf(what, sizeof(what), "no window (%s)", state);
    return Fail(what, GetLastError());
  }
  std::printf("desktop ready after %.1f s (%s)\n", Elapsed(), state);
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
