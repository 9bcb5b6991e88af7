/*
 * Runs the default read command: parses the arguments, refuses bad option combinations, then sends
 * the target to one of four paths. The order is "--clear-cache", then "-" for standard input, then
 * a directory, then a glob that names no existing entry (these last two go to the multi-file
 * reader), and finally a single file through process_file. Output is written before the analytics
 * row is handed to the background recorder. The recorder counts tokens itself when the read did
 * not, re-reading the file or reusing the standard input text.
 */
#include "main/read_command.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "analytics/recording.hpp"
#include "cmd/dispatch/command_suggestion.hpp"
#include "cache/cache_dir.hpp"
#include "cascade/token_budget.hpp"
#include "main/bounded_read.hpp"
#include "main/multi_route.hpp"
#include "main/process_file.hpp"
#include "main/process_options.hpp"
#include "main/root_parser.hpp"
#include "main/startup.hpp"
#include "output/guardrail.hpp"
#include "output/stream_write.hpp"
#include "tokens/tokenizer.hpp"
#include "transform/header_language.hpp"
#include "transform/transform.hpp"
#include "util/clock.hpp"
#include "util/display_name.hpp"
#include "util/usage_error.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

// The range of each count, read from the option table; a count out of range is a usage error.
std::optional<std::string> limit_violation(const Args& args) {
  // Only options with a limit in the table are checked, and only the four counts mapped here can
  // supply a value; an option with any other field is skipped. For example, "--tokens 0" gives
  // "--tokens must be at least 1".
  for (const OptionSpec& option : root_options()) {
    if (!option.limit) continue;
    std::optional<std::uint64_t> value;
    switch (option.field) {
      case ArgField::Jobs: value = args.jobs; break;
      case ArgField::MaxLines: value = args.max_lines; break;
      case ArgField::LastLines: value = args.last_lines; break;
      case ArgField::Tokens: value = args.tokens; break;
      default: break;
    }
    if (!value) continue;
    // Zero is refused for every limited count, whatever its maximum.
    if (*value == 0) return fmt::format("--{} must be at least 1", option.long_name);
    if (*value > option.limit->maximum) {
      return fmt::format("--{} value too high: {} (maximum: {})", option.long_name, *value,
                         option.limit->maximum);
    }
  }
  return std::nullopt;
}

// What the options say together, before anything is read; every refusal is a usage error.
std::optional<std::string> options_refusal(const Args& args) {
  // Range errors are reported before the combination checks below.
  if (auto limit = limit_violation(args)) return limit;
  if (args.max_lines && args.last_lines) {
    return "--max-lines and --last-lines are mutually exclusive: --max-lines keeps the first N "
           "lines, --last-lines the last N";
  }
  // An absent file also differs from "-", so "--filename" with no file argument is refused too.
  if (args.filename && args.file != "-") {
    return "--filename is only valid when reading from stdin (file argument is '-')";
  }
  return std::nullopt;
}

// Rust-like extension: the text after the last "." of a name that is not only a leading dot.
bool has_json_extension(std::string_view name) {
  // ".json" is false because its dot is at 0; "a.json" and "b.tar.json" are true; "json" has no
  // dot and is false.
  std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

Result<void> clear_cache() {
  auto dir = cache_dir();
  // When the cache directory does not exist, nothing is removed but success is still printed.
  if (!dir) return std::unexpected(std::move(dir.error()));
  struct stat info {};
  if (::stat(dir->c_str(), &info) == 0) {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir->c_str()), ::closedir);
    if (!listing) return std::unexpected(Error::from_errno(errno));
    // errno is zeroed so that a null return from readdir can be told apart: zero means the listing
    // ended, nonzero means it failed. It is zeroed again after each entry because stat and unlink
    // may set it.
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
      std::filesystem::path path = *dir / entry->d_name;
      struct stat target {};
      // stat follows links, so a ".json" link to a regular file passes and unlink removes the link
      // itself. Directories are kept, and unlink failures are ignored.
      if (has_json_extension(entry->d_name) && ::stat(path.c_str(), &target) == 0 &&
          S_ISREG(target.st_mode)) {
        ::unlink(path.c_str());
      }
      errno = 0;
    }
    if (errno != 0) return std::unexpected(Error::from_errno(errno));
  }
  std::fputs("Cache cleared successfully\n", stdout);
  return {};
}

