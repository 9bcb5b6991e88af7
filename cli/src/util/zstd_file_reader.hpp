#pragma once

// Streaming decompression of a zstd-compressed file: the output is produced block by block
// and counted as it comes, so neither a frame's declared size nor a small file that expands
// enormously decides how much memory is used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/error.hpp"
#include "util/file_descriptor.hpp"

struct ZSTD_DCtx_s;

namespace vesk {

class ZstdFileReader {
 public:
  // Owns `fd` (open for reading); reads fail once more than `max_output` bytes came out.
  ZstdFileReader(int fd, std::uintmax_t max_output);
  ZstdFileReader(const ZstdFileReader&) = delete;
  ZstdFileReader& operator=(const ZstdFileReader&) = delete;
  ~ZstdFileReader();

  // Fills at most `room` (> 0) bytes of `into` with decompressed bytes and says how many; 0
  // at the end of the last frame. Fails on a read error, data that is not zstd, a frame cut
  // short, or output above the limit ("decompressed size above the limit").
  Result<std::size_t> read(char* into, std::size_t room);
  // True once a read failed for output above the limit.
  bool over_limit() const { return produced_ > max_output_; }

 private:
  Result<bool> refill();

  struct ContextFree {
    void operator()(ZSTD_DCtx_s* context) const;
  };
  FileDescriptor file_;
  std::unique_ptr<ZSTD_DCtx_s, ContextFree> context_;
  std::vector<char> input_;
  std::size_t input_pos_ = 0;
  std::size_t input_size_ = 0;
  bool input_ended_ = false;
  bool inside_frame_ = false;
  std::uintmax_t produced_ = 0;
  std::uintmax_t max_output_;
};

}  // namespace vesk
