// Files of a test's virtual PCs seen from the host: reading, writing, random content, and waiting
// for a condition on them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace halvex::e2e {

// The file's bytes as they are now (empty when it cannot be opened), in one read: tests poll files
// of tens of megabytes, and byte by byte that costs seconds each under a sanitizer.
inline std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// Whether two files hold the same bytes; the sizes first, so a file still arriving costs no read.
inline bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error_a, error_b;
  const auto size_a = std::filesystem::file_size(a, error_a), size_b = std::filesystem::file_size(b, error_b);
  return !error_a && !error_b && size_a == size_b && Read(a) == Read(b);
}

inline void Write(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

inline std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Four bytes from each draw: tens of megabytes a byte at a time cost seconds under a sanitizer.
  for (size_t i = 0; i < size; i += 4) {
    const auto draw = static_cast<uint32_t>(random());
    std::memcpy(&bytes[i], &draw, std::min<size_t>(4, size - i));
  }
  return bytes;
}

// Polls `condition` every 50 ms for up to `ms`; its last answer.
template <typename Condition>
bool Within(int ms, Condition condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

}  // namespace halvex::e2e
