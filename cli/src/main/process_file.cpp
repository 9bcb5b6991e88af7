#include "main/process_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include <fmt/format.h>

#include "cache/cache_dir.hpp"
#include "cache/cache_key.hpp"
#include "cache/cache_store.hpp"
#include "cascade/token_budget.hpp"
#include "main/bounded_read.hpp"
#include "output/guardrail.hpp"
#include "output/stream_write.hpp"
#include "tokens/tokenizer.hpp"
#include "transform/header_language.hpp"
#include "transform/transform.hpp"
#include "util/file_descriptor.hpp"
#include "util/display_name.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::size_t kCountAlongsideBytes = std::size_t{1} << 20;

// Where a file's entry lives and what the file looked like when it was looked up.
struct CacheSlot {
  std::filesystem::path dir;
  std::string key;
  FileStamp stamp;
};

std::optional<CacheSlot> find_cache_slot(const std::string& path, const ProcessOptions& options) {
  std::optional<FileStamp> stamp = stamp_file(path);
  if (!stamp) return std::nullopt;
  auto key = cache_key(path, *stamp, options.mode, options);
  if (!key) return std::nullopt;
  auto dir = cache_dir();
  if (!dir) return std::nullopt;
  return CacheSlot{std::move(*dir), std::move(*key), *stamp};
}

// A hit answers without transforming; a stale entry is deleted.
std::optional<Result<FileResult>> answer_from_cache(const CacheSlot& slot, const std::string& path,
                                                    const ProcessOptions& options) {
  std::optional<CacheEntry> entry = load_cache_entry(slot.dir, slot.key);
  if (!entry) return std::nullopt;
  bool fresh = entry->mtime_secs == static_cast<std::uint64_t>(slot.stamp.mtime_secs) &&
               entry->mode == options.mode;
  if (!fresh) {
    remove_cache_entry(slot.dir, slot.key);
    return std::nullopt;
  }
  FileResult result;
  result.output = std::move(entry->content);
  result.notice = std::move(entry->notice);
  if (entry->original_tokens) {
    result.original_tokens = entry->original_tokens;
    result.transformed_tokens = entry->transformed_tokens;
  } else if (options.show_stats) {
    auto source = read_source_file(path);
    if (!source) return std::unexpected(std::move(source.error()));
    TokenPair counts = count_token_pair(*source, result.output);
    result.original_tokens = counts.original;
    result.transformed_tokens = counts.output;
  }
  // What the read that stored the entry said, said again as it said it.
  if (result.notice) {
    if (auto said = write_all(stderr, *result.notice); !said) return std::unexpected(said.error());
  }
  return result;
}

// Best effort: an entry is written only when the file is still the one that was read, and
// its stamp is not the tick of the clock read before the file was: no later edit can repeat it.
void write_cache_entry(const CacheSlot& slot, const std::string& path,
                       const ProcessOptions& options, const FileResult& result,
                       std::string notice, Mode effective_mode, const struct timespec& read_clock) {
  if (!stamp_tells_later_edits(slot.stamp, read_clock) || stamp_file(path) != slot.stamp) return;
  CacheEntry entry{path,
                   static_cast<std::uint64_t>(slot.stamp.mtime_secs),
                   options.mode,
                   result.output,
                   result.original_tokens,
                   result.transformed_tokens,
                   effective_mode != options.mode ? std::optional(effective_mode) : std::nullopt,
                   result.parse_tier ? std::optional(std::string(*result.parse_tier))
                                     : std::nullopt,
                   notice.empty() ? std::nullopt : std::optional(std::move(notice))};
  store_cache_entry(slot.dir, slot.key, entry);
}

TransformConfig config_for(const ProcessOptions& options, Mode mode, std::string_view path) {
  return TransformConfig{options.max_lines, options.last_lines, mode, dialect_from_path(path)};
}

Result<FileResult> transform_under_budget(const std::string& source, const std::string& path,
                                          const ProcessOptions& options, Mode& effective_mode) {
  // What the cascade says is the read's notice, said once it is done and kept with the entry.
  std::string said;
  std::optional<Language> language = options.language;
  if (!language) language = language_of_file(path, source);
  if (!language) {
    said += fmt::format(
        "[vesk] warning: language detection failed for '{}', defaulting to TypeScript\n",
        display_name(path));
    language = Language::TypeScript;
  }
  auto cascade = run_token_cascade(
      *language, options.mode, *options.tokens,
      [&](Mode mode) {
        return transform_by_path(source, path, language, config_for(options, mode, path));
      },
      &said);
  if (!cascade) {
    if (auto written = write_all(stderr, said); !written) return std::unexpected(written.error());
    return std::unexpected(std::move(cascade.error()));
  }
  effective_mode = cascade->effective_mode;
  FileResult result;
  std::optional<std::string> cut =
      marked_line_cut(source, *language, options.max_lines, options.last_lines);
  result.output = never_larger_than_source(std::move(cascade->output),
                                           cut ? std::string_view(*cut) : source, *options.tokens,
                                           &said);
  result.parse_tier = options.mode == Mode::Full ? "passthrough" : "full";
  if (!said.empty()) result.notice = std::move(said);
  return result;
}

