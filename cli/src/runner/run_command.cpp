#include "runner/run_command.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "runner/command_error.hpp"
#include "runner/interrupt_relay.hpp"
#include "runner/launcher.hpp"
#include "runner/pipe_reader.hpp"
#include "runner/process_start.hpp"
#include "runner/unique_fd.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStreamChunk = std::size_t{64} << 10;  // a whole pipe buffer a read
using Deadline = std::optional<Clock::time_point>;

// How long a tool's pipes are read on after the tool has ended, for what it wrote last, before
// a process it started and left holding them (a test a cancelled runner left behind, a daemon)
// is no longer waited for: the command the user ran ends with the tool.
constexpr std::chrono::milliseconds kHeldPipeGrace{2000};

// A descriptor that becomes readable when the process has ended; none on a kernel without
// pidfds, where the pipes are read to their ends as before.
UniqueFd process_end_fd(pid_t pid) {
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

enum class ProcessGroup { Inherit, OwnGroup };

struct Child {
  pid_t pid = -1;
  ProcessGroup group = ProcessGroup::Inherit;
  UniqueFd stdout_pipe;
  UniqueFd stderr_pipe;
};

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string errno_text(int errnum) { return std::strerror(errnum); }

// The inherited environment with each override set in turn (a later one wins).
std::vector<std::string> child_environment(std::span<const EnvOverride> env) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : env) {
    std::string prefix = name + "=";
    auto same_name = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
      return e.starts_with(prefix);
    });
    if (same_name != entries.end()) {
      *same_name = prefix + value;
    } else {
      entries.push_back(prefix + value);
    }
  }
  return entries;
}

std::vector<char*> pointer_list(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Both ends close on exec, so no other child (of this or another thread) inherits them.
std::expected<std::pair<UniqueFd, UniqueFd>, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::expected<Child, CommandError> spawn_child(std::string_view program,
                                               std::span<const std::string> args,
                                               std::span<const EnvOverride> env,
                                               ProcessGroup group, ChildInput input) {
  auto failed = [&](std::string cause) {
    return std::unexpected(CommandError::spawn_failed(std::string(program), std::move(cause)));
  };
  bool nul_inside = has_nul(program) || std::ranges::any_of(args, has_nul) ||
                    std::ranges::any_of(env, [](const EnvOverride& pair) {
                      return has_nul(pair.first) || has_nul(pair.second);
                    });
  if (nul_inside) return failed("nul byte found in provided data");

  auto out = make_pipe();
  if (!out) return failed(errno_text(out.error()));
  auto err = make_pipe();
  if (!err) return failed(errno_text(err.error()));

  std::vector<std::string> argv_texts;
  argv_texts.reserve(args.size() + 1);
  argv_texts.emplace_back(program);
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv = pointer_list(argv_texts);
  std::vector<std::string> env_texts = child_environment(env);
  std::vector<char*> envp = pointer_list(env_texts);

  std::vector<ChildStream> streams;
  if (input == ChildInput::Nothing) streams.push_back({STDIN_FILENO, -1, O_RDONLY});
  streams.push_back({STDOUT_FILENO, out->second.get()});
  streams.push_back({STDERR_FILENO, err->second.get()});
  auto pid = start_process({.program = program,
                            .argv = argv.data(),
                            .envp = envp.data(),
                            .streams = streams,
                            .own_group = group == ProcessGroup::OwnGroup});
  if (!pid) return failed(errno_text(pid.error()));

  // The write ends now belong to the child alone; the readers see the end of the stream
  // once the child and whatever it started have closed them.
  return Child{*pid, group, std::move(out->first), std::move(err->first)};
}

class ReaderThread {
 public:
  static Result<ReaderThread> start(UniqueFd pipe, Deadline deadline, OutputDecoding decoding) {
    ReaderThread reader;
    std::promise<PipeReadOutcome> promise;
    reader.result_ = promise.get_future();
    try {
      reader.thread_ = std::thread(
          [pipe = std::move(pipe), deadline, decoding, promise = std::move(promise)]() mutable {
            promise.set_value(read_pipe_to_end(std::move(pipe), deadline, decoding));
          });
    } catch (const std::system_error& error) {
      return std::unexpected(Error::from_error_code(error.code()));
    }
    return reader;
  }

  ReaderThread() = default;
  ReaderThread(ReaderThread&&) = default;
  ReaderThread& operator=(ReaderThread&&) = default;
  // A reader that was never joined runs on by itself until its pipe ends (or its deadline).
  ~ReaderThread() {
    if (thread_.joinable()) thread_.detach();
  }

  PipeReadOutcome join() {
    PipeReadOutcome outcome = result_.get();
    thread_.join();
    return outcome;
  }

 private:
  std::future<PipeReadOutcome> result_;
  std::thread thread_;
};

void kill_child(const Child& child) {
  ::kill(child.group == ProcessGroup::OwnGroup ? -child.pid : child.pid, SIGKILL);
}

// Waits for the child and returns its status.
Result<int> wait_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(Error::from_errno(errno));
  }
  return status;
}

