// Files of a test's virtual PCs seen from the host: reading, writing and random content.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace halvex::e2e {

// In one read: the tests compare files of tens of MiB, which byte by byte costs minutes under the
// sanitizers. A missing file reads as empty.
inline std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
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

// Eight bytes per draw, copied as a block: byte by byte, the tens of MiB the tests send cost
// more under the sanitizers than sending them.
inline std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; at += sizeof(uint64_t)) {
    const uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, std::min(sizeof word, size - at));
  }
  return bytes;
}

}  // namespace halvex::e2e
