// Passes its one test, prints GoogleTest's summary and then never ends: a static object's
// destructor waits for an event nobody sets. Run only by the test of the test runner's
// hang-at-exit watcher.
#include <gtest/gtest.h>

#include "Win.h"

namespace {

struct WaitsForeverAtExit {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~WaitsForeverAtExit() { WaitForSingleObject(never, INFINITE); }
} g_waitsForeverAtExit;

TEST(ExitHangProbe, Passes) { SUCCEED(); }

}  // namespace
