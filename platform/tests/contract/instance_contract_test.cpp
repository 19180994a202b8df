// The instance facet's contract (platform/instance.h), one source for both backends: the virtual PC's
// named mutexes in the linux presets, the system's under Wine in the windows preset.
#include <gtest/gtest.h>

#include "platform/instance.h"
#include "platform/tests/contract/contract_platform.h"

namespace halvex::platform::contract {
namespace {

TEST(InstanceContract, ANamedMutexLivesWhileAHandleIsOpen) {
  ContractPlatform pc("instance-contract");
  Instance& instance = pc->instance();
  const std::string name = Unique("HalvexTestMutex");
  EXPECT_FALSE(instance.MutexExists(name));
  bool existed = true;
  auto held = instance.CreateNamedMutex(name, &existed);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(instance.MutexExists(name));
  EXPECT_TRUE(instance.MutexExists(name)) << "looking does not take it away";
  auto again = instance.CreateNamedMutex(name, &existed);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(existed);
  held.reset();
  EXPECT_TRUE(instance.MutexExists(name)) << "the second handle keeps it";
  again.reset();
  EXPECT_FALSE(instance.MutexExists(name));
  EXPECT_NE(instance.SystemDefaultLocaleId(), 0u);
  instance.AwaitPredecessor(1000);  // started normally: returns at once
}

}  // namespace
}  // namespace halvex::platform::contract
