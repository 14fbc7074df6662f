#include "fetch/takeover.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/process.h"
#include "platform/process_table.h"
#include "support/basics.h"
#include "support/scripted_host.h"

namespace tesmar::fetch {
namespace {

constexpr Seconds LONG{30};
constexpr uid_t NOBODY = 65534;

struct Takeover : testing::Test {
  void clean_up(const std::string& record) {
    write_atomically(paths.instance_file(), record);
    cleanup_previous(paths, log, Clock());
  }
  void clean_up(int pid) { clean_up(fmt::format(R"({{"pid": {}}})", pid)); }

  // Returns once the program answers, so that its command line is final.
  static std::unique_ptr<Child> run(const Command& command) {
    auto child = std::make_unique<Child>(command);
    child->write("{\"cmd\": \"__ping\"}\n", LONG);
    EXPECT_TRUE(child->read_line(LONG).text);
    return child;
  }
  std::unique_ptr<Child> run_python(const std::string& script) {
    root.write(script, "print(input(), flush=True); input()");
    return run({"/usr/bin/python3", {"-IS", script}, root.path()});
  }

  test::TempDir root;
  Paths paths{root / "kavri"};
  AppLog log{paths.logs_dir(), Clock()};
  test::ScriptedHost host{paths.root};
};

TEST_F(Takeover, OnlyThisFoldersLauncherIsKilled) {
  for (const char* script : {"kavri-2/deskrun.py", "kavri/server.py"}) {
    const auto stranger = run_python(script);
    write_atomically(paths.instance_file(), fmt::format(R"({{"pid": {}}})", stranger->pid()));
    EXPECT_TRUE(cleanup_previous(paths, log, Clock())) << script;  // as far as it can be told
    EXPECT_FALSE(stranger->wait(Seconds(0.05))) << script;
    EXPECT_FALSE(path_exists(paths.instance_file()));
  }
  write_atomically(paths.instance_file(), fmt::format(R"({{"pid": {}}})", own_pid()));
  EXPECT_FALSE(cleanup_previous(paths, log, Clock()));  // this instance is no earlier one
  EXPECT_THAT(read_file(paths.logs_dir() / "cleanup-debug.log"),
              HasSubstr(fmt::format("pid={} 存活但身份不符", own_pid())));

  const auto earlier = run_python("kavri/deskrun.py");
  write_atomically(paths.instance_file(), fmt::format(R"({{"pid": {}}})", earlier->pid()));
  EXPECT_FALSE(cleanup_previous(paths, log, Clock()));  // nothing of it is at work any more
  EXPECT_EQ(earlier->status(), -SIGKILL);
  EXPECT_EQ(log.entries().at(0)["msg"], "旧实例已接管退出");
}

TEST_F(Takeover, ARecordWithoutAUsablePidIsNoRecord) {
  for (const char* record : {"", "[7]", R"({"pid": 0})", R"({"pid": -1})", R"({"pid": true})",
                             R"({"pid": "x"})", R"({"pid": [1]})", R"({"pid": 4294967297})"}) {
    clean_up(record);
    EXPECT_TRUE(path_exists(paths.instance_file())) << record;
  }
  EXPECT_THAT(read_file(paths.logs_dir() / "cleanup-debug.log"), Not(HasSubstr("found inst")));
}

TEST_F(Takeover, OrphanedHostsOfThisFolderAreKilled) {
  const test::ScriptedHost sibling_host(root / "kavri-2");
  const auto sibling = run({"/usr/bin/python3", {"./KavriHost.exe"}, root / "kavri-2"});
  const auto script = run({"/usr/bin/python3", {"KavriHost.exe"}, paths.root});
  remove_file(paths.host_exe());
  fs::copy_file("/bin/cat", paths.host_exe());
  const auto program = run({paths.host_exe()});

  clean_up("");
  EXPECT_EQ(script->wait(LONG), -SIGKILL);
  EXPECT_EQ(program->wait(LONG), -SIGKILL);
  EXPECT_FALSE(sibling->status());
  EXPECT_EQ(log.entries().size(), 2);
}

// Whether a thread of this process may become `nobody`, which root of a user namespace that
// maps no other user may not. The thread ends with its credentials.
bool can_become_nobody() {
  bool can = false;
  std::thread([&] { can = syscall(SYS_setresuid, NOBODY, NOBODY, 0) == 0; }).join();
  return can;
}

// An earlier instance that outlives the kill may still be at work on its files.
TEST_F(Takeover, AHostThatCannotBeKilledIsNamedAndAnInstanceThatLivesOnIsTold) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a host that the clean-up may not kill";
  if (!can_become_nobody())
    GTEST_SKIP() << "root here cannot become another user, as in a user namespace that maps none";
  const auto survivor = run({"/usr/bin/python3", {paths.host_exe()}, paths.root});
  const auto earlier = run_python("kavri/deskrun.py");
  for (const fs::path& folder : {root.path(), paths.root, paths.logs_dir()}) {
    make_folders(folder);
    fs::permissions(folder, fs::perms::all);
  }
  const std::string record = fmt::format(R"({{"pid": {}}})", earlier->pid());
  fs::permissions(root.write("kavri/instance.json", record), fs::perms::all);
  // Only this thread becomes another user, so the processes of root are out of its reach.
  bool lives = false;
  std::thread([&] {
    ASSERT_EQ(syscall(SYS_setresuid, NOBODY, NOBODY, 0), 0);
    lives = cleanup_previous(paths, log, Clock());
  }).join();
  EXPECT_TRUE(lives);
  EXPECT_FALSE(survivor->status());
  EXPECT_FALSE(earlier->status());
  EXPECT_EQ(log.entries().at(0)["msg"], fmt::format("清理孤儿宿主进程 PID={}", survivor->pid()));
}

}  // namespace
}  // namespace tesmar::fetch
