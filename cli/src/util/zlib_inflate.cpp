#include "util/zlib_inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vesk {
namespace {

// zlib counts its input in 32-bit amounts; a larger input is fed in parts.
constexpr std::size_t FEED_PART = std::size_t{1} << 30;

class Inflater {
 public:
  Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }

  // Inflates `input` into `out` until the stream ends; the bytes written, or none when the
  // stream is corrupt, ends early, or needs more room than `out` has.
  std::optional<std::size_t> run(std::string_view input, char* out, std::size_t room) {
    if (!ready_) return std::nullopt;
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(room);
    for (;;) {
      if (stream_.avail_in == 0 && !input.empty()) {
        std::size_t part = std::min(input.size(), FEED_PART);
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream_.avail_in = static_cast<uInt>(part);
        input.remove_prefix(part);
      }
      int rc = inflate(&stream_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) return room - stream_.avail_out;
      // Z_BUF_ERROR: no progress was possible (input spent, or no room left).
      if (rc != Z_OK) return std::nullopt;
    }
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

std::optional<std::string> inflate_exact(std::string_view input, std::size_t size) {
  if (size >= UINT_MAX) return std::nullopt;
  // One byte of room past the size tells a longer stream from one of the right length.
  std::string out(size + 1, '\0');
  auto written = Inflater().run(input, out.data(), out.size());
  if (!written || *written != size) return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<std::string> inflate_bounded(std::string_view input, std::size_t limit) {
  if (limit >= UINT_MAX) return std::nullopt;
  std::string out(limit + 1, '\0');
  auto written = Inflater().run(input, out.data(), out.size());
  if (!written || *written > limit) return std::nullopt;
  out.resize(*written);
  return out;
}

}  // namespace vesk
