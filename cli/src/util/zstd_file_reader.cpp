#include "util/zstd_file_reader.hpp"

#include <zstd.h>

#include <cerrno>

namespace vesk {

void ZstdFileReader::ContextFree::operator()(ZSTD_DCtx_s* context) const { ZSTD_freeDCtx(context); }

ZstdFileReader::ZstdFileReader(int fd, std::uintmax_t max_output)
    : file_(fd), context_(ZSTD_createDCtx()), input_(ZSTD_DStreamInSize()), max_output_(max_output) {}

ZstdFileReader::~ZstdFileReader() = default;

// True when more compressed bytes are held; false at the end of the file.
Result<bool> ZstdFileReader::refill() {
  if (input_pos_ < input_size_) return true;
  if (input_ended_) return false;
  for (;;) {
    ssize_t got = ::read(file_.get(), input_.data(), input_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(Error::from_errno(errno));
    input_pos_ = 0;
    input_size_ = static_cast<std::size_t>(got);
    input_ended_ = got == 0;
    return !input_ended_;
  }
}

Result<std::size_t> ZstdFileReader::read(char* into, std::size_t room) {
  if (!context_) return fail("cannot allocate a zstd decompression context");
  for (;;) {
    auto more = refill();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more && !inside_frame_) return 0;
    ZSTD_inBuffer input{input_.data(), input_size_, input_pos_};
    ZSTD_outBuffer output{into, room, 0};
    std::size_t hint = ZSTD_decompressStream(context_.get(), &output, &input);
    if (ZSTD_isError(hint)) return fail(std::string("invalid zstd data: ") + ZSTD_getErrorName(hint));
    input_pos_ = input.pos;
    // A hint of 0 means a frame just ended (the next bytes may start another one).
    inside_frame_ = hint != 0;
    produced_ += output.pos;
    if (produced_ > max_output_) return fail("decompressed size above the limit");
    if (output.pos > 0) return output.pos;
    // At the end of the file the context only flushes what it holds.
    if (!*more) {
      if (inside_frame_) return fail("zstd data ends inside a frame");
      return 0;
    }
  }
}

}  // namespace vesk
