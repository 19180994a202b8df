// The registry facet's contract (platform/registry.h), one source for both backends: the virtual PC's
// registry file in the linux presets, the real HKEY_CURRENT_USER under Wine in the windows preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/registry.h"
#include "platform/tests/contract/contract_platform.h"

namespace halvex::platform::contract {
namespace {

// Exercises keys and values below one test key in the current user's root, named per process so
// that parallel runs do not meet. The first test writes through one handle, then reads back
// through another opened under a lower-case name, and finally deletes the whole tree. The second
// covers reads that must fail and a handle that outlives its key.
class RegistryContract : public ::testing::Test {
 protected:
  // Deleting before as well as after each test clears what an interrupted run left behind. The
  // result is ignored because the key is normally absent here.
  RegistryContract() { registry().DeleteKeyTree(RegistryRoot::kCurrentUser, key_); }
  ~RegistryContract() override { registry().DeleteKeyTree(RegistryRoot::kCurrentUser, key_); }
  Registry& registry() { return pc_->registry(); }

  ContractPlatform pc_{"registry-contract"};
  const std::string key_ = Unique("SOFTWARE\\HalvexTest");
};

TEST_F(RegistryContract, ValuesWriteAndReadBackAndNamesMatchWithoutRegardToCase) {
  EXPECT_FALSE(registry().KeyExists(RegistryRoot::kCurrentUser, key_));
  uint32_t error = 0;
  EXPECT_EQ(registry().OpenKey(RegistryRoot::kCurrentUser, key_, false, &error), nullptr);
  EXPECT_EQ(error, win_error::kFileNotFound);
  {
    // The third argument asks for the key to be created when missing; with false, as above, the
    // open fails instead. A trailing backslash names the same key.
    auto key = registry().OpenKey(RegistryRoot::kCurrentUser, key_ + "\\", true);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->WriteInteger("Mode", -2));
    EXPECT_TRUE(key->WriteString("CopyRight", "Morvane"));
    EXPECT_TRUE(key->WriteBinary("Blob", {1, 2, 3}));
    // The returned handle is a temporary and closes at once, yet the subkey stays and is listed
    // below.
    ASSERT_NE(registry().OpenKey(RegistryRoot::kCurrentUser, key_ + "\\Sub", true), nullptr);
  }
  std::string lower = key_;
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto key = registry().OpenKey(RegistryRoot::kCurrentUser, lower, false);
  ASSERT_NE(key, nullptr) << BackendName();
  int32_t mode = 0;
  EXPECT_TRUE(key->ReadInteger("mode", &mode));
  EXPECT_EQ(mode, -2);
  RegistryValue blob;
  EXPECT_TRUE(key->QueryValue("Blob", &blob));
  EXPECT_EQ(blob.type, RegistryType::kBinary);
  EXPECT_EQ(blob.data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(key->SubkeyNames(), std::vector<std::string>{"Sub"});
  // The order is the system's own (Windows lists values as they were made, Wine by name).
  std::vector<std::string> values = key->ValueNames();
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"Blob", "CopyRight", "Mode"}));
  EXPECT_TRUE(key->DeleteValue("Blob"));
  EXPECT_EQ(key->ValueNames().size(), 2u);
  key.reset();
  EXPECT_EQ(registry().OpenKey(RegistryRoot::kLocalMachine, key_, false), nullptr) << "not in the other root";
  // Removes the key although it still has a subkey and values; the checks after it look for both
  // levels.
  EXPECT_TRUE(registry().DeleteKeyTree(RegistryRoot::kCurrentUser, key_));
  EXPECT_FALSE(registry().KeyExists(RegistryRoot::kCurrentUser, key_ + "\\Sub"));
  EXPECT_FALSE(registry().KeyExists(RegistryRoot::kCurrentUser, key_));
}

TEST_F(RegistryContract, ReadsFailAsTheSystemsDo) {
  auto key = registry().OpenKey(RegistryRoot::kCurrentUser, key_, true);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->WriteString("Text", "abc"));
  int32_t number = 0;
  uint32_t error = 0;
  EXPECT_FALSE(key->ReadInteger("Missing", &number, &error));
  EXPECT_EQ(error, win_error::kFileNotFound);
  // Only the refusal is asserted here, not which error code comes with it.
  EXPECT_FALSE(key->ReadInteger("Text", &number, &error)) << "a string is no integer";
  std::string text;
  EXPECT_TRUE(key->ReadString("Text", &text, 4));  // "abc" and its terminator fit 4 bytes
  EXPECT_EQ(text, "abc");
  // The limit counts the terminator: three letters plus one make 4 bytes, one more than the 3
  // allowed, so the read is refused, not cut short.
  EXPECT_FALSE(key->ReadString("Text", &text, 3, &error));
  EXPECT_EQ(error, win_error::kMoreData);
  // The handle in key is still open at this point, and the deletion must succeed all the same.
  EXPECT_TRUE(registry().DeleteKeyTree(RegistryRoot::kCurrentUser, key_));
  EXPECT_FALSE(key->WriteInteger("Mode", 1)) << "a handle to a deleted key";
}

}  // namespace
}  // namespace halvex::platform::contract
