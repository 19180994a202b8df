// Halvex as separate processes on the virtual PC: two programs on two PCs over the halvex-cable
// daemon, and the single-instance guard between two processes on one PC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"

extern char** environ;

namespace {

// A child process with extra environment variables, its output in a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output)
      : output_(output) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    started_ = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (started_ && !exited_) {
      kill(pid_, SIGKILL);
      Wait(5000);
    }
  }
  bool started() const { return started_; }
  // The exit code, or -1 when the process still runs after `ms`.
  int Wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!exited_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return code_;
  }
  void Signal(int signal) { kill(pid_, signal); }
  std::string Output() const {
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string output_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool exited_ = false;
  int code_ = -1;
};

bool WaitForText(const Child& child, const std::string& text, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (child.Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(HalvexProcesses, TwoProgramsLinkOverTheCableDaemonAndExchangeMessages) {
  halvex::platform::testing::TempFolder folder("procs");
  std::string dir = folder.path().string();
  Child cable({HALVEX_CABLE_PROGRAM, "--a", dir + "/a.sock", "--b", dir + "/b.sock"}, {}, dir + "/cable.out");
  ASSERT_TRUE(cable.started());
  ASSERT_TRUE(WaitForText(cable, "\n", 5000));
  Child a({HALVEX_DEMO_PROGRAM, "--name", "A", "--actions", "clipboard,move,edge", "--close-after", "3500",
           "--timeout", "20000"},
          {"HALVEX_PC_ROOT=" + dir + "/pcA", "HALVEX_VIRTUAL_CABLE=" + dir + "/a.sock"}, dir + "/a.out");
  Child b({HALVEX_DEMO_PROGRAM, "--name", "B", "--timeout", "20000"},
          {"HALVEX_PC_ROOT=" + dir + "/pcB", "HALVEX_VIRTUAL_CABLE=" + dir + "/b.sock"}, dir + "/b.out");
  EXPECT_EQ(a.Wait(30000), 0);
  // B sees everything A did, and A's goodbye centres B's cursor again.
  EXPECT_TRUE(WaitForText(b, "[B] link down\n[B] cursor at 960,540", 5000));
  std::string out_b = b.Output();
  b.Signal(SIGKILL);
  cable.Signal(SIGTERM);
  EXPECT_EQ(cable.Wait(5000), 0);
  std::string out_a = a.Output();
  EXPECT_NE(out_a.find("[A] link up"), std::string::npos) << out_a;
  EXPECT_NE(out_a.find("[A] this PC's keyboard and mouse now go to the peer"), std::string::npos) << out_a;
  for (const char* line : {"[B] link up", "[B] clipboard now holds: \"Hello from the other PC\"",
                           "[B] cursor at 400,300", "[B] tray icon 4", "[B] link down"}) {
    EXPECT_NE(out_b.find(line), std::string::npos) << line << "\n" << out_b;
  }
}

TEST(HalvexProcesses, SecondProgramOnTheSamePcEndsAtOnce) {
  halvex::platform::testing::TempFolder folder("single");
  std::string root = "HALVEX_PC_ROOT=" + folder.path().string();
  Child first({HALVEX_PROGRAM}, {root}, folder.path().string() + "/first.out");
  ASSERT_TRUE(first.started());
  // The first one has its mutex once its settings are written.
  auto registry = folder.path() / "registry.txt";
  for (int i = 0; i < 500 && !std::filesystem::exists(registry); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Child second({HALVEX_PROGRAM}, {root}, folder.path().string() + "/second.out");
  EXPECT_EQ(second.Wait(5000), 0);
  EXPECT_EQ(first.Wait(0), -1);  // still running
  first.Signal(SIGKILL);
  first.Wait(5000);
  // With the first gone, a new start runs.
  Child third({HALVEX_PROGRAM}, {root}, folder.path().string() + "/third.out");
  EXPECT_EQ(third.Wait(500), -1);
}

}  // namespace
