/*
 * Implements gitignore-style matching. IgnoreRules::parse turns each line of ignore-file text into
 * a Rule: negated, directory-only, slash-free, plus the length of its literal front. match scans
 * the rules from last to first, so the last matching rule decides. dowild matches patterns byte by
 * byte: "*" and "?" stop at "/", "**" spans directories only as a whole component, and brackets
 * take ranges, negation and "[:name:]" classes.
 */
#include "multi/ignore_rules.hpp"

#include <cctype>
#include <cstring>

namespace vesk {
namespace {

// NoMatch lets a calling star try the next text position. AbortAll means the text ran out, so no
// later position can help. AbortToStarStar means a single star reached a "/", so only an enclosing
// "**" may retry further on.
enum class Wild { Match, NoMatch, AbortAll, AbortToStarStar };

bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// Each test sees one byte, through <cctype> in the current C locale.
bool class_name_matches(std::string_view name, unsigned char c) {
  if (name == "alnum") return std::isalnum(c);
  if (name == "alpha") return std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c);
  if (name == "digit") return std::isdigit(c);
  if (name == "graph") return std::isgraph(c);
  if (name == "lower") return std::islower(c);
  if (name == "print") return std::isprint(c);
  if (name == "punct") return std::ispunct(c);
  if (name == "space") return std::isspace(c);
  if (name == "upper") return std::isupper(c);
  if (name == "xdigit") return std::isxdigit(c);
  return false;
}

bool is_known_class(std::string_view name) {
  for (std::string_view known : {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower",
                                 "print", "punct", "space", "upper", "xdigit"}) {
    if (name == known) return true;
  }
  return false;
}

// Both strings are NUL-terminated; `pattern_start` marks where "**" may count as recursive.
Wild dowild(const unsigned char* p, const unsigned char* text, const unsigned char* pattern_start) {
  unsigned char p_ch;
  for (; (p_ch = *p) != '\0'; text++, p++) {
    unsigned char t_ch = *text;
    // The text ran out while the pattern still needs a character. Trying the same pattern on a
    // shorter remainder cannot succeed, hence AbortAll.
    if (t_ch == '\0' && p_ch != '*') return Wild::AbortAll;
    switch (p_ch) {
      // A trailing backslash compares against the NUL, and the text here is not at its end, so it
      // never matches.
      case '\\':
        p_ch = *++p;
        if (t_ch != p_ch) return Wild::NoMatch;
        continue;
      default:
        if (t_ch != p_ch) return Wild::NoMatch;
        continue;
      case '?':
        if (t_ch == '/') return Wild::NoMatch;
        continue;
      case '*': {
        bool match_slash;
        // prev_p is the character before the stars. The run is recursive only when it starts the
        // pattern or follows "/", and ends the pattern or precedes "/" or "\/".
        if (*++p == '*') {
          const unsigned char* prev_p = p - 2;
          while (*++p == '*') {
          }
          if ((prev_p < pattern_start || *prev_p == '/') &&
              (*p == '\0' || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
            if (p[0] == '/' && dowild(p + 1, text, pattern_start) == Wild::Match) {
              return Wild::Match;
            }
            match_slash = true;
          } else {
            match_slash = false;
          }
        } else {
          match_slash = false;
        }
        // A star at the pattern's end: a single star takes the rest only when no "/" remains,
        // while "**" always does.
        if (*p == '\0') {
          if (!match_slash && std::strchr(reinterpret_cast<const char*>(text), '/')) {
            return Wild::NoMatch;
          }
          return Wild::Match;
        }
        if (!match_slash && *p == '/') {
          // One star followed by a slash matches exactly the next directory name.
          const char* slash = std::strchr(reinterpret_cast<const char*>(text), '/');
          if (!slash) return Wild::NoMatch;
          text = reinterpret_cast<const unsigned char*>(slash);
          break;  // the loop's increment consumes the slash on both sides
        }
        while (true) {
          if (t_ch == '\0') break;
          // When the next pattern byte is a literal, the text jumps to its next occurrence instead
          // of trying every position. A single star may not jump past "/".
          if (!is_glob_special(static_cast<char>(*p))) {
            // Skip ahead to the next occurrence of the literal that follows the star.
            unsigned char want = *p;
            while ((t_ch = *text) != '\0' && (match_slash || t_ch != '/')) {
              if (t_ch == want) break;
              text++;
            }
            if (t_ch != want) return Wild::NoMatch;
          }
          // For a single star, failing at a "/" ends the search with AbortToStarStar. For "**",
          // that result from inside is ignored and the search moves on.
          Wild matched = dowild(p, text, pattern_start);
          if (matched != Wild::NoMatch) {
            if (!match_slash || matched != Wild::AbortToStarStar) return matched;
          } else if (!match_slash && t_ch == '/') {
            return Wild::AbortToStarStar;
          }
          t_ch = *++text;
        }
        return Wild::AbortAll;
      }
      case '[': {
        p_ch = *++p;
        if (p_ch == '^') p_ch = '!';
        bool negated = p_ch == '!';
        if (negated) p_ch = *++p;
        unsigned char prev_ch = 0;
        bool matched = false;
        do {
          // A NUL inside a bracket means the bracket never closed, and the whole match is
          // abandoned.
          if (!p_ch) return Wild::AbortAll;
          if (p_ch == '\\') {
            p_ch = *++p;
            if (!p_ch) return Wild::AbortAll;
            if (t_ch == p_ch) matched = true;
          } else if (p_ch == '-' && prev_ch && p[1] && p[1] != ']') {
            p_ch = *++p;
            if (p_ch == '\\') {
              p_ch = *++p;
              if (!p_ch) return Wild::AbortAll;
            }
            if (t_ch <= p_ch && t_ch >= prev_ch) matched = true;
            p_ch = 0;  // a range cannot start another range
          } else if (p_ch == '[' && p[1] == ':') {
            const unsigned char* s = p += 2;
            for (; (p_ch = *p) && p_ch != ']'; p++) {
            }
            if (!p_ch) return Wild::AbortAll;
            // s is just past "[:" and p is at "]". For "[:digit:]", p - s is 6, so len is 5.
            std::ptrdiff_t len = p - s - 1;
            if (len < 0 || p[-1] != ':') {
              // Not "[:name:]": the "[" is an ordinary member.
              p = s - 2;
              p_ch = '[';
              if (t_ch == p_ch) matched = true;
              continue;
            }
            std::string_view name(reinterpret_cast<const char*>(s), static_cast<std::size_t>(len));
            // An unknown class name abandons the match rather than failing just this position.
            if (!is_known_class(name)) return Wild::AbortAll;
            if (class_name_matches(name, t_ch)) matched = true;
            p_ch = 0;
          } else if (t_ch == p_ch) {
            matched = true;
          }
        } while (prev_ch = p_ch, (p_ch = *++p) != ']');
        // A bracket never matches "/", even when negated.
        if (matched == negated || t_ch == '/') return Wild::NoMatch;
        continue;
      }
    }
  }
  return *text ? Wild::NoMatch : Wild::Match;
}

// Removes unescaped trailing spaces (tabs stay, as in git).
void trim_trailing_spaces(std::string& line) {
  std::size_t cut = std::string::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      if (cut == std::string::npos) cut = i;
    } else if (c == '\\') {
      ++i;
      if (i >= line.size()) return;
      cut = std::string::npos;
    } else {
      cut = std::string::npos;
    }
  }
  if (cut != std::string::npos) line.resize(cut);
}