ProcessOptions process_options_of(const Args& args) {
  // The initializers must follow ProcessOptions' field order; use_cache is the negation of
  // "--no-cache".
  return ProcessOptions{args.max_lines, args.last_lines, args.tokens, !args.no_cache,
                        args.show_stats, args.mode,       args.language};
}

TransformConfig config_for(const ProcessOptions& options, Mode mode, Dialect dialect) {
  // The mode is passed separately because the token cascade tries modes other than the requested
  // one.
  return TransformConfig{options.max_lines, options.last_lines, mode, dialect};
}

Result<FileResult> transform_stdin(const std::string& input, Language language, Dialect dialect,
                                   const ProcessOptions& options) {
  FileResult result;
  // With a token budget, the cascade picks the mode, and its output is capped against the source
  // as the line limit cuts it. Degraded parses are not reported on this path; the tier is only
  // "passthrough" or "full".
  if (options.tokens) {
    auto cascade = run_token_cascade(
        language, options.mode, *options.tokens, [&](Mode mode) -> Result<std::string> {
          auto text = transform(input, language, config_for(options, mode, dialect));
          if (!text) return std::unexpected(Error::from_core(text.error()));
          return std::move(*text);
        });
    if (!cascade) return std::unexpected(std::move(cascade.error()));
    std::optional<std::string> cut =
        marked_line_cut(input, language, options.max_lines, options.last_lines);
    result.output = never_larger_than_source(std::move(cascade->output),
                                             cut ? std::string_view(*cut) : input, *options.tokens);
    result.parse_tier = options.mode == Mode::Full ? "passthrough" : "full";
    return result;
  }
  auto transformed = transform_source(language, input, config_for(options, options.mode, dialect));
  if (!transformed) return std::unexpected(Error::from_core(transformed.error()));
  // Full mode passes the text through without guardrail or notice.
  if (options.mode == Mode::Full) {
    result.output = std::move(transformed->text);
    result.parse_tier = "passthrough";
    return result;
  }
  result.parse_tier = transformed->degraded ? "degraded" : "full";
  if (transformed->degraded) {
    result.notice = unparsed_notice("standard input", transformed->unparsed);
  }
  // The guardrail may replace the view with the source text. When it does, the unparsed notice is
  // dropped because nothing is left out.
  auto guarded = guard_view(input, language, std::move(*transformed), options.max_lines,
                            options.last_lines);
  if (!guarded) return std::unexpected(std::move(guarded.error()));
  result.output = std::move(guarded->text);
  result.guardrail_triggered = guarded->triggered;
  if (guarded->triggered) result.notice.reset();  // the text itself is shown
  return result;
}

Result<void> read_standard_input(const Args& args, const ProcessOptions& options,
                                 bool analytics_enabled) {
  auto input = read_at_most(STDIN_FILENO, kMaxInputBytes);
  if (!input) return std::unexpected(std::move(input.error()));
  // The size comes first: a cut buffer may end inside a character.
  if (input->size() > kMaxInputBytes) {
    // The megabyte figure uses integer division, so it is truncated.
    return fail(fmt::format("Input too large: {} bytes exceeds maximum of {} bytes ({}MB)",
                            input->size(), kMaxInputBytes, kMaxInputBytes / (1024 * 1024)));
  }
  LossyText text = to_lossy_utf8_counted(std::move(*input));
  // A failure while reporting replaced bytes aborts the read.
  if (auto noted = note_replaced_bytes("standard input", text.replaced_bytes); !noted) {
    return noted;
  }
  input = std::move(text.text);

  // "--language" wins; otherwise the filename (and the text, for headers) decides; with neither,
  // detection fails.
  std::optional<Language> language = args.language;
  if (!language && args.filename) language = language_of_file(*args.filename, *input);
  if (!language) return std::unexpected(language_detection_error(args.filename));

  // The dialect comes only from "--filename"; without it the input is Plain.
  const Dialect dialect = args.filename ? dialect_from_path(*args.filename) : Dialect::Plain;
  auto result = transform_stdin(*input, *language, dialect, options);
  if (!result) return std::unexpected(std::move(result.error()));
  if (options.show_stats) {
    // Counts are made on the whole input, not the line-limited part, and only when stats are
    // shown.
    TokenPair counts = count_token_pair(*input, result->output);
    result->original_tokens = counts.original;
    result->transformed_tokens = counts.output;
  }
  // The notice goes to standard error before the view goes to standard output.
  if (result->notice) {
    if (auto said = write_all(stderr, *result->notice); !said) return std::unexpected(said.error());
  }
  if (auto written = write_output(*result, options.show_stats); !written) return written;
  // The text is moved into the source so the recorder never re-reads; the path stays empty.
  ReadSource read_source{{}, std::move(*input), options.max_lines, options.last_lines};
  record_read_analytics(analytics_enabled, *result, "vesk -", args.mode, language, read_source);
  return {};
}

