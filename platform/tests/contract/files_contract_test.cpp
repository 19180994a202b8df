// The files facet's contract (platform/files.h), one source for both backends: the virtual PC's drive
// folders in the linux presets, the real file system under Wine in the windows preset.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/tests/contract/contract_platform.h"

namespace halvex::platform::contract {
namespace {

// Drives files and folders through the facet inside a scratch folder that each test gets afresh.
// One test follows a single file through each way of opening it, with positioned writes, short
// reads and deletion; the other nests folders with non-ASCII names and lists them. Both check
// error codes as well as results, since callers can tell failures apart only by those.
class FilesContract : public ::testing::Test {
 protected:
  Files& files() { return pc_->files(); }

  ContractPlatform pc_{"files-contract"};
  // Declared after pc_ because its initialiser calls pc_; members are built in declaration order,
  // so swapping them would use an object not yet constructed.
  const std::string folder_ = pc_.ScratchFolder();
};

TEST_F(FilesContract, CreateWriteReadAppendTruncateDelete) {
  const std::string path = folder_ + "\\data.bin";
  EXPECT_FALSE(files().Exists(path));
  uint32_t error = 0;
  EXPECT_EQ(files().Open(path, OpenMode::kReadExisting, &error), nullptr);
  EXPECT_EQ(error, win_error::kFileNotFound);
  // kCreateAlways makes a missing file but not a missing parent folder, and the error tells the
  // two cases apart.
  EXPECT_EQ(files().Open(folder_ + "\\nofolder\\data.bin", OpenMode::kCreateAlways, &error), nullptr);
  EXPECT_EQ(error, win_error::kPathNotFound);
  {
    auto file = files().Open(path, OpenMode::kCreateAlways);
    ASSERT_NE(file, nullptr) << BackendName();
    // Written out of order on purpose: bytes 4 to 8 come first, then 0 to 3 fill the gap before
    // them, and the append lands at 9, giving 10 bytes in all.
    ASSERT_TRUE(file->WriteAt(4, "world", 5));
    ASSERT_TRUE(file->WriteAt(0, "helo", 4));
    ASSERT_TRUE(file->Append("!", 1));
    EXPECT_EQ(file->Size(), 10u);
    char buffer[16] = {};
    size_t got = 0;
    // Asking for 16 bytes from offset 2 of a 10-byte file still succeeds, with got set to the 8
    // that were there.
    ASSERT_TRUE(file->ReadAt(2, buffer, sizeof buffer, &got));
    EXPECT_EQ(std::string(buffer, got), "loworld!");
  }
  std::string upper = path;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  EXPECT_TRUE(files().Exists(upper)) << "case does not matter";
  std::string content;
  ASSERT_TRUE(ReadWholeFile(files(), path, &content));
  EXPECT_EQ(content, "heloworld!");
  {
    auto file = files().Open(path, OpenMode::kOpenAlways);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), 10u) << "kept";
  }
  {
    auto file = files().Open(path, OpenMode::kCreateAlways);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), 0u) << "truncated";
  }
  EXPECT_TRUE(files().Delete(path));
  EXPECT_FALSE(files().Exists(path));
}

// Names outside any code page ("été 日本 Ω" in UTF-8) name files and folders whole.
TEST_F(FilesContract, FoldersNestAndListAndAnExclusiveCreateRefusesAFileThatIsThere) {
  const std::string top = folder_ + "\\\xc3\xa9t\xc3\xa9";
  const std::string nested = top + "\\\xe6\x97\xa5\xe6\x9c\xac\\";
  const std::string name = top + "\\\xce\xa9 data.bin";
  ASSERT_TRUE(files().CreateFolders(nested));
  EXPECT_TRUE(files().IsFolder(top + "\\\xe6\x97\xa5\xe6\x9c\xac"));
  EXPECT_TRUE(files().CreateFolders(top)) << "already there";
  {
    // Each handle lives in its own block so that it is closed before the next open of the same
    // file.
    auto file = files().Open(name, OpenMode::kCreateNew);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Append("\x00\x01\x02", 3));
  }
  uint32_t error = 0;
  EXPECT_EQ(files().Open(name, OpenMode::kCreateNew, &error), nullptr);
  EXPECT_EQ(error, win_error::kFileExists);
  EXPECT_FALSE(files().IsFolder(name));
  std::string content;
  ASSERT_TRUE(ReadWholeFile(files(), name, &content));
  // The length is passed because the data starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(content, std::string("\x00\x01\x02", 3));

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(files().ListFolder(top + "\\", &entries));
  // Listing order is left open, so the entries are sorted by their UTF-8 bytes: the file's name
  // starts with 0xCE and the folder's with 0xE6, which puts the file first.
  std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "\xce\xa9 data.bin");
  EXPECT_FALSE(entries[0].IsFolder());
  EXPECT_EQ(entries[0].size, 3u);
  EXPECT_EQ(entries[1].name, "\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_TRUE(entries[1].IsFolder());
  EXPECT_FALSE(files().ListFolder(folder_ + "\\missing", &entries));
  EXPECT_TRUE(files().Delete(name));
  EXPECT_FALSE(files().Exists(name));
}

}  // namespace
}  // namespace halvex::platform::contract
