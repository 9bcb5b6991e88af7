#pragma once

// What varied between the repeats merged into one log entry: the words that held numbers or
// ids, how many distinct values each took and the first few of them, so that a merged line
// never shows one host or one user as if it were all of them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Distinct values are counted up to this many per word, and this many over all the words of
// one entry (a message can hold thousands of numbers); past either the count says "over".
inline constexpr std::size_t LOG_COUNTED_VALUES = 1000;
inline constexpr std::size_t LOG_COUNTED_VALUES_PER_ENTRY = 8192;
// Values shown: all of them up to this many, else the first LOG_EXAMPLE_VALUES - 1.
inline constexpr std::size_t LOG_EXAMPLE_VALUES = 4;
inline constexpr std::size_t LOG_EXAMPLE_VALUE_CHARS = 48;

// A member of a JSON log line other than its level, message and time: where the line came
// from (host, service, path, status, ...). Repeats merge by the fields' names; their values
// are what varied.
struct LogField {
  std::string name;
  std::string value;
};

// " name=value" for each field, in order: a line's fields as they follow its message.
std::string fields_text(const std::vector<LogField>& fields);

// One word of the message (white-space separated), or one field, that took more than one
// value.
struct VariedWord {
  std::string field;  // "host" of "host=10.0.0.1"; empty for a bare word
  std::uint64_t distinct = 0;
  bool over_counted = false;  // more than `distinct` values: counting stopped
  std::vector<std::string> values;  // first seen first, each cut to LOG_EXAMPLE_VALUE_CHARS
};

// The value hashes one word has taken, in one open-addressed table: an entry of a long log
// tests one for every repeat.
class ValueHashes {
 public:
  std::size_t size() const { return size_; }
  bool contains(std::uint64_t hash) const;
  void insert(std::uint64_t hash);

 private:
  std::size_t slot_of(std::uint64_t hash) const;

  std::vector<std::uint64_t> slots_;  // 0 marks a free slot; a hash of 0 is kept aside
  std::size_t size_ = 0;
  bool has_zero_ = false;
};

// Follows the words of one entry's message, and its fields, over its repeats. Repeats share
// the message's merge key, so they have as many words, at the same places, and the same
// field names in the same order.
class WordVariation {
 public:
  explicit WordVariation(std::string_view first_message, const std::vector<LogField>& first_fields = {});

  void add(std::string_view repeat, const std::vector<LogField>& repeat_fields = {});

  // The words that took more than one value, in message order, then the fields that did.
  std::vector<VariedWord> varied() const;

  // The first message with the value of each varied word replaced by what it took, e.g.
  // "host=<4 distinct: 10.0.0.1, 10.0.0.2, 10.0.0.3, 10.0.0.4>" or
  // "user_id=<100 distinct, e.g. 3, 4, 5>".
  std::string describe(std::string_view first_message) const;

  // The first line's fields as `fields_text` writes them, each varied value described.
  std::string describe_fields(const std::vector<LogField>& first_fields) const;

 private:
  struct Tracked {
    std::size_t word = 0;
    std::string field;
    ValueHashes seen;  // at most LOG_COUNTED_VALUES
    bool over_counted = false;
    std::vector<std::string> values;  // at most LOG_EXAMPLE_VALUES
  };
  static bool varies(const Tracked& tracked) { return tracked.seen.size() > 1 || tracked.over_counted; }
  static VariedWord as_varied(const Tracked& tracked) {
    return VariedWord{tracked.field, tracked.seen.size(), tracked.over_counted, tracked.values};
  }

  void track(Tracked& tracked, std::string_view value);

  std::vector<Tracked> tracked_;
  std::vector<Tracked> fields_;
  std::size_t budget_ = LOG_COUNTED_VALUES_PER_ENTRY;
};

}  // namespace vesk
