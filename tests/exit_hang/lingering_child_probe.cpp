// Leaves a process holding its standard streams, as a program that starts Wine's desktop
// does: starts a copy of itself that inherits its standard handles and sleeps, prints a line
// to each stream and exits with 23 while that copy runs. Run only by the test of the test
// runner, which ends the copy: lingering_child_probe TAG (the copy's command line ends
// "child TAG", which the test finds it by).
#include <cstdio>
#include <cstring>
#include <string>

#include "Win.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "child") == 0) {
    Sleep(/*ms=*/600 * 1000);  // a safety net: the test ends it long before
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: lingering_child_probe TAG\n");
    return 2;
  }
  char self[MAX_PATH];
  if (!GetModuleFileNameA(nullptr, self, MAX_PATH)) return 2;
  std::string command = std::string("\"") + self + "\" child " + argv[1];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(self, &command[0], nullptr, nullptr, /*bInheritHandles=*/TRUE, 0, nullptr,
                      nullptr, &startup, &child)) {
    std::fprintf(stderr, "CreateProcess failed: %lu\n", GetLastError());
    return 2;
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  std::printf("lingering_child_probe: the parent's output\n");
  std::fflush(stdout);
  std::fprintf(stderr, "lingering_child_probe: the parent's error stream\n");
  return 23;
}
