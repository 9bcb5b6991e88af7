#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace vesk {

// A compiled glob in the usual shell-and-editor syntax: "*" and "?" also match "/", "**" as a
// whole component spans any number of directories, "[...]" classes ("!" or "^" negates),
// "{a,b}" alternatives (nesting allowed) and "\" escaping the next character.
class GlobMatcher {
 public:
  // Returns the matcher, or the reason the glob is malformed.
  static std::expected<GlobMatcher, std::string> compile(std::string_view glob);

  // Whole-path match of a "/"-separated path.
  bool matches(std::string_view path) const;

  GlobMatcher(GlobMatcher&&) noexcept;
  GlobMatcher& operator=(GlobMatcher&&) noexcept;
  ~GlobMatcher();

 private:
  explicit GlobMatcher(std::unique_ptr<re2::RE2> regex);
  std::unique_ptr<re2::RE2> regex_;
};

}  // namespace vesk
