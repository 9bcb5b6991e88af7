#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vesk {

// Where a byte sequence stops being valid UTF-8.
struct Utf8Failure {
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence; absent when the input ended inside a sequence.
  std::optional<std::size_t> error_len;

  std::string message() const;
  std::string debug() const;
  friend bool operator==(const Utf8Failure&, const Utf8Failure&) = default;
};

inline constexpr std::uint32_t kMinGrammarAbi = 13;
inline constexpr std::uint32_t kMaxGrammarAbi = 15;

// The engine's only error type.
class CoreError {
 public:
  enum class Kind : std::uint8_t {
    UnsupportedLanguage,
    ParseError,
    TreeSitterError,
    Io,
    ConfigError,
    CacheError,
    Utf8Error,
  };

  static CoreError unsupported_language(std::string path);
  static CoreError parse_error(std::string message);
  static CoreError tree_sitter_error(std::uint32_t abi_version);
  static CoreError io(std::error_code code);
  static CoreError config_error(std::string message);
  static CoreError cache_error(std::string message);
  static CoreError utf8_error(Utf8Failure failure);

  Kind kind() const { return kind_; }
  // The payload text of the text-carrying variants (path or message).
  const std::string& text() const { return text_; }
  std::uint32_t abi_version() const { return abi_version_; }
  std::error_code io_code() const { return io_code_; }
  const Utf8Failure& utf8() const { return utf8_; }

  // "Failed to parse source code: ..." and the like.
  std::string message() const;
  // Variant name with the payload's debug text: ParseError("...").
  std::string debug() const;
  // Messages of the underlying causes, outermost first; empty for plain-text variants.
  std::vector<std::string> causes() const;

 private:
  explicit CoreError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string text_;
  std::uint32_t abi_version_ = 0;
  std::error_code io_code_;
  Utf8Failure utf8_;
};

// Rust-style debug text of a string: quoted, with the usual escapes.
std::string debug_quote(std::string_view text);

}  // namespace vesk
