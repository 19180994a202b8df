/*
 * Checks who can see a virtual PC's named mutexes, and then its restart, locale and configuration
 * parsing. The root folder is what makes a machine: VirtualPc objects on the same root, even in
 * different processes, share mutexes through lock files below it, while another root is another
 * PC. On one machine the session number further separates the names that are not global. A name
 * held by a process is free again once that process has ended.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/tests/virtual_pc_fixture.h"

namespace halvex::platform {
namespace {

using testing::VirtualPcFixture;

constexpr const char* kName = "JRVBUSBKVMDATALINK";
constexpr const char* kGlobalName = "Global\\JRVBUSBKVMDATALINK";
constexpr const char* kLocalName = "Local\\JRVBUSBKVMDATALINK";

TEST(VirtualInstance, NamedMutexesAreCaseSensitiveAndOnlyOnTheirPc) {
  VirtualPcFixture first("mutex-a"), second("mutex-b");
  Instance& a = first.pc->instance();
  auto held = a.CreateNamedMutex(kName);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(a.MutexExists("jrvbusbkvmdatalink")) << "names are case-sensitive";
  EXPECT_FALSE(second.pc->instance().MutexExists(kName)) << "another PC in the same process";
  held.reset();

  // Names that are no file names stay inside the PC's mutex folder.
  auto odd = a.CreateNamedMutex("..\\..\\x/y");
  ASSERT_NE(odd, nullptr);
  EXPECT_TRUE(a.MutexExists("..\\..\\x/y"));
  // Taken as a path, this name would climb out of the folder or make subfolders. Each lock file
  // found under the root must therefore lie directly in system/mutex.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(first.folder.path())) {
    if (entry.path().extension() == ".lock") {
      EXPECT_EQ(entry.path().parent_path(), first.folder.path() / "system" / "mutex") << entry.path();
    }
  }
}

// Two users' sessions on one machine: a plain or "Local\\" name is the session's, "Global\\" every one's.
TEST(VirtualInstance, NamesAreTheSessionsUnlessGlobal) {
  testing::TempFolder machine("mutex-sessions");
  // Each call makes a separate PC object on the same root, so the session number is the one thing
  // that differs between them.
  auto session = [&](uint32_t id) {
    VirtualPcConfig config;
    config.root = machine.path();
    config.session = id;
    return std::make_unique<VirtualPc>(config);
  };
  auto first = session(1), second = session(2);
  auto local = first->instance().CreateNamedMutex(kName);
  auto global = first->instance().CreateNamedMutex(kGlobalName);
  ASSERT_TRUE(local && global);
  EXPECT_TRUE(first->instance().MutexExists(kLocalName));
  EXPECT_FALSE(second->instance().MutexExists(kName));
  EXPECT_FALSE(second->instance().MutexExists(kLocalName));
  EXPECT_TRUE(second->instance().MutexExists(kGlobalName));
  // This third object did not create the mutex; it finds the name through the shared root and the
  // equal session number.
  EXPECT_TRUE(session(1)->instance().MutexExists(kName)) << "the same session again";
}

#ifndef _WIN32
TEST(VirtualInstance, NamedMutexIsSeenByAnotherProcessOnThePc) {
  VirtualPcFixture fixture("mutex-process");
  int to_child[2], from_child[2];
  // One pipe for each direction keeps the two processes in step: the child takes the name and
  // reports, the parent looks, and then the parent lets the child end. Without them the parent
  // could look too early or too late.
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second program on the same PC: takes the name, reports, waits to be told to end.
    VirtualPcConfig config;
    config.root = fixture.folder.path();
    // The child builds its own PC instead of using the one it got from fork, so the root path is
    // all they have in common, as with two separate programs.
    VirtualPc pc(config);
    auto held = pc.instance().CreateNamedMutex(kName);
    char byte = held ? 'y' : 'n';
    (void)!write(from_child[1], &byte, 1);
    (void)!read(to_child[0], &byte, 1);
    // _exit runs no destructors. A normal return would delete the shared folder through the
    // child's copy of the fixture and go on with the tests, and the name would be released by its
    // handle instead of by the end of the process.
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(from_child[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_TRUE(fixture.pc->instance().MutexExists(kName));
  ASSERT_EQ(write(to_child[1], &byte, 1), 1);
  int status = 0;
  // The name is sure to be free only after the child has ended, so the wait has to come before the
  // last check.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(fixture.pc->instance().MutexExists(kName)) << "released when the process ends";
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
}
#endif

TEST(VirtualInstance, RestartGoesThroughTheSeamAndLocaleComesFromTheConfig) {
  testing::TempFolder root("restart");
  VirtualPcConfig config;
  config.root = root.path();
  config.locale_id = 0x0411;
  int restarts = 0;
  uint32_t awaited = 0;
  // True for the first call and false for the second, which shows that RestartSelf passes the
  // answer on. The refused request is counted as well, hence 2.
  config.restart = [&] { return ++restarts == 1; };
  config.await_predecessor = [&](uint32_t timeout) { awaited = timeout; };
  VirtualPc pc(config);
  EXPECT_EQ(pc.instance().SystemDefaultLocaleId(), 0x0411u);
  EXPECT_TRUE(pc.instance().RestartSelf());
  EXPECT_FALSE(pc.instance().RestartSelf());
  EXPECT_EQ(pc.instance().RestartRequests(), 2);
  pc.instance().AwaitPredecessor(5000);
  EXPECT_EQ(awaited, 5000u);

  VirtualPcFixture plain;
  EXPECT_EQ(plain.pc->instance().SystemDefaultLocaleId(), 0x0409u);
  EXPECT_TRUE(plain.pc->instance().RestartSelf()) << "an in-process PC only counts the request";
  EXPECT_EQ(plain.pc->instance().RestartRequests(), 1);
}

TEST(VirtualPcConfig, ReadsScreenAndLocale) {
  VirtualPcConfig config;
  EXPECT_TRUE(config.Set("screen", "1280x1024"));
  EXPECT_TRUE(config.Set("locale", "0x0411"));
  EXPECT_EQ(config.screen_width, 1280);
  EXPECT_EQ(config.screen_height, 1024);
  EXPECT_EQ(config.locale_id, 0x0411u);
  for (const char* bad : {"1280", "0x5", "-1x5", "axb", "1280x1024x3"})
    EXPECT_FALSE(config.Set("screen", bad)) << bad;
  EXPECT_FALSE(config.Set("locale", "Japanese"));
  // The five refused sizes have left the earlier one in place.
  EXPECT_EQ(config.screen_width, 1280);
}

}  // namespace
}  // namespace halvex::platform
