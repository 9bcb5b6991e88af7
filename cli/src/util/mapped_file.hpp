#pragma once

// A file mapped read-only into memory: its pages are read only where they are touched, which
// for a large index or pack is a small part of it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk {

class MappedFile {
 public:
  // None when it is no regular file, cannot be read, is empty or is larger than `most` bytes.
  static std::optional<MappedFile> open(const std::filesystem::path& path, std::size_t most);

  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void unmap();

  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vesk
