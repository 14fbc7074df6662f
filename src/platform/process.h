// Child processes: an argument vector and an absolute program path, never a shell. A child
// inherits no descriptor and no blocked signal, and is always reaped.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/time.h"
#include "platform/wait.h"

namespace tesmar {

struct Command {
  fs::path program;
  std::vector<std::string> arguments;
  fs::path folder;  // the working folder; ours when empty
};

// The absolute path of an executable on PATH.
std::optional<fs::path> find_program(std::string_view name);

struct Outcome {
  Wait wait = Wait::ready;  // anything else: the child was killed
  int status = 0;           // its exit code, or minus the signal that ended it
  std::string output;
  std::string errors;  // the last MiB

  bool succeeded() const { return wait == Wait::ready && status == 0; }
};

// Runs a program to its end, without input. Throws std::system_error when it cannot start.
Outcome run_process(const Command& command, Seconds timeout, const Cancelled& cancelled = {});

// Starts a program in a session of its own and does not wait for it.
void start_detached(const Command& command);

// A running program that we talk to over its standard input and output. Destruction kills it.
// One thread at a time may write and one may read; the rest is safe from any thread.
class Child {
 public:
  // Its standard error is discarded unless it is kept for collect().
  explicit Child(const Command& command, bool keep_errors = false);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  int pid() const { return pid_; }

  // False when the child has closed its input or does not take the bytes in time.
  bool write(std::string_view bytes, Seconds timeout);
  void close_input() { input_ = Descriptor(); }

  struct Line {
    Wait wait = Wait::ready;
    std::optional<std::string> text;  // without its break; nothing once all output is read
  };
  Line read_line(Seconds timeout, const Cancelled& cancelled = {});
  // Reads all output until the child ends, or kills it.
  Outcome collect(Seconds timeout, const Cancelled& cancelled = {});

  // The status as in Outcome, once it has ended.
  std::optional<int> status();
  std::optional<int> wait(Seconds timeout, const Cancelled& cancelled = {});
  void send_signal(int signal);
  // Returns once it has ended, with its status.
  int kill();

 private:
  Descriptor input_;
  Descriptor output_;
  Descriptor errors_;
  std::string unread_;
  int pid_ = 0;
  std::mutex mutex_;  // guards status_, so that a pid that was reaped is never signalled
  std::optional<int> status_;
};

}  // namespace tesmar
