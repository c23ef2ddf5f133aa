// Never ends, for the tests of the test runner's limits. "hang_probe running" writes a line to
// each stream and waits for ever; "hang_probe closed" writes a line to each stream, closes its
// output and waits for ever; "hang_probe chatty" writes a line to each stream, then a line a
// second for ever, as a program stuck in a loop that logs. "hang_probe repeats" ends, but
// only well after its first GoogleTest summary, as a program run with GTEST_REPEAT does.
#include <cstdio>
#include <cstring>

#include "Win.h"

namespace {

// Wine keeps the Unix descriptor it made the output handle from, so closing the handle alone
// leaves the output open: close that descriptor too, with Linux's i386 close system call.
void CloseUnixOutput() {
  int result;
  asm volatile("int $0x80" : "=a"(result) : "a"(/*__NR_close=*/6), "b"(/*fd=*/1) : "memory");
  (void)result;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc == 2 ? argv[1] : "";
  const bool closed = std::strcmp(mode, "closed") == 0;
  const bool chatty = std::strcmp(mode, "chatty") == 0;
  if (std::strcmp(mode, "repeats") == 0) {
    // The second iteration takes longer than the grace its test gives after a summary.
    std::printf("[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 1 test.\n\n"
                "Repeating all tests (iteration 2) . . .\n\n");
    std::fflush(stdout);
    Sleep(/*ms=*/3000);
    std::printf("[==========] 1 test from 1 test suite ran. (3000 ms total)\n[  PASSED  ] 1 test.\n");
    return 0;
  }
  if (!closed && !chatty && std::strcmp(mode, "running") != 0) {
    std::fprintf(stderr, "usage: hang_probe running|closed|chatty|repeats\n");
    return 2;
  }
  std::fprintf(stderr, "hang_probe: its error stream before the hang\n");
  std::printf("hang_probe: its output before the hang\n");
  std::fflush(stdout);
  if (closed) {
    std::fclose(stdout);
    CloseUnixOutput();
  }
  for (unsigned long tick = 0; chatty; ++tick) {
    Sleep(/*ms=*/1000);
    std::printf("hang_probe: still busy, %lu\n", tick);
    std::fflush(stdout);
  }
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
  return 0;
}
