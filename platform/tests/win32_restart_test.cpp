// Restarting a program on Windows: the new process waits for the old one to end before it goes on
// (so it would not meet the old single-instance mutex). This test program plays three parts, chosen
// by the environment: the test, the old program, and the restarted program.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace halvex::platform {
namespace {

constexpr const char* kRoleVariable = "HALVEX_TEST_RESTART_ROLE";
constexpr const char* kFolderVariable = "HALVEX_TEST_RESTART_FOLDER";

std::string Variable(const char* name) {
  char value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length < sizeof value ? std::string(value, length) : std::string();
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(Win32Instance, RestartedProgramWaitsForTheOneItReplaces) {
  std::string role = Variable(kRoleVariable), folder = Variable(kFolderVariable);
  auto host = MakeHostPlatform();
  if (role == "old") {
    SetEnvironmentVariableA(kRoleVariable, "restarted");
    bool started = host->instance().RestartSelf();
    Sleep(300);  // still running: the new one must wait
    std::ofstream(folder + "\\old-ended") << "x";
    ExitProcess(started ? 0 : 1);
  }
  if (role == "restarted") {
    host->instance().AwaitPredecessor(10000);
    std::ofstream(folder + "\\restarted") << (Exists(folder + "\\old-ended") ? "after" : "before");
    return;
  }
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  folder = std::string(temp) + "halvex-restart-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  DeleteFileA((folder + "\\old-ended").c_str());
  DeleteFileA((folder + "\\restarted").c_str());
  SetEnvironmentVariableA(kFolderVariable, folder.c_str());
  SetEnvironmentVariableA(kRoleVariable, "old");
  // The old program runs from a folder whose name the system code page cannot hold: its restart must
  // still find its own file.
  std::wstring program_folder =
      std::wstring(folder.begin(), folder.end()) + L"\\\u03a9\u03bc\u03ad\u03b3\u03b1-\u65e5\u672c";
  CreateDirectoryW(program_folder.c_str(), nullptr);
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring exe = program_folder + L"\\restart_test.exe";
  ASSERT_TRUE(CopyFileW(own, exe.c_str(), FALSE));
  std::wstring command_line =
      L"\"" + exe + L"\" --gtest_filter=Win32Instance.RestartedProgramWaitsForTheOneItReplaces";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION old_program{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &old_program));
  SetEnvironmentVariableA(kRoleVariable, nullptr);
  WaitForSingleObject(old_program.hProcess, 20000);
  DWORD exit_code = 1;
  GetExitCodeProcess(old_program.hProcess, &exit_code);
  CloseHandle(old_program.hThread);
  CloseHandle(old_program.hProcess);
  EXPECT_EQ(exit_code, 0u) << "RestartSelf failed";
  std::string outcome;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (outcome.empty() && std::chrono::steady_clock::now() < deadline) {
    Sleep(20);
    std::ifstream(folder + "\\restarted") >> outcome;
  }
  EXPECT_EQ(outcome, "after");
  DeleteFileA((folder + "\\old-ended").c_str());
  DeleteFileA((folder + "\\restarted").c_str());
  for (int i = 0; i < 50 && !DeleteFileW(exe.c_str()); ++i) Sleep(100);  // the restarted copy may still run
  RemoveDirectoryW(program_folder.c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
}  // namespace halvex::platform
