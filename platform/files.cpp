/*
 * Reads a file into a string with one read sized by the file's current length; an empty file
 * succeeds without a read.
 */
#include "platform/files.h"

namespace halvex::platform {

bool ReadWholeFile(Files& files, const std::string& path, std::string* content) {
  auto file = files.Open(path, OpenMode::kReadExisting);
  if (!file) return false;
  content->assign(static_cast<size_t>(file->Size()), '\0');
  size_t got = 0;
  if (!content->empty() && !file->ReadAt(0, content->data(), content->size(), &got)) return false;
  // A short read is no error, so the unused zero padding is cut off here.
  content->resize(got);
  return true;
}

}  // namespace halvex::platform
