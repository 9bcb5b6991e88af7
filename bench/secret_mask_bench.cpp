// The secret masker's cost against the size of its text, in one run: each shape of text, made
// to hit the masker's slow paths (names that name no secret before long values, values that
// look like paths, command lines quoted inside arguments, long runs of words after a secret
// option, pipelines, statements, names in other scripts, calls, expect scripts, sed substitutions and printf
// formats), is masked at 64 KB and at 1 MB. A masker that is linear costs about 16 times as
// much for 16 times the bytes; the ratio printed is that factor.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "secrets/secret_mask.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

struct Shape {
  const char* label;
  const char* piece;
};

constexpr Shape kShapes[] = {
    {"prose", "the build failed: see the log for details, token count 12 "},
    {"names before one value", "a:b=a:b=key:"},
    {"paths after a header name", "token: a/b.c "},
    {"assignments of no secret", "x&y=1&key"},
    {"quoted command lines", "ssh h \"bash -c 'mysql -pX a' \" "},
    {"words after a secret option", "set -x DB_PASSWORD a b c d e f g h "},
    {"JSON members", "{\"name\":\"v\",\"key\":\"w\"} "},
    {"random values", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY9 "},
    {"piped commands", "echo x | docker login -u me --password-stdin; "},
    {"statements", "psql -c \"ALTER USER u WITH PASSWORD 'x'\" && "},
    {"names in other scripts", "密码=x пароль: y --パスワード z "},
    {"calls and members", "f(\"a\", \"b\", pwd: \"c\") "},
    {"expect scripts", "expect \"Password:\"; send \"x\\r\"; send {a "},
    {"substitutions and formats", "sed 's/^TOKEN=.*/TOKEN=x/;s|a|b|' && printf 'key=%s\\n' v w "},
};

double seconds_to_mask(const std::string& text) {
  const auto start = Clock::now();
  const std::string masked = vesk::mask_secrets(text);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::fprintf(stderr, "%s", masked.empty() ? "" : "");  // keep the result alive
  return seconds;
}

}  // namespace

int main() {
  constexpr std::size_t kSmall = 64 * 1024;
  constexpr std::size_t kLarge = 16 * kSmall;
  fmt::print("{:<30} {:>12} {:>12} {:>8}\n", "text", "64 KB (ms)", "1 MB (ms)", "ratio");
  for (const Shape& shape : kShapes) {
    const double small = seconds_to_mask(repeated(shape.piece, kSmall));
    const double large = seconds_to_mask(repeated(shape.piece, kLarge));
    fmt::print("{:<30} {:>12.2f} {:>12.2f} {:>8.1f}\n", shape.label, small * 1e3, large * 1e3, large / small);
  }
  return 0;
}