std::size_t literal_prefix_length(std::string_view pattern) {
  std::size_t i = 0;
  while (i < pattern.size() && !is_glob_special(pattern[i])) ++i;
  return i;
}

}  // namespace

// The copies provide the NUL-terminated buffers dowild needs. Passing the start as pattern_start
// lets a leading "**" count as recursive.
bool wildmatch_path(std::string_view pattern, std::string_view text) {
  std::string p(pattern);
  std::string t(text);
  const auto* start = reinterpret_cast<const unsigned char*>(p.c_str());
  return dowild(start, reinterpret_cast<const unsigned char*>(t.c_str()), start) == Wild::Match;
}

IgnoreRules IgnoreRules::parse(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  IgnoreRules rules;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Comment lines are dropped before any other processing. A line starting "\#" survives, and
    // dowild then reads "\#" as a literal "#"; likewise "\!" is not a negation.
    if (raw.empty() || raw.front() == '#') continue;
    if (raw.back() == '\r') raw.remove_suffix(1);
    std::string line(raw);
    trim_trailing_spaces(line);
    Rule rule;
    std::string_view body = line;
    if (body.starts_with('!')) {
      rule.negated = true;
      body.remove_prefix(1);
    }
    // "build/" becomes the directory-only, basename rule "build". Any other slash, a leading one
    // included, anchors the rule to the path.
    if (body.ends_with('/')) {
      rule.directory_only = true;
      body.remove_suffix(1);
    }
    // Lines such as "!" or "/" leave nothing to match and are skipped.
    if (body.empty()) continue;
    rule.basename_only = body.find('/') == std::string_view::npos;
    rule.pattern = std::string(body);
    rule.literal_prefix = literal_prefix_length(rule.pattern);
    rules.rules_.push_back(std::move(rule));
  }
  return rules;
}

bool IgnoreRules::rule_matches(const Rule& rule, std::string_view path, std::string_view basename) {
  if (rule.basename_only) {
    if (rule.literal_prefix == rule.pattern.size()) return basename == rule.pattern;
    return wildmatch_path(rule.pattern, basename);
  }
  std::string_view pattern = rule.pattern;
  std::size_t prefix = rule.literal_prefix;
  if (pattern.starts_with('/')) {
    pattern.remove_prefix(1);
    // The literal front counted the leading "/", which is removed here.
    --prefix;
  }
  // Like git, compare the literal front first and wildmatch only the rest; this also decides
  // whether a "**" right after the literal front counts as a directory wildcard.
  if (prefix > 0) {
    if (prefix > path.size() || path.substr(0, prefix) != pattern.substr(0, prefix)) return false;
    pattern.remove_prefix(prefix);
    path.remove_prefix(prefix);
    // A fully literal path pattern matches only the identical path.
    if (pattern.empty()) return path.empty();
  }
  return wildmatch_path(pattern, path);
}

IgnoreVerdict IgnoreRules::match(std::string_view relative_path, bool is_dir) const {
  std::size_t slash = relative_path.rfind('/');
  std::string_view basename =
      slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1);
  // Scanning in reverse makes the last matching rule win; NoMatch leaves the decision to the
  // caller.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->directory_only && !is_dir) continue;
    if (rule_matches(*it, relative_path, basename)) {
      return it->negated ? IgnoreVerdict::Keep : IgnoreVerdict::Ignore;
    }
  }
  return IgnoreVerdict::NoMatch;
}

}  // namespace vesk
