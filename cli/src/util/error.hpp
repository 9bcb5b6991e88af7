#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "transform/core_error.hpp"

namespace vesk {

// An error value with its chain of context: the outermost message first, then each cause.
// main prints it as "Error: " followed by the chain joined with ": ".
class Error {
 public:
  explicit Error(std::string message) : chain_{std::move(message)} {}

  static Error from_core(const CoreError& error);
  static Error from_errno(int errnum);
  static Error from_error_code(std::error_code code);

  // Wraps this error under an outer message ("failed to read x: <this>").
  Error context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }

  const std::string& message() const { return chain_.front(); }
  const std::vector<std::string>& chain() const { return chain_; }
  // The message followed by each cause, joined with ": ".
  std::string chain_text() const;

  // The errno the innermost cause was made from; 0 when it was not a system error.
  int system_errno() const { return system_errno_; }

 private:
  std::vector<std::string> chain_;
  int system_errno_ = 0;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

}  // namespace vesk
