#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vesk {

// Bytes of input a multi-file run holds at once, granted in the order of the files: a file's
// bytes are taken before it is read and given back once its output is written, so memory
// stays bounded whatever the number of workers. A file larger than the whole allowance runs
// alone. Granting in file order means the next file to be written has always been granted,
// so the writer never waits on a file that waits on the writer.
class InFlightBytes {
 public:
  explicit InFlightBytes(std::size_t capacity) : capacity_(capacity) {}

  // Blocks until every earlier file has been granted and there is room for `bytes`.
  void acquire(std::size_t file, std::size_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return next_file_ == file && (in_flight_ == 0 || in_flight_ + bytes <= capacity_);
    });
    in_flight_ += bytes;
    ++next_file_;
    changed_.notify_all();
  }

  void release(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      in_flight_ -= bytes;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t capacity_;
  std::size_t in_flight_ = 0;
  std::size_t next_file_ = 0;
};

}  // namespace vesk
