// Two processes of several threads each write into one daily file at once: every line
// arrives whole, exactly once.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include <shlobj.h>

#include "LogTestFiles.h"
#include "LogWriter.h"
#include "ScopedHandle.h"

namespace {

// Each child runs four threads of 250 lines each, so the final count expects 2 × 4 × 250 = 2000
// distinct lines.
const int kThreads = 4;
const int kLines = 250;

// The folder of the running test executable, where the child writer must sit: the module path cut
// at its last backslash.
std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

// Five minutes without any growth of the daily files counts as a hang; a slow but advancing run is
// waited for indefinitely.
const DWORD kStallMs = 300000;

// Bytes in the folder's daily files so far, read from their attributes: opening one would
// refuse the writers, who open it unshared.
unsigned long long BytesWritten(const std::wstring& folder) {
  unsigned long long bytes = 0;
  for (const std::wstring& name : ListFiles(folder, L"*.log")) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // A file whose attributes can't be read adds nothing to this sample.
    if (GetFileAttributesExW((folder + L"\\" + name).c_str(), GetFileExInfoStandard, &data))
      bytes += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return bytes;
}

TEST(LogProcesses, TwoWritersEveryLineWholeNoneLost) {
  char folderName[17];
  // "LogMP" plus eight hex digits of the process id is 13 characters, which fits the 17-byte
  // buffer with its terminator; each test process gets a folder of its own.
  snprintf(folderName, sizeof(folderName), "LogMP%08lx", GetCurrentProcessId());
  wchar_t appData[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_COMMON_APPDATA, FALSE));
  const std::wstring folder = std::wstring(appData) + L"\\KVR\\Logs\\" +
                              std::wstring(folderName, folderName + strlen(folderName));
  // Leftovers from an earlier run with the same folder name are removed, so only this run's lines
  // are counted.
  RemoveTree(folder);

  const char letters[2] = {'A', 'B'};
  ScopedHandle processes[2];
  DWORD processIds[2] = {};
  for (int c = 0; c < 2; ++c) {
    wchar_t command[MAX_PATH * 2];
    // Arguments are the folder name, the child's letter, the thread count and the line count per
    // thread.
    swprintf(command, MAX_PATH * 2, L"\"%ls\\log_writer_child.exe\" %hs %hc %d %d",
             ExeFolder().c_str(), folderName, letters[c], kThreads, kLines);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &info))
        << GetLastError();
    // Only the process handle is needed, for the wait and the exit code; the thread handle is
    // closed at once.
    CloseHandle(info.hThread);
    processes[c].reset(info.hProcess);
    processIds[c] = info.dwProcessId;
  }
  // The writers are waited for as long as they make progress: a starved machine slows them
  // down many times over, but one whose lines stop coming for kStallMs has hung.
  const HANDLE both[2] = {processes[0].get(), processes[1].get()};
  unsigned long long written = 0;
  DWORD progressAt = GetTickCount();
  // TRUE waits for both processes; every 30-second timeout samples the files' size and checks for
  // a stall.
  while (WaitForMultipleObjects(2, both, TRUE, /*ms=*/30000) == WAIT_TIMEOUT) {
    const unsigned long long now = BytesWritten(folder);
    if (now != written) {
      written = now;
      progressAt = GetTickCount();
    }
    std::printf("[ waiting  ] the writers have written %llu bytes\n", written);
    std::fflush(stdout);
    // Unsigned subtraction of tick counts stays correct across GetTickCount's wrap.
    ASSERT_LT(GetTickCount() - progressAt, kStallMs)
        << "nothing written for " << kStallMs / 1000 << " s: the writers hung";
  }
  for (auto& process : processes) {
    // Starting at 1 makes a failed GetExitCodeProcess count as a failed child.
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
  }

  // A run across midnight spreads over two daily files, each with its own header.
  const std::string header = NewFileHeader(CSystemInfo::Query());
  std::set<std::string> seen;
  for (const std::wstring& name : ListFiles(folder, L"*.log")) {
    const std::string text = ReadWholeFile(folder + L"\\" + name);
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    for (const std::string& line : SplitLines(text.substr(header.size()))) {
      int month, day, hour, minute, second, millisecond, number, t, i;
      unsigned pid, tid;
      char child;
      ASSERT_EQ(sscanf(line.c_str(),
                       "[%2d/%2d %2d:%2d(%2d.%3d)]\t[%8x(%8x)]\t[I] \t[LogTest] \t"
                       "CChild::Write(%d) \tchild %c thread %d line %d",
                       &month, &day, &hour, &minute, &second, &millisecond, &pid, &tid, &number,
                       &child, &t, &i),
                12)
          << "garbled: " << line;
      char expected[512];
      snprintf(expected, sizeof(expected),
               "[%02d/%02d %02d:%02d(%02d.%03d)]\t[%08x(%08x)]\t[I] \t[LogTest] \t"
               "CChild::Write(%d) \tchild %c thread %d line %d %s",
               month, day, hour, minute, second, millisecond, pid, tid, i, child, t, i,
               std::string((t * 31 + i * 7) % 200, static_cast<char>('a' + t)).c_str());
      ASSERT_EQ(line, expected) << "garbled";
      // The pid in the line must be that of the process started for its letter.
      EXPECT_EQ(pid, processIds[child == 'A' ? 0 : 1]) << line;
      // The key child/thread/line must be new; a second insert of the same key fails and flags a
      // duplicated line.
      EXPECT_TRUE(seen.insert(std::string(1, child) + "/" + std::to_string(t) + "/" +
                              std::to_string(i)).second)
          << "twice: " << line;
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(2 * kThreads * kLines));
  RemoveTree(folder);
}

}  // namespace
