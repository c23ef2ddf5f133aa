// Starts Wine's desktop and keeps it for a whole test run. The first window a process makes
// starts the desktop (explorer.exe) and waits only 10 s for it: on a starved machine that
// window, and every later one of that process, fails to be made. The desktop also closes a
// second after its last user thread goes, so each quiet moment between tests would start it
// again. This program makes a hidden window, tries again while the desktop comes up, prints
// "desktop ready" and then stays a user of the desktop until the wineserver ends it.
#include <cstdio>

#include "Win.h"

int main() {
  const DWORD kLimitMs = 600 * 1000;  // a safety net: the desktop comes up long before
  const DWORD start = GetTickCount();
  HWND window = nullptr;
  for (;;) {
    window = CreateWindowExA(0, "STATIC", "desktop keeper", 0, 0, 0, 0, 0, nullptr, nullptr,
                             nullptr, nullptr);
    if (window || GetTickCount() - start > kLimitMs) break;
    Sleep(/*ms=*/1000);
  }
  if (!window) {
    std::printf("desktop keeper: no window after %lu s: %lu\n", kLimitMs / 1000, GetLastError());
    return 1;
  }
  std::printf("desktop ready\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
