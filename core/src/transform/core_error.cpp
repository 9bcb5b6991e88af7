/*
 * Turns CoreError and Utf8Failure into text. `message` gives the user-facing line, `debug` gives a
 * Rust-style variant name with its payload, and `causes` gives the inner messages. Each factory
 * sets the kind and the one payload field that kind's texts read, and the other fields keep their
 * defaults.
 */
#include "transform/core_error.hpp"

#include <fmt/format.h>

namespace vesk {
namespace {

std::string grammar_version_message(std::uint32_t version) {
  return fmt::format("Incompatible language version {}. Expected minimum {}, maximum {}", version,
                     kMinGrammarAbi, kMaxGrammarAbi);
}

}  // namespace

std::string Utf8Failure::message() const {
  // An `error_len` means an invalid sequence inside the input. Without one, the input ended
  // partway through a sequence.
  if (error_len) {
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  }
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::string Utf8Failure::debug() const {
  // Written as Rust's Option would print: "Some(2)" or "None".
  std::string len = error_len ? fmt::format("Some({})", *error_len) : "None";
  // The doubled braces are fmt escapes for a literal "{" and "}".
  return fmt::format("Utf8Error {{ valid_up_to: {}, error_len: {} }}", valid_up_to, len);
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned, so bytes of 0x80 and above are copied unchanged and multibyte UTF-8 passes
  // through.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

CoreError CoreError::unsupported_language(std::string path) {
  CoreError e(Kind::UnsupportedLanguage);
  e.text_ = std::move(path);
  return e;
}
CoreError CoreError::parse_error(std::string message) {
  CoreError e(Kind::ParseError);
  e.text_ = std::move(message);
  return e;
}
CoreError CoreError::tree_sitter_error(std::uint32_t abi_version) {
  CoreError e(Kind::TreeSitterError);
  e.abi_version_ = abi_version;
  return e;
}
CoreError CoreError::io(std::error_code code) {
  CoreError e(Kind::Io);
  e.io_code_ = code;
  return e;
}
CoreError CoreError::config_error(std::string message) {
  CoreError e(Kind::ConfigError);
  e.text_ = std::move(message);
  return e;
}
CoreError CoreError::cache_error(std::string message) {
  CoreError e(Kind::CacheError);
  e.text_ = std::move(message);
  return e;
}
CoreError CoreError::utf8_error(Utf8Failure failure) {
  CoreError e(Kind::Utf8Error);
  e.utf8_ = failure;
  return e;
}

std::string CoreError::message() const {
  switch (kind_) {
    case Kind::UnsupportedLanguage: return "Unsupported language for file: " + text_;
    case Kind::ParseError: return "Failed to parse source code: " + text_;
    case Kind::TreeSitterError:
      return "Tree-sitter language error: " + grammar_version_message(abi_version_);
    case Kind::Io: return "IO error: " + io_code_.message();
    case Kind::ConfigError: return "Invalid configuration: " + text_;
    case Kind::CacheError: return "Cache error: " + text_;
    case Kind::Utf8Error: return "UTF-8 error: " + utf8_.message();
  }
  // Reached only for a kind value outside the enumerators.
  return {};
}

std::string CoreError::debug() const {
  switch (kind_) {
    case Kind::UnsupportedLanguage: return "UnsupportedLanguage(" + debug_quote(text_) + ")";
    case Kind::ParseError: return "ParseError(" + debug_quote(text_) + ")";
    case Kind::TreeSitterError:
      return fmt::format("TreeSitterError(LanguageError {{ version: {} }})", abi_version_);
    case Kind::Io:
      // Shows both the numeric OS code and its quoted message.
      return fmt::format("Io(Os {{ code: {}, message: {} }})", io_code_.value(),
                         debug_quote(io_code_.message()));
    case Kind::ConfigError: return "ConfigError(" + debug_quote(text_) + ")";
    case Kind::CacheError: return "CacheError(" + debug_quote(text_) + ")";
    case Kind::Utf8Error: return "Utf8Error(" + utf8_.debug() + ")";
  }
  return {};
}

std::vector<std::string> CoreError::causes() const {
  switch (kind_) {
    case Kind::TreeSitterError: return {grammar_version_message(abi_version_)};
    case Kind::Io: return {io_code_.message()};
    case Kind::Utf8Error: return {utf8_.message()};
    // The text-carrying kinds have no inner cause, so this returns an empty list.
    default: return {};
  }
}

}  // namespace vesk