// "// minified: 2 lines, …" as a line of standard error: the file itself is the output.
std::string packed_note_notice(const std::string& path, std::string_view note) {
  if (note.starts_with("// ")) note.remove_prefix(3);
  return fmt::format("[vesk] '{}' {}; no view of it is smaller, so it is shown as it is\n",
                     display_name(path), note);
}

Result<FileResult> transform_plain(const std::string& source, const std::string& path,
                                   const ProcessOptions& options) {
  FileResult result;
  TransformConfig config = config_for(options, options.mode, path);
  std::optional<Language> language = options.language;
  if (!language) language = language_of_file(path, source);
  // Without a budget there is no default language.
  if (!language) return std::unexpected(Error::from_core(CoreError::unsupported_language(display_name(path))));
  // A large source's tokens are counted while its view is made: both only read it, and the
  // view leaves cores idle while it reads the text alone, before and after its parse.
  std::future<std::uint64_t> source_count;
  if (source.size() >= kCountAlongsideBytes) {
    source_count = std::async(std::launch::async, [&source] { return count_tokens(source); });
  }
  auto transformed = transform_source(*language, source, config);
  if (!transformed) return std::unexpected(Error::from_core(transformed.error()));
  result.parse_tier = transformed->degraded ? "degraded" : "full";
  // Both counts are made here, once: the guardrail needs them and the cache entry keeps them,
  // so that a hit needs no count at all.
  TokenPair counts;
  if (source_count.valid()) {
    counts.original = source_count.get();
    counts.output = transformed->text == source ? *counts.original : count_tokens(transformed->text);
  } else {
    counts = count_token_pair(source, transformed->text);
  }
  result.original_tokens = counts.original;
  result.transformed_tokens = counts.output;
  if (options.mode == Mode::Full) {
    result.output = std::move(transformed->text);
    result.parse_tier = "passthrough";
    return result;
  }
  // The guardrail weighs the whole view against the whole file; a line limit then cuts the
  // text it chose.
  const std::uint64_t view_tokens =
      transformed->whole_view ? count_tokens(*transformed->whole_view) : *counts.output;
  const std::optional<std::string> packed_note = transformed->packed_note;
  const bool degraded = transformed->degraded;
  const std::optional<UnparsedLines> unparsed = transformed->unparsed;
  if (view_tokens <= *counts.original) {
    result.output = std::move(transformed->text);
  } else {
    auto guarded = guard_view(source, *language, std::move(*transformed), options.max_lines,
                              options.last_lines, counts.original, view_tokens);
    if (!guarded) return std::unexpected(std::move(guarded.error()));
    result.output = std::move(guarded->text);
    result.guardrail_triggered = guarded->triggered;
    if (guarded->triggered) result.transformed_tokens = count_tokens(result.output);
    if (guarded->triggered && packed_note) {
      result.notice = packed_note_notice(path, *packed_note);
    }
  }
  if (degraded && !result.guardrail_triggered) {
    result.notice = result.notice.value_or("") + unparsed_notice(fmt::format("'{}'", display_name(path)), unparsed);
  }
  return result;
}

// Reads a file opened without waiting, up to one byte past the limit. Regular files and FIFOs
// that have a writer are read; anything else is refused before a byte is read.
// Sockets and devices are refused by their type, before they are opened.
Result<void> check_file_type(mode_t mode) {
  if (S_ISSOCK(mode)) return fail("Not a readable file: a socket");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return fail("Not a readable file: a device");
  if (!S_ISREG(mode) && !S_ISFIFO(mode)) return fail("Not a readable file");
  return {};
}

Result<std::string> read_readable_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(Error::from_errno(errno));
  if (auto type = check_file_type(info.st_mode); !type) return std::unexpected(type.error());
  if (S_ISREG(info.st_mode)) return read_at_most(fd, kMaxInputBytes);
  // Without a writer a FIFO reads as its end at once; a writer, even one still waiting in
  // open, makes an empty FIFO answer "try again".
  char first = 0;
  ssize_t got = ::read(fd, &first, 1);
  while (got < 0 && errno == EINTR) got = ::read(fd, &first, 1);
  if (got == 0) return fail("Not a readable file: a FIFO with no writer");
  if (got < 0 && errno != EAGAIN) return std::unexpected(Error::from_errno(errno));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(Error::from_errno(errno));
  }
  std::string text = got == 1 ? std::string(1, first) : std::string();
  auto rest = read_at_most(fd, kMaxInputBytes - text.size());
  if (!rest) return rest;
  text += *rest;
  return text;
}

}  // namespace

