#pragma once

// Hook mode may print nothing but its reply: its diagnostics go to files in the log
// directory. Every write here is best effort and never changes what hook mode answers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::uintmax_t HOOK_LOG_ROTATE_BYTES = 1048576;
inline constexpr std::uintmax_t HOOK_AUDIT_ROTATE_BYTES = 10485760;

// "VESK_CACHE_DIR" (empty: the current directory), else the platform cache directory
// joined with "vesk", computed without creating it; none when neither is known.
std::optional<std::filesystem::path> hook_log_dir();

// Appends "[YYYY-MM-DDTHH:MM:SSZ] message" to "hook.log".
void log_hook_message(std::string_view message);

// Keeps a message and the log's path for `log_kept_hook_message`: a signal handler may not
// work out a path or allocate.
void keep_hook_message(std::string_view message);

// Appends the kept message, stamped with the time of this call, as `log_hook_message` does;
// only async-signal-safe calls, so a handler may make it. No log without a kept message.
void log_kept_hook_message() noexcept;

// Appends one JSON line to "hook-audit.log" when "VESK_HOOK_AUDIT" is exactly "1". The
// command texts are masked: agents' commands carry tokens and passwords.
void write_hook_audit(std::string_view original, bool matched, std::string_view rewritten);

// True when the caller should warn today; marks the day in `marker`.
bool once_per_day(const std::filesystem::path& marker);

std::filesystem::path numbered_path(const std::filesystem::path& path, unsigned number);

// UTC calendar text of the wall clock: "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_date_text(std::int64_t epoch_seconds);
std::string utc_timestamp_text(std::int64_t epoch_seconds);

}  // namespace vesk
