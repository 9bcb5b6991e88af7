#include "git_objects/blob_batch.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/process_start.hpp"
#include "runner/unique_fd.hpp"
#include "util/utf8.hpp"

extern char** environ;

namespace vesk {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// `git <global flags> cat-file --batch` reading `input` and writing `output`; standard error
// is dropped (a name git lacks is answered on standard output). -1 when it could not start.
pid_t spawn_cat_file(std::span<const std::string> global_flags, int input, int output) {
  std::vector<std::string> texts{"git"};
  texts.insert(texts.end(), global_flags.begin(), global_flags.end());
  texts.insert(texts.end(), {"cat-file", "--batch"});
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const std::array<ChildStream, 3> streams{
      {{STDIN_FILENO, input}, {STDOUT_FILENO, output}, {STDERR_FILENO, -1, O_WRONLY}}};
  auto pid = start_process({.program = "git", .argv = argv.data(), .envp = environ, .streams = streams});
  return pid ? *pid : -1;
}

void write_names(UniqueFd pipe, std::string requests) {
  std::string_view rest = requests;
  while (!rest.empty()) {
    ssize_t n = ::write(pipe.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // git has gone: what it answered is read, the rest is none
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Where the answer starting at `at` ends, none while it has not all come yet.
std::optional<std::size_t> answer_end(std::string_view answers, std::size_t at) {
  std::size_t line_end = answers.find('\n', at);
  if (line_end == std::string_view::npos) return std::nullopt;
  std::string_view header = answers.substr(at, line_end - at);
  std::size_t size_at = header.rfind(' ');
  if (size_at == std::string_view::npos) return line_end + 1;
  std::size_t size = 0;
  std::string_view digits = header.substr(size_at + 1);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (error != std::errc() || end != digits.data() + digits.size()) return line_end + 1;  // no object
  if (size >= answers.size() - line_end - 1) return std::nullopt;
  return line_end + 1 + size + 1;
}

// What git writes until `count` answers are whole, up to the limit (then the batch stops
// early): the rest of the run need not wait for git to end.
std::string read_answers(int pipe, std::size_t count) {
  std::string answers;
  std::size_t complete = 0;
  std::size_t parsed_to = 0;
  char buffer[65536];
  while (complete < count && answers.size() <= BLOB_BATCH_LIMIT) {
    ssize_t n = ::read(pipe, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answers.append(buffer, static_cast<std::size_t>(n));
    while (complete < count) {
      auto end = answer_end(answers, parsed_to);
      if (!end) break;
      parsed_to = *end;
      ++complete;
    }
  }
  return answers;
}

// One answer: "<oid> blob <size>\n<bytes>\n", or "<name> missing\n" (or "ambiguous", or an
// object of another type). Returns the blob when there is one; moves `at` past the answer,
// or to the end when the answers stop short.
std::optional<std::string> next_answer(std::string_view answers, std::size_t& at) {
  std::size_t line_end = answers.find('\n', at);
  if (line_end == std::string_view::npos) {
    at = answers.size();
    return std::nullopt;
  }
  std::string_view header = answers.substr(at, line_end - at);
  at = line_end + 1;
  std::size_t size_at = header.rfind(' ');
  if (size_at == std::string_view::npos) return std::nullopt;
  std::size_t size = 0;
  std::string_view digits = header.substr(size_at + 1);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;  // no object
  std::string_view kind = header.substr(0, size_at);
  bool blob = kind.ends_with(" blob");
  if (size >= answers.size() - at) {
    at = answers.size();
    return std::nullopt;
  }
  std::string_view bytes = answers.substr(at, size);
  at += size + 1;
  if (!blob) return std::nullopt;
  return to_lossy_utf8(bytes);
}

}  // namespace

BlobBatch::BlobBatch(std::span<const std::string> global_flags) {
  auto input = make_pipe();
  auto output = make_pipe();
  if (!input || !output) return;
  pid_ = spawn_cat_file(global_flags, input->read.get(), output->write.get());
  if (pid_ < 0) return;
  input_ = std::move(input->write);
  output_ = std::move(output->read);
}

BlobBatch::~BlobBatch() { finish(); }

void BlobBatch::finish() {
  input_.reset();
  output_.reset();  // past the limit, git stops on the closed pipe
  if (pid_ < 0) return;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::vector<std::optional<std::string>> BlobBatch::read(std::span<const std::string> names) {
  std::vector<std::optional<std::string>> blobs(names.size());
  if (pid_ < 0 || !input_) return blobs;
  // A name on one line each; one holding a line end stays out.
  std::string requests;
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].find_first_of(std::string_view("\n\0", 2)) != std::string::npos) continue;
    requests += names[i];
    requests += '\n';
    asked.push_back(i);
  }
  std::string answers;
  {
    std::jthread writer(write_names, std::move(input_), std::move(requests));
    answers = read_answers(output_.get(), asked.size());
  }
  std::vector<std::optional<std::string>> answered = parse_batch_answers(answers, asked.size());
  for (std::size_t k = 0; k < asked.size(); ++k) blobs[asked[k]] = std::move(answered[k]);
  return blobs;
}

std::vector<std::optional<std::string>> parse_batch_answers(std::string_view answers, std::size_t count) {
  std::vector<std::optional<std::string>> blobs(count);
  std::size_t at = 0;
  for (std::size_t k = 0; k < count && at < answers.size(); ++k) blobs[k] = next_answer(answers, at);
  return blobs;
}

}  // namespace vesk
