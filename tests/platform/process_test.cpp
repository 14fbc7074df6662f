/*
 * Runs real shell commands and checks what comes back. run_process takes a command to its end and
 * returns its status, both streams and how the wait ended, while a Child stays open and is spoken
 * to line by line. The process table tests look such children up by pid, kill them through the
 * table and learn the result from the Child's wait.
 */
#include "platform/process.h"

#include <fcntl.h>

#include <csignal>

#include "platform/process_table.h"
#include "support/basics.h"

namespace tesmar {
namespace {

constexpr Seconds LONG{30};

Command shell(std::string script) {
  return {"/bin/sh", {"-c", std::move(script)}};
}

TEST(Process, CollectsBothStreamsAndTheStatus) {
  // 300000 bytes are more than a Linux pipe holds by default, so the child would hang on its
  // errors before it wrote "out" unless both streams are drained while it runs.
  const Outcome outcome =
      run_process(shell("head -c 300000 /dev/zero >&2; echo out; exit 3"), LONG);
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.output, "out\n");
  EXPECT_EQ(outcome.errors.size(), 300000);
  EXPECT_THROW(run_process({"/no/such/program"}, LONG), std::system_error);
}

TEST(Process, AChildThatOutstaysItsTimeIsKilled) {
  // exec puts sleep in the shell's place, so the process that is killed is the one that sleeps.
  EXPECT_EQ(run_process(shell("exec sleep 60"), Seconds(0.05)).wait, Wait::timed_out);
  EXPECT_EQ(run_process(shell("exec sleep 60"), LONG, [] { return true; }).wait, Wait::cancelled);
}

TEST(Process, AChildInheritsNoDescriptor) {
  // F_DUPFD picks a free number from 50 up and leaves close-on-exec unset, so a plain exec would
  // pass this descriptor on.
  const Descriptor inheritable(fcntl(0, F_DUPFD, 50));
  // The 3 is what ls itself opens to read the folder.
  EXPECT_EQ(run_process(shell("ls /proc/self/fd"), LONG).output, "0\n1\n2\n3\n");
}

TEST(Process, TalksLineByLineUntilTheChildEnds) {
  Child child(shell("read line; echo got $line"));
  EXPECT_EQ(child.read_line(Seconds(0.01)).wait, Wait::timed_out);
  ASSERT_TRUE(child.write("one\n", LONG));
  EXPECT_EQ(child.read_line(LONG).text, "got one");
  EXPECT_FALSE(child.read_line(LONG).text);
  EXPECT_TRUE(test::eventually([&] { return !find_process(child.pid()); })) << "a zombie is gone";
  EXPECT_EQ(child.wait(LONG), 0);
  EXPECT_FALSE(child.write("two\n", LONG));

  Child unterminated(shell("printf 'first\\nlast'"));
  EXPECT_EQ(unterminated.read_line(LONG).text, "first");
  EXPECT_EQ(unterminated.read_line(LONG).text, "last") << "the output's end also ends a line";
  EXPECT_FALSE(unterminated.read_line(LONG).text);
}

// A signed script bounds its time-outs only from below; none may end a wait early or never.
TEST(Process, AnyTimeOutWaitsOnlyUntilItIsNoLongerNeeded) {
  // Each limit overflows a 64-bit count of nanoseconds, which ends near 9.2e9 seconds.
  for (const Seconds limit : {Seconds(1e18), Seconds(9.2e18), Seconds::max()}) {
    Child child(shell("read line; echo got $line"));
    ASSERT_TRUE(child.write("one\n", limit));
    EXPECT_EQ(child.read_line(limit).text, "got one");
    EXPECT_EQ(child.wait(limit), 0);
    EXPECT_EQ(run_process(shell("exec sleep 60"), limit, [] { return true; }).wait,
              Wait::cancelled);
  }
}

TEST(ProcessTable, FindsTheScriptThatAnInterpreterRuns) {
  const auto script = [](const char* program, std::vector<std::string> arguments) {
    return ProcessInfo{
        .executable = program, .folder = "/no/app", .arguments = std::move(arguments)}
        .python_script();
  };
  // -X takes utf8 as its value and -u takes none, so ./server.py is the script.
  EXPECT_EQ(script("/bin/python3.13", {"python", "-X", "utf8", "-u", "./server.py"}),
            "/no/app/server.py");
  EXPECT_EQ(script("/bin/python3", {"python", "lint.py", "server.py"}), "/no/app/lint.py");
  EXPECT_FALSE(script("/bin/python3", {"python", "-m", "pdb", "server.py"}));
  EXPECT_FALSE(script("/bin/vim", {"vim", "server.py"}));
}

// Those below 1 stand for whole groups, so only our own pid is tried here.
TEST(ProcessTable, NeverKillsItsOwnProcess) {
  EXPECT_THROW(kill_process(own_pid()), std::system_error);
  const std::optional<ProcessInfo> self = find_process(own_pid());
  ASSERT_TRUE(self);
  kill_survivors({*self});
  EXPECT_THAT(descendants_of(0), IsEmpty());

  Child child(shell("read line"));
  const std::optional<ProcessInfo> listed = find_process(child.pid());
  ASSERT_TRUE(listed);
  kill_survivors({*listed});
  EXPECT_EQ(child.wait(LONG), -SIGKILL);
}

}  // namespace
}  // namespace tesmar
