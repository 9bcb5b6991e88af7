#include "util/zlib_inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace vesk {
namespace {

// zlib counts its input in 32-bit amounts; a larger input is fed in parts.
constexpr std::size_t FEED_PART = std::size_t{1} << 30;

class Inflater {
 public:
  explicit Inflater(std::string_view input) : input_(input) { ready_ = inflateInit(&stream_) == Z_OK; }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }

  bool ended() const { return ended_; }

  // Inflates into `out` until it is full or the stream ends; the bytes written, or none when
  // the stream is corrupt or its input ends first.
  std::optional<std::size_t> fill(char* out, std::size_t room) {
    if (!ready_ || room >= UINT_MAX) return std::nullopt;
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(room);
    while (!ended_ && stream_.avail_out > 0) {
      if (stream_.avail_in == 0 && !input_.empty()) {
        std::size_t part = std::min(input_.size(), FEED_PART);
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input_.data()));
        stream_.avail_in = static_cast<uInt>(part);
        input_.remove_prefix(part);
      }
      int rc = inflate(&stream_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK) {
        return std::nullopt;  // Z_BUF_ERROR here: the input is spent
      }
    }
    return room - stream_.avail_out;
  }

 private:
  std::string_view input_;
  z_stream stream_{};
  bool ready_ = false;
  bool ended_ = false;
};

// Inflates the rest of the stream into `out` from `at` on; true when it ends one byte short
// of the end of `out`: that last byte is room that tells a longer stream from one of the
// right length.
bool fill_to_end(Inflater& inflater, std::string& out, std::size_t at) {
  auto written = inflater.fill(out.data() + at, out.size() - at);
  return written && inflater.ended() && at + *written == out.size() - 1;
}

}  // namespace

std::optional<std::string> inflate_exact(std::string_view input, std::size_t size) {
  if (size >= UINT_MAX) return std::nullopt;
  Inflater inflater(input);
  std::string out(size + 1, '\0');
  if (!fill_to_end(inflater, out, 0)) return std::nullopt;
  out.pop_back();
  return out;
}

std::optional<std::string> inflate_after_header(std::string_view input, std::size_t header_most,
                                                const BodySize& body_size) {
  Inflater inflater(input);
  std::string start(header_most + 1, '\0');
  auto written = inflater.fill(start.data(), start.size());
  if (!written) return std::nullopt;
  start.resize(*written);
  std::size_t end = start.find('\0');
  if (end == std::string::npos) return std::nullopt;
  auto size = body_size(std::string_view(start).substr(0, end));
  std::string_view early = std::string_view(start).substr(end + 1);
  if (!size || *size >= UINT_MAX || early.size() > *size) return std::nullopt;
  std::string body(*size + 1, '\0');
  std::memcpy(body.data(), early.data(), early.size());
  if (!fill_to_end(inflater, body, early.size())) return std::nullopt;
  body.pop_back();
  return body;
}

}  // namespace vesk
