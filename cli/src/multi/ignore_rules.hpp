#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// What one ignore file says about a path.
enum class IgnoreVerdict { NoMatch, Ignore, Keep };

// The rules of one gitignore-style file (".gitignore", ".ignore", "info/exclude", the global
// excludes file), matched the way git matches them: the last matching rule wins.
class IgnoreRules {
 public:
  // Parses the file's text: "#" comments, blank lines, CRLF endings, trailing spaces unless
  // escaped, "!" negation, "/" anchoring, a trailing "/" for directories only.
  static IgnoreRules parse(std::string_view text);

  // `relative_path` is relative to the directory the rules belong to, "/"-separated.
  IgnoreVerdict match(std::string_view relative_path, bool is_dir) const;

  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    std::string pattern;          // without "!", without the trailing "/"
    std::size_t literal_prefix;   // bytes before the first wildcard or escape
    bool negated = false;
    bool directory_only = false;
    bool basename_only = false;   // no "/" inside: matches the last component at any depth
  };
  static bool rule_matches(const Rule& rule, std::string_view path, std::string_view basename);

  std::vector<Rule> rules_;
};

// git's wildmatch with its path-name flag: "*" and "?" stop at "/", "**" between slashes
// spans directories, "[...]" classes with "!"/"^", ranges and "[:name:]", "\" escapes.
bool wildmatch_path(std::string_view pattern, std::string_view text);

}  // namespace vesk
