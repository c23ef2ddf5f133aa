// Never ends, for the tests of the test runner's limits. "hang_probe running" writes a line to
// each stream and waits for ever; "hang_probe closed" writes a line to each stream, closes its
// output and waits for ever.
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
  const bool closed = argc == 2 && std::strcmp(argv[1], "closed") == 0;
  if (argc != 2 || (!closed && std::strcmp(argv[1], "running") != 0)) {
    std::fprintf(stderr, "usage: hang_probe running|closed\n");
    return 2;
  }
  std::fprintf(stderr, "hang_probe: its error stream before the hang\n");
  std::printf("hang_probe: its output before the hang\n");
  std::fflush(stdout);
  if (closed) {
    std::fclose(stdout);
    CloseUnixOutput();
  }
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
  return 0;
}
