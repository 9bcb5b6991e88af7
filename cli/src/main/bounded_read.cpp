#include "main/bounded_read.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <fmt/format.h>

#include "output/stream_write.hpp"

namespace vesk {
namespace {

// A large buffer filled by read() otherwise takes one page fault per 4 KiB page.
void advise_huge_pages(std::string& buffer) {
  constexpr std::uintptr_t huge = 2u << 20;
  if (buffer.capacity() < 2 * huge) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + huge - 1) & ~(huge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.capacity()) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

Result<std::string> read_at_most(int fd, std::size_t limit) {
  // A regular file says how much room it needs; anything else starts with 64 KiB.
  std::size_t room = 65536;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    room = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::string data;
  std::size_t filled = 0;
  int error = 0;
  bool at_end = false;
  // The room is read into without being zeroed first: a large file is read at copying speed.
  for (std::size_t size = std::min(room, limit + 1); !at_end && error == 0 && filled <= limit;
       size = std::min(size * 2, limit + 1)) {
    data.reserve(size);
    advise_huge_pages(data);  // before the pages are first touched
    // libstdc++ 12 may hand the op more than `size` bytes; only `size` are asked for.
    data.resize_and_overwrite(size, [&](char* bytes, std::size_t) {
      while (filled < size) {
        ssize_t got = ::read(fd, bytes + filled, size - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) {
          at_end = got == 0;
          break;
        }
        filled += static_cast<std::size_t>(got);
      }
      return filled;
    });
  }
  if (error != 0) return std::unexpected(Error::from_errno(error));
  return data;
}

std::string replaced_bytes_note(std::string_view what, std::size_t count) {
  if (count == 0) return {};
  return fmt::format("[vesk] {}: {} {} not UTF-8, shown as U+FFFD\n", what, count,
                     count == 1 ? "byte is" : "bytes are");
}

Result<void> note_replaced_bytes(std::string_view what, std::size_t count) {
  if (count == 0) return {};
  // One write, so the lines of files read in parallel never interleave.
  return write_all(stderr, replaced_bytes_note(what, count));
}

}  // namespace vesk