// The status when the child has ended, none while it runs.
Result<std::optional<int>> check_exit(pid_t pid) {
  int status = 0;
  while (true) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return std::optional<int>(status);
    if (got == 0) return std::optional<int>();
    if (errno != EINTR) return std::unexpected(Error::from_errno(errno));
  }
}

std::unexpected<Error> timed_out(const Child& child, std::chrono::nanoseconds limit) {
  kill_child(child);
  return std::unexpected(CommandError::timeout(limit).to_error());
}

// Polls for the child's end until the limit; kills the group and reaps the child at the limit.
Result<int> wait_with_limit(const Child& child, Clock::time_point start,
                            std::chrono::nanoseconds limit) {
  auto interval = std::chrono::milliseconds(1);
  while (true) {
    auto ended = check_exit(child.pid);
    if (!ended) return std::unexpected(std::move(ended.error()));
    if (*ended) return **ended;
    auto elapsed = std::max(Clock::now() - start, Clock::duration::zero());
    if (elapsed >= limit) {
      auto error = timed_out(child, limit);
      (void)wait_blocking(child.pid);
      return error;
    }
    std::this_thread::sleep_for(interval);
    interval = std::min(interval * 2, std::chrono::milliseconds(50));
  }
}

// The text of one joined reader, or the error its outcome stands for.
Result<PipeText> reader_text(PipeReadOutcome outcome, const Child& child,
                             std::string_view pipe_name,
                             std::optional<std::chrono::nanoseconds> limit) {
  if (auto* text = std::get_if<PipeText>(&outcome)) return std::move(*text);
  if (auto* failed = std::get_if<PipeFailed>(&outcome)) return std::unexpected(failed->error);
  if (std::holds_alternative<PipeDeadlinePassed>(outcome)) {
    // The child has ended but something it started still holds the pipe.
    return timed_out(child, *limit);
  }
  return std::unexpected(CommandError::reader_panicked(pipe_name).to_error());
}

}  // namespace

Result<CommandOutput> run_command(std::string_view program, std::span<const std::string> args,
                                  std::span<const EnvOverride> env,
                                  std::optional<std::chrono::nanoseconds> limit,
                                  ChildInput input, OutputDecoding decoding,
                                  void (*while_child_runs)()) {
  const Clock::time_point start = Clock::now();
  // Only a run with a limit gets a group of its own: the group exists to be ended at the
  // limit, and a tool outside the terminal's foreground group cannot prompt on it.
  const ProcessGroup group = limit ? ProcessGroup::OwnGroup : ProcessGroup::Inherit;
  // A wrapped tool handles the interrupts itself and vesk reports what it printed; a probe
  // of vesk's own is not worth waiting for, and vesk ends with it.
  InterruptRelay relay(limit ? RelayedRun::Probe : RelayedRun::Tool);
  // Once a run was interrupted, no further program is started: the user asked to stop.
  if (std::optional<int> signal = tool_run_interrupt()) {
    return fail(fmt::format("{} not started: interrupted by {}", program, signal_name(*signal)));
  }

  const LaunchedCommand launched = launched_command(program, args);
  auto spawned = spawn_child(launched.program, launched.args, env, group, input);
  if (!spawned) return std::unexpected(spawned.error().to_error());
  Child& child = *spawned;
  relay.relay_to(child.pid, group == ProcessGroup::OwnGroup);
  if (!child.stdout_pipe) return std::unexpected(CommandError::pipe_capture_failed("stdout").to_error());
  if (!child.stderr_pipe) return std::unexpected(CommandError::pipe_capture_failed("stderr").to_error());

  Deadline deadline;
  if (limit) deadline = start + std::chrono::duration_cast<Clock::duration>(*limit);

  // A probe has its own limit; a tool's pipes are read until it has ended and, a while after,
  // whatever it started has closed them.
  UniqueFd tool_end = limit ? UniqueFd() : process_end_fd(child.pid);
  if (while_child_runs != nullptr) while_child_runs();
  // Both streams read here while the child runs: no reader thread to start and join.
  auto [out_outcome, err_outcome] =
      read_pipes_to_end(std::move(child.stdout_pipe), std::move(child.stderr_pipe), deadline, decoding,
                        ProgramEnd{tool_end.get(), kHeldPipeGrace});
  auto status = limit ? wait_with_limit(child, start, *limit) : wait_blocking(child.pid);
  if (!status) return std::unexpected(std::move(status.error()));
  relay.program_ended(*status);

  auto stdout_text = reader_text(std::move(out_outcome), child, "stdout", limit);
  if (!stdout_text) return std::unexpected(std::move(stdout_text.error()));
  auto stderr_text = reader_text(std::move(err_outcome), child, "stderr", limit);
  if (!stderr_text) return std::unexpected(std::move(stderr_text.error()));

  if (stdout_text->held_open_after_exit || stderr_text->held_open_after_exit) {
    std::fputs(fmt::format("vesk: {} ended, and a process it started still holds its output open; "
                           "vesk stopped reading {} s after {}'s end\n",
                           display_name(program), kHeldPipeGrace.count() / 1000, display_name(program))
                   .c_str(),
               stderr);
    std::fflush(stderr);
  }
  CommandOutput output;
  output.stdout_text = std::move(stdout_text->text);
  output.stderr_text = std::move(stderr_text->text);
  output.stdout_dropped = stdout_text->dropped_bytes;
  output.stderr_dropped = stderr_text->dropped_bytes;
  output.stdout_dropped_lines = stdout_text->dropped_lines;
  output.stdout_cut_line = stdout_text->cut_line;
  if (WIFEXITED(*status)) output.exit_code = WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) output.signal = WTERMSIG(*status);
  output.duration = Clock::now() - start;
  if (std::string notice = dropped_output_notice(output); !notice.empty()) {
    std::fputs(notice.c_str(), stderr);
    std::fflush(stderr);
  }
  return output;
}

