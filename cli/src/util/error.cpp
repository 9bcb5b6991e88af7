/*
 * Builds Error values from a core error, an errno number or a std::error_code, keeping the errno
 * where there is one, and joins the chain into one line.
 */
#include "util/error.hpp"

#include <cstring>

namespace vesk {

Error Error::from_core(const CoreError& error) {
  Error out(error.message());
  for (std::string& cause : error.causes()) out.chain_.push_back(std::move(cause));
  return out;
}

Error Error::from_errno(int errnum) {
  Error error(std::strerror(errnum));
  error.system_errno_ = errnum;
  return error;
}

Error Error::from_error_code(std::error_code code) {
  Error error(code.message());
  // Only these two categories carry errno numbers; a code from any other category leaves
  // system_errno at 0.
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    error.system_errno_ = code.value();
  }
  return error;
}

std::string Error::chain_text() const {
  std::string out;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (i) out += ": ";
    out += chain_[i];
  }
  return out;
}

}  // namespace vesk