std::string unparsed_notice(std::string_view what, const std::optional<UnparsedLines>& lines) {
  std::string where;
  if (lines) {
    for (const LineSpan& span : lines->first) {
      where += where.empty() ? (lines->parts == 1 && span.first == span.last ? " (line " : " (lines ")
                             : ", ";
      where += span.first == span.last ? fmt::format("{}", span.first)
                                       : fmt::format("{}-{}", span.first, span.last);
    }
    if (lines->parts > lines->first.size()) {
      where += fmt::format(" and {} more part(s)", lines->parts - lines->first.size());
    }
    if (!where.empty()) where += ')';
  }
  return fmt::format(
      "[vesk] warning: part of {} did not parse{}; its view may leave out declarations there\n",
      what, where);
}

Result<LossyText> read_source_text(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (auto type = check_file_type(info.st_mode); !type) return std::unexpected(type.error());
  }
  // Opening never waits: a FIFO without a writer would block the open itself.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(Error::from_errno(errno));
  auto text = read_readable_file(fd.get());
  if (!text) return std::unexpected(std::move(text.error()));
  // The size comes first: a cut buffer may end inside a character.
  if (text->size() > kMaxInputBytes) {
    std::uint64_t size = text->size();
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) > size) {
      size = static_cast<std::uint64_t>(info.st_size);
    }
    return fail(fmt::format("File too large: {} bytes exceeds maximum of {} bytes ({}MB)", size,
                            kMaxInputBytes, kMaxInputBytes / (1024 * 1024)));
  }
  return to_lossy_utf8_counted(std::move(*text));
}

Result<std::string> read_source_file(const std::string& path) {
  auto source = read_source_text(path);
  if (!source) return std::unexpected(std::move(source.error()));
  return std::move(source->text);
}

Result<std::string> transform_by_path(std::string_view source, std::string_view path,
                                      std::optional<Language> language,
                                      const TransformConfig& config) {
  std::optional<CoreError> kept;
  // A header's language is only a guess from its text: a language the user names wins.
  std::optional<Language> detected = language && language_told_by_text(path)
                                         ? language
                                         : language_of_file(path, source);
  if (detected) {
    auto transformed = transform_source(*detected, source, config);
    if (transformed) return std::move(transformed->text);
    kept = transformed.error();
  } else {
    kept = CoreError::unsupported_language(display_name(path));
  }
  if (!language) return std::unexpected(Error::from_core(*kept));
  auto transformed = transform_source(*language, source, config);
  if (!transformed) return std::unexpected(Error::from_core(transformed.error()));
  return std::move(transformed->text);
}

std::optional<Result<FileResult>> cached_file_result(const std::string& path, const ProcessOptions& options) {
  if (!options.use_cache) return std::nullopt;
  std::optional<CacheSlot> slot = find_cache_slot(path, options);
  if (!slot) return std::nullopt;
  return answer_from_cache(*slot, path, options);
}

Result<FileResult> process_file(const std::string& path, const ProcessOptions& options) {
  std::optional<CacheSlot> slot;
  if (options.use_cache) {
    slot = find_cache_slot(path, options);
    if (slot) {
      if (auto answer = answer_from_cache(*slot, path, options)) return std::move(*answer);
    }
  }

  const struct timespec read_clock = file_clock_now();
  auto read = read_source_text(path);
  if (!read) return std::unexpected(std::move(read.error()));
  // Said at once, before a transform that may fail; kept for the cache entry.
  std::string notice = replaced_bytes_note(fmt::format("'{}'", display_name(path)), read->replaced_bytes);
  if (!notice.empty()) {
    if (auto said = write_all(stderr, notice); !said) return std::unexpected(said.error());
  }
  const std::string* source = &read->text;

  Mode effective_mode = options.mode;
  auto result = options.tokens ? transform_under_budget(*source, path, options, effective_mode)
                               : transform_plain(*source, path, options);
  if (!result) return result;

  if (!result->original_tokens || !result->transformed_tokens) {
    TokenPair counts = count_token_pair(*source, result->output);
    result->original_tokens = counts.original;
    result->transformed_tokens = counts.output;
  }
  if (result->notice) {
    if (auto said = write_all(stderr, *result->notice); !said) return std::unexpected(said.error());
    notice += *result->notice;
  }
  // The entry keeps what was said beside the view: a hit says it again.
  if (slot) write_cache_entry(*slot, path, options, *result, std::move(notice), effective_mode, read_clock);
  return result;
}

}  // namespace vesk