bool is_directory(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a directory counts as a directory.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool names_an_entry(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling link still names an entry and is read as a file.
  return ::lstat(path.c_str(), &info) == 0;
}

std::string current_directory_text() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  // An unreadable current directory is recorded as an empty project path.
  if (ec) return {};
  return to_lossy_utf8(cwd.native());
}

}  // namespace

Error language_detection_error(const std::optional<std::string>& filename) {
  // Without "--filename" the hint asks for one of the two options; with it, the unknown name is
  // quoted.
  if (!filename) {
    return Error(
        "Language detection failed: reading from stdin requires --language or --filename\n"
        "Example: cat file.ts | vesk - --language=typescript\n"
        "Example: git show HEAD:main.rs | vesk - --filename=main.rs");
  }
  return Error(fmt::format(
      "Language detection failed: unrecognized filename '{}'\n"
      "Supported extensions: .ts, .tsx, .js, .jsx, .py, .rs, .go, .java, .c, .h, .cpp, .hpp, "
      ".cxx, .cc, .md, .json, .yaml, .yml, .toml\n"
      "Hint: use --language to specify the language explicitly\n"
      "Example: cat file | vesk - --language=typescript",
      display_name(*filename)));
}

void record_read_analytics(bool analytics_enabled, const FileResult& result,
                           std::string command, Mode mode, std::optional<Language> language,
                           const ReadSource& source) {
  if (!analytics_enabled) return;
  SavingsRow row;
  row.command_type = CommandType::File;
  row.original_cmd = std::move(command);
  // No duration is measured for reads.
  row.duration_ms = 0;
  row.timestamp = unix_now();
  row.project_path = current_directory_text();
  row.mode = std::string(mode_cli_name(mode));
  if (language) row.language = std::string(language_possible_value(*language).name);
  if (result.parse_tier) row.parse_tier = std::string(*result.parse_tier);
  bool line_limit = source.max_lines || source.last_lines;
  // The read's own counts are used only when both exist and no line limit applied. Otherwise, for
  // example without "--show-stats", the row is counted on the writer thread.
  if (result.original_tokens && result.transformed_tokens && !line_limit) {
    row.raw_tokens = static_cast<std::int64_t>(*result.original_tokens);
    row.compressed_tokens = static_cast<std::int64_t>(*result.transformed_tokens);
    row.savings_pct = savings_percent(*result.original_tokens, *result.transformed_tokens);
    record_row_in_background(std::move(row));
    return;
  }
  // Counted on the writer thread; the raw side is the part of the file the user asked for.
  auto text = source.text ? Result<std::string>(*source.text) : read_source_file(source.path);
  if (!text) return;
  record_counted_row_in_background(
      std::move(row), std::string(requested_lines(*text, source.max_lines, source.last_lines)),
      result.output);
}