namespace {

// Hands the pipe's bytes to the sink until the end of the stream or the sink's failure.
Result<void> stream_pipe(int fd, const OutputSink& sink) {
  std::unique_ptr<char[]> chunk(new char[kStreamChunk]);
  while (true) {
    ssize_t got = ::read(fd, chunk.get(), kStreamChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::from_errno(errno));
    }
    if (got == 0) return {};
    if (auto taken = sink(std::string_view(chunk.get(), static_cast<std::size_t>(got))); !taken) {
      return taken;
    }
  }
}

}  // namespace

Result<CommandOutput> run_command_streaming(std::string_view program,
                                            std::span<const std::string> args,
                                            const OutputSink& sink,
                                            void (*while_child_runs)()) {
  const Clock::time_point start = Clock::now();
  InterruptRelay relay(RelayedRun::Tool);
  if (std::optional<int> signal = tool_run_interrupt()) {
    return fail(fmt::format("{} not started: interrupted by {}", program, signal_name(*signal)));
  }
  auto spawned = spawn_child(program, args, {}, ProcessGroup::Inherit, ChildInput::Inherited);
  if (!spawned) return std::unexpected(spawned.error().to_error());
  Child& child = *spawned;
  relay.relay_to(child.pid, false);
  if (!child.stdout_pipe) return std::unexpected(CommandError::pipe_capture_failed("stdout").to_error());
  if (!child.stderr_pipe) return std::unexpected(CommandError::pipe_capture_failed("stderr").to_error());

  auto err_reader = ReaderThread::start(std::move(child.stderr_pipe), std::nullopt, OutputDecoding::LossyUtf8);
  if (!err_reader) {
    kill_child(child);
    (void)wait_blocking(child.pid);
    return std::unexpected(std::move(err_reader.error()));
  }
  if (while_child_runs != nullptr) while_child_runs();
  Result<void> streamed = stream_pipe(child.stdout_pipe.get(), sink);
  child.stdout_pipe.reset();  // a tool still writing now ends as a writer to a closed pipe does
  auto status = wait_blocking(child.pid);
  if (status) relay.program_ended(*status);
  auto stderr_text = reader_text(err_reader->join(), child, "stderr", std::nullopt);
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  if (!status) return std::unexpected(std::move(status.error()));
  if (!stderr_text) return std::unexpected(std::move(stderr_text.error()));

  CommandOutput output;
  output.stderr_text = std::move(stderr_text->text);
  output.stderr_dropped = stderr_text->dropped_bytes;
  if (WIFEXITED(*status)) output.exit_code = WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) output.signal = WTERMSIG(*status);
  output.duration = Clock::now() - start;
  return output;
}

std::string dropped_output_notice(const CommandOutput& output) {
  auto part = [](std::size_t dropped, std::string_view stream) {
    return dropped == 0 ? std::string()
                        : fmt::format("{} bytes of {} ", dropped, stream);
  };
  std::string parts = part(output.stdout_dropped, "standard output");
  if (output.stdout_dropped != 0 && output.stderr_dropped != 0) parts += "and ";
  parts += part(output.stderr_dropped, "standard error");
  if (parts.empty()) return {};
  return fmt::format(
      "vesk: the tool ran to its end; {}were read and not kept (past the {} MiB capture "
      "limit, out of the middle)\n",
      parts, PIPE_OUTPUT_LIMIT >> 20);
}

}  // namespace vesk
