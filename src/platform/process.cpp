/*
 * Starts programs with posix_spawn, talks to them over pipes and reaps them. A Child hands the far
 * ends of its pipes to spawn() and keeps the near ones: write() and read_line() use them for a
 * dialogue, while collect() reads to the end, waits for the exit and kills a child that is late.
 * run_process() is a Child whose input is closed and whose output is then collected. status(),
 * wait() and kill() share status_, which is set once, under the mutex, when the pid is reaped.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>

#include "base/error.h"
#include "base/text.h"
#include "platform/signals.h"

namespace tesmar {
namespace {

constexpr size_t MAX_ERROR_TEXT = 1 << 20;
constexpr Seconds EXIT_POLL{0.002};

struct Pipe {
  Descriptor reading;
  Descriptor writing;
};

Pipe make_pipe() {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) throw_os_error("pipe");
  return {Descriptor(ends[0]), Descriptor(ends[1])};
}

// `streams` become the child's standard input, output and error; -1 stands for /dev/null.
int spawn(const Command& command, const std::array<int, 3>& streams, short extra_flags = 0) {
  std::vector<std::string> words = command.arguments;
  // Made absolute here because the child changes its folder before the exec, where a relative path
  // would mean another file.
  words.insert(words.begin(), fs::absolute(command.program));
  std::vector<char*> argv;
  for (std::string& word : words) {
    // A C string ends at its first NUL, so the child would get a shortened argument.
    if (word.find('\0') != std::string::npos) throw_os_error("argument holds NUL", EINVAL);
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int target = 0; target < 3; ++target) {
    if (streams[target] < 0) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_RDWR, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, streams[target], target);
    }
  }
  // The actions run in the order they were added: this one must follow the dup2 steps, whose
  // sources it closes.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!command.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  // A signal that this process ignores would otherwise stay ignored in the child after the exec.
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags);

  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw_os_error(words[0], error);
  return pid;
}

// An exit code of 3 gives 3, an end by SIGTERM gives -15. Nothing is returned only under WNOHANG,
// while the child still runs; with options 0 the call blocks until there is a status.
std::optional<int> reap(int pid, int options) {
  int raw = 0;
  const pid_t ended = TEMP_FAILURE_RETRY(waitpid(pid, &raw, options));
  if (ended == 0) return std::nullopt;
  if (ended < 0) return -SIGKILL;  // reaped behind our back: it has ended, but not how is known
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

// Appends what a ready pipe holds; false at its end.
bool read_available(int descriptor, std::string& text) {
  std::array<char, 65536> piece;
  const ssize_t count = TEMP_FAILURE_RETRY(read(descriptor, piece.data(), piece.size()));
  if (count > 0) text.append(piece.data(), count);
  return count > 0;
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name) {
  const char* search_path = std::getenv("PATH");
  for (const std::string& folder : split(search_path ? search_path : "/usr/bin:/bin", ":")) {
    const fs::path program = fs::path(folder) / name;
    // With a bare name, relative and empty entries of PATH are passed over, so the result does not
    // depend on the working folder.
    if (program.is_absolute() && is_file(program) && access(program.c_str(), X_OK) == 0) {
      return program;
    }
  }
  return std::nullopt;
}

Outcome run_process(const Command& command, Seconds timeout, const Cancelled& cancelled) {
  Child child(command, true);
  // A child that reads its input then sees the end at once instead of waiting for bytes until the
  // timeout.
  child.close_input();
  return child.collect(timeout, cancelled);
}

void start_detached(const Command& command) {
  const int pid = spawn(command, {-1, -1, -1}, POSIX_SPAWN_SETSID);
  std::thread([pid] { reap(pid, 0); }).detach();
}

Child::Child(const Command& command, bool keep_errors) {
  ignore_broken_pipes();
  Pipe input = make_pipe();
  Pipe output = make_pipe();
  Pipe errors = keep_errors ? make_pipe() : Pipe();
  pid_ = spawn(command, {input.reading.get(), output.writing.get(), errors.writing.get()});
  input_ = std::move(input.writing);
  output_ = std::move(output.reading);
  errors_ = std::move(errors.reading);
  // Lets write() give up at its timeout instead of blocking on a full pipe. Our copies of the
  // child's ends close when the constructor returns; while one stayed open, the output would have
  // no end.
  fcntl(input_.get(), F_SETFL, O_NONBLOCK);
}

Child::~Child() {
  kill();
}

bool Child::write(std::string_view bytes, Seconds timeout) {
  for (const Stopwatch watch; !bytes.empty();) {
    const ssize_t count = ::write(input_.get(), bytes.data(), bytes.size());
    if (count >= 0) {
      bytes.remove_prefix(count);
    } else if (errno != EAGAIN ||
               wait_for(input_.get(), POLLOUT, timeout - watch.elapsed()) != Wait::ready) {
      return false;
    }
  }
  return true;
}

Child::Line Child::read_line(Seconds timeout, const Cancelled& cancelled) {
  size_t end = unread_.find('\n');
  for (const Stopwatch watch; end == std::string::npos;) {
    if (watch.elapsed() > timeout) return {.wait = Wait::timed_out};
    const Wait wait = wait_for(output_.get(), POLLIN, timeout - watch.elapsed(), cancelled);
    if (wait != Wait::ready) return {.wait = wait};
    // Only the new bytes are searched for a break. On a timeout the part read so far stays in
    // unread_ for the next call.
    const size_t searched = unread_.size();
    if (!read_available(output_.get(), unread_)) {
      // A last line without its break is still a line.
      if (unread_.empty()) return {};
      return {.text = std::exchange(unread_, {})};
    }
    end = unread_.find('\n', searched);
  }
  Line line{.text = unread_.substr(0, end)};
  unread_.erase(0, end + 1);
  return line;
}

Outcome Child::collect(Seconds timeout, const Cancelled& cancelled) {
  const Stopwatch watch;
  Outcome outcome{.output = std::exchange(unread_, {})};
  // Both pipes are polled together, since a child blocked on one that is full would not get on
  // with the other. poll() skips a negative descriptor, which is how a finished or discarded pipe
  // drops out.
  std::array<pollfd, 2> pipes{{{output_.get(), POLLIN}, {errors_.get(), POLLIN}}};
  const std::array<std::string*, 2> texts{&outcome.output, &outcome.errors};
  while (outcome.wait == Wait::ready && (pipes[0].fd >= 0 || pipes[1].fd >= 0)) {
    const Seconds left = timeout - watch.elapsed();
    outcome.wait = left.count() > 0 ? wait_for(pipes, left, cancelled) : Wait::timed_out;
    for (size_t i = 0; i < pipes.size() && outcome.wait == Wait::ready; ++i) {
      if (pipes[i].revents && !read_available(pipes[i].fd, *texts[i])) pipes[i].fd = -1;
    }
    if (outcome.errors.size() > MAX_ERROR_TEXT) {
      outcome.errors.erase(0, outcome.errors.size() - MAX_ERROR_TEXT);
    }
  }
  // A child can close its pipes before it ends, so it gets the rest of the time to exit by itself.
  if (outcome.wait == Wait::ready && !wait(timeout - watch.elapsed(), cancelled)) {
    outcome.wait = should_give_up(cancelled) ? Wait::cancelled : Wait::timed_out;
  }
  outcome.status = kill();
  return outcome;
}

std::optional<int> Child::status() {
  const std::lock_guard lock(mutex_);
  if (!status_) status_ = reap(pid_, WNOHANG);
  return status_;
}

std::optional<int> Child::wait(Seconds timeout, const Cancelled& cancelled) {
  // waitpid() takes no timeout, hence the polling. The mutex is free during the sleep, so another
  // thread can signal the child meanwhile.
  for (const Stopwatch watch; !status() && watch.elapsed() < timeout;) {
    if (should_give_up(cancelled)) break;
    std::this_thread::sleep_for(EXIT_POLL);
  }
  return status();
}

void Child::send_signal(int signal) {
  const std::lock_guard lock(mutex_);
  // A child that has ended but is not reaped keeps its pid, so the number cannot have passed to
  // another process.
  if (!status_) ::kill(pid_, signal);
}

int Child::kill() {
  send_signal(SIGKILL);
  // send_signal() has released the mutex, which is not recursive, so another thread may have
  // reaped the child in between.
  const std::lock_guard lock(mutex_);
  if (!status_) status_ = reap(pid_, 0);
  return *status_;
}

}  // namespace tesmar