namespace {

// "Error: x.py: Permission denied": an error about a file says which, once.
Error naming_the_file(Error error, const std::string& file) {
  std::string name = display_name(file);
  // If the chain already mentions the display name, the error is returned unchanged, so the name
  // appears once.
  if (error.chain_text().find(name) != std::string::npos) return error;
  return std::move(error).context(std::move(name));
}

// A name that is no subcommand, no pattern and no entry of the file system: most likely a
// mistyped command ("vesk stat"), possibly a mistyped path.
bool is_missing_name(const std::string& file) {
  // "-" and glob characters are never missing. Only ENOENT or ENOTDIR count, so a permission error
  // is not treated as missing; errno is read straight after lstat.
  if (file == "-" || file.find_first_of("*?[{") != std::string::npos) return false;
  struct stat info {};
  return ::lstat(file.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The language the view was made in: the one named, else the file's. A header's is told by
// its text, read again here since a cache hit never read it.
std::optional<Language> recorded_language(const std::string& file, std::optional<Language> named) {
  if (named) return named;
  // Only files whose language depends on their text are re-read. A failed read falls back to the
  // path's language.
  if (!language_told_by_text(file)) return language_from_path(file);
  auto text = read_source_file(file);
  return text ? language_of_file(file, *text) : language_from_path(file);
}

Result<void> read_target(const Args& args, bool analytics_enabled) {
  MultiOptions multi{process_options_of(args), args.jobs, args.no_header, args.no_ignore,
                     analytics_enabled};
  const std::string& file = *args.file;
  // "-" is checked first, then directories, so a directory whose name has glob characters is read
  // as a directory.
  if (file == "-") return read_standard_input(args, multi.process, analytics_enabled);
  if (is_directory(file)) return run_multi_file_read(file, MultiTarget::Directory, multi);
  // A name that exists is read as itself, whatever its characters ("pages/[id].tsx").
  if (file.find_first_of("*?[{") != std::string::npos && !names_an_entry(file)) {
    return run_multi_file_read(file, MultiTarget::Pattern, multi);
  }

  auto result = process_file(file, multi.process);
  if (!result) return std::unexpected(naming_the_file(std::move(result.error()), file));
  if (auto written = write_output(*result, args.show_stats); !written) return written;
  // The language is worked out only for analytics, since it may re-read the file.
  std::optional<Language> language = analytics_enabled ? recorded_language(file, args.language) : std::nullopt;
  record_read_analytics(analytics_enabled, *result, fmt::format("vesk {}", file), args.mode,
                        language, ReadSource{file, {}, args.max_lines, args.last_lines});
  return {};
}

}  // namespace

Result<int> run_read_command(std::span<const std::string> argv, bool analytics_enabled) {
  ParseOutcome parsed = parse_root_args(argv);
  if (const ParserExit* exit = std::get_if<ParserExit>(&parsed)) {
    // A mistyped command is named rather than the words after it ("vesk gti status").
    std::optional<std::size_t> first = find_subcommand_candidate(argv);
    // A candidate after a "-" is taken as a word following standard input, not a command. So "vesk
    // - gti" keeps the parser's own exit.
    const bool after_stdin = first && std::find(argv.begin() + 1, argv.begin() + *first, "-") !=
                                          argv.begin() + *first;
    // Only a parser complaint about a second positional is turned into an unknown command or file
    // message.
    if (exit->second_positional && first && !after_stdin && is_missing_name(argv[*first])) {
      return report_usage_error(Error(unknown_command_or_file(argv[*first])), "");
    }
    exit_with(*exit);
  }
  Args args = std::get<Args>(std::move(parsed));
  if (auto refusal = options_refusal(args)) exit_with(usage_error(*refusal));
  // Clearing the cache ignores the file and every other option.
  if (args.clear_cache) {
    if (auto cleared = clear_cache(); !cleared) return std::unexpected(cleared.error());
    return 0;
  }
  if (!args.file) exit_with(usage_error("give a FILE, a directory, a glob or a command"));
  // A name that is no entry is reported as an unknown command or file before any reading.
  if (is_missing_name(*args.file)) {
    return report_usage_error(Error(unknown_command_or_file(*args.file)), "");
  }
  if (auto read = read_target(args, analytics_enabled); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return 0;
}

}  // namespace vesk
