/*
 * Serialises parse results of file lists, lints and infra runs to JSON. A full result is written
 * by ObjectWriter straight into a string, with keys in the order the code writes them. Degraded
 * and passthrough results are built as nlohmann::json objects, whose keys come out in ascending
 * byte order, and are wrapped with their tier name. append_json_string does the string escaping
 * for the hand-written path.
 */
#include "output/json_forms.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace vesk {
namespace {

using SortedJson = nlohmann::json;  // std::map underneath: keys in ascending byte order

// The switch covers each enumerator; the final return only serves a value outside them.
constexpr std::string_view severity_name(LintSeverity severity) {
  switch (severity) {
    case LintSeverity::Error:
      return "Error";
    case LintSeverity::Warning:
      return "Warning";
    case LintSeverity::Info:
      return "Info";
  }
  return "Error";
}

// Writes one object in declared key order straight into a buffer.
class ObjectWriter {
 public:
  // The opening brace is written here and the closing one by the destructor, so the object's text
  // is complete only once the writer leaves scope.
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Writes a comma before every key but the first, then the quoted key and a colon, and returns
  // the buffer so the caller appends the value right after.
  std::string& key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    append_json_string(out_, name);
    out_ += ':';
    return out_;
  }
  void text(std::string_view name, std::string_view value) { append_json_string(key(name), value); }
  void count(std::string_view name, std::uint64_t value) { key(name) += std::to_string(value); }
  void texts(std::string_view name, const std::vector<std::string>& values) {
    std::string& out = key(name);
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      append_json_string(out, values[i]);
    }
    out += ']';
  }
  template <class T, class Write>
  void objects(std::string_view name, const std::vector<T>& values, Write write) {
    std::string& out = key(name);
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      ObjectWriter item(out);
      write(item, values[i]);
    }
    out += ']';
  }

 private:
  // A reference to the caller's buffer: the writer must not outlive it.
  std::string& out_;
  bool first_ = true;
};

std::string declared_json(const FileListResult& r) {
  std::string out;
  out.reserve(128);
  {
    // The writer lives in an inner block so its destructor appends the closing brace before `out`
    // is returned.
    ObjectWriter o(out);
    o.text("tool", r.tool);
    o.count("total_count", r.total_count);
    o.count("shown_count", r.shown_count);
    o.texts("entries", r.entries);
    // An absent footer leaves the key out entirely rather than writing null.
    if (r.footer) o.text("footer", *r.footer);
    o.text("rendered", r.rendered);
  }
  return out;
}

std::string declared_json(const LintResult& r) {
  std::string out;
  out.reserve(128);
  {
    ObjectWriter o(out);
    o.text("tool", r.tool);
    o.count("errors", r.errors);
    o.count("warnings", r.warnings);
    o.objects("groups", r.groups, [](ObjectWriter& g, const LintGroup& group) {
      g.text("rule", group.rule);
      g.count("count", group.count);
      g.text("severity", severity_name(group.severity));
      g.texts("locations", group.locations);
      g.texts("messages", group.messages);
    });
    if (r.files_formatted) o.count("files_formatted", *r.files_formatted);
    o.text("rendered", r.rendered);
  }
  return out;
}

std::string declared_json(const InfraResult& r) {
  std::string out;
  out.reserve(128);
  {
    ObjectWriter o(out);
    o.text("tool", r.tool);
    o.text("operation", r.operation);
    o.text("summary", r.summary);
    o.objects("items", r.items, [](ObjectWriter& item, const InfraItem& value) {
      item.text("label", value.label);
      item.text("value", value.value);
    });
    o.text("rendered", r.rendered);
  }
  return out;
}

SortedJson sorted_json(const FileListResult& r) {
  SortedJson j = {{"tool", r.tool},
                  {"total_count", r.total_count},
                  {"shown_count", r.shown_count},
                  {"entries", r.entries},
                  {"rendered", r.rendered}};
  // Added after construction, yet the map still places "footer" among the other keys by byte
  // order, between "entries" and "rendered".
  if (r.footer) j["footer"] = *r.footer;
  return j;
}

SortedJson sorted_json(const LintResult& r) {
  SortedJson groups = SortedJson::array();
  for (const LintGroup& g : r.groups) {
    groups.push_back({{"rule", g.rule},
                      {"count", g.count},
                      {"severity", severity_name(g.severity)},
                      {"locations", g.locations},
                      {"messages", g.messages}});
  }
  SortedJson j = {{"tool", r.tool},
                  {"errors", r.errors},
                  {"warnings", r.warnings},
                  {"groups", std::move(groups)},
                  {"rendered", r.rendered}};
  if (r.files_formatted) j["files_formatted"] = *r.files_formatted;
  return j;
}

SortedJson sorted_json(const InfraResult& r) {
  SortedJson items = SortedJson::array();
  for (const InfraItem& item : r.items) items.push_back({{"label", item.label}, {"value", item.value}});
  return {{"tool", r.tool},
          {"operation", r.operation},
          {"summary", r.summary},
          {"items", std::move(items)},
          {"rendered", r.rendered}};
}

// dump can throw, for instance on a string that is not valid UTF-8; the exception becomes an Error
// result instead of leaving the function.
Result<std::string> dump(const SortedJson& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(Error(error.what()));
  }
}

// Full gives the record's own declared-order object; Degraded gives {"result", "tier",
// "warnings"}; the last branch takes the value as Passthrough and gives {"raw", "tier"}.
template <class R>
Result<std::string> result_json(const ParseResult<R>& result) {
  using Parsed = ParseResult<R>;
  if (const auto* full = std::get_if<typename Parsed::Full>(&result.value)) {
    return declared_json(full->record);
  }
  if (const auto* degraded = std::get_if<typename Parsed::Degraded>(&result.value)) {
    return dump({{"result", sorted_json(degraded->record)},
                 {"tier", parse_tier_name(ParseTier::Degraded)},
                 {"warnings", degraded->warnings}});
  }
  return dump({{"raw", std::get<typename Parsed::Passthrough>(result.value).raw},
               {"tier", parse_tier_name(ParseTier::Passthrough)}});
}

}  // namespace

// Only the quote, the backslash and bytes below 0x20 are escaped; every other byte, non-ASCII
// UTF-8 included, is copied as it is.
void append_json_string(std::string& out, std::string_view text) {
  constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// These wrappers give each result type its own instantiation of result_json.
Result<std::string> file_list_result_json(const ParseResult<FileListResult>& result) {
  return result_json(result);
}

Result<std::string> lint_result_json(const ParseResult<LintResult>& result) {
  return result_json(result);
}

Result<std::string> infra_result_json(const ParseResult<InfraResult>& result) {
  return result_json(result);
}

}  // namespace vesk
