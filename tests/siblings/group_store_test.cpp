/*
 * Checks how the local group, its log and the cloud identity are kept in JSON files. Most tests
 * change one store and read the result through another opened on the same folder, which proves
 * that the change reached the disk. A store reads its file again before a change, so repairs and
 * damage by hand are noticed while it runs. A damaged file is left as it is, and what would
 * overwrite it is refused.
 */
#include "siblings/group_store.h"

#include "base/error.h"
#include "platform/tasks.h"
#include "siblings/cloud_group_store.h"
#include "support/basics.h"

namespace tesmar::siblings {
namespace {

struct Groups : testing::Test {
  // A second store on the same files, as after a restart.
  GroupStore reopened() const { return {data.path(), time.clock()}; }

  test::TempDir data;
  test::FakeClock time;
  // Built from the folder and the clock, so it has to be declared after both.
  GroupStore groups = reopened();
};

TEST_F(Groups, KeepsOneMembershipForEachLeaderAcrossRestarts) {
  groups.membership_add({"10.0.0.1", "editor", "a", "甲"});
  groups.membership_add({"10.0.0.2", "editor", "b", "乙"});
  // The same leader again replaces the first membership and keeps its place at the front.
  groups.membership_add({"10.0.0.1", "viewer", "c", "丙"});
  EXPECT_TRUE(groups.membership_set_role("10.0.0.2", "viewer"));
  // leader is not a role to be held under another leader: changing to it gives false, and adding
  // it throws.
  EXPECT_FALSE(groups.membership_set_role("10.0.0.2", "leader"));
  EXPECT_FALSE(groups.membership_set_role("10.0.0.3", "viewer"));
  EXPECT_THROW(groups.membership_add({"10.0.0.3", "leader", "d", "丁"}), std::exception);
  EXPECT_THAT(reopened().memberships_get(),
              ElementsAre(Membership{"10.0.0.1", "viewer", "c", "丙"},
                          Membership{"10.0.0.2", "viewer", "b", "乙"}));

  groups.members_add("mine", "10.0.0.9", "editor");
  // Only the memberships go; the hub's own members stay.
  groups.local_clear();
  EXPECT_THAT(reopened().memberships_get(), IsEmpty());
  EXPECT_EQ(reopened().members_list().size(), 1);
}

TEST_F(Groups, AMemberIsOnlineForNinetySecondsAfterItWasHeardOf) {
  const Member first = groups.members_add("old", "10.0.0.5", "editor");
  // The address is the same, so this member takes the first one's place and the first id is no
  // longer known.
  const Member second = groups.members_add("new", "10.0.0.5", "viewer");
  EXPECT_FALSE(groups.members_touch(first.id, "editor"));

  // 90 seconds still count as online, and the one second more below does not.
  time.advance(90);
  ASSERT_EQ(reopened().members_list().size(), 1);
  EXPECT_EQ(reopened().members_list()[0].json(), second.json());
  time.advance(1);
  EXPECT_FALSE(groups.members_list()[0].online);
  // The touch puts the member online again, but admin is ignored: the result equals second, which
  // is a viewer.
  EXPECT_TRUE(groups.members_touch(second.id, "admin"));
  EXPECT_EQ(groups.members_list()[0].json(), second.json());
  // With the clock set back an hour, the member was heard of in the future, which does not count
  // as online.
  time.advance(-3600);
  EXPECT_FALSE(groups.members_list()[0].online);
}

TEST_F(Groups, TheLogIsBoundedAndNewestFirst) {
  // The log starts full, so one more entry has to push an old one out.
  data.write("group-log.json", dump_json(JsonArray(GroupStore::LOG_SIZE, JsonObject())));
  // Text is cut to 1000 characters; the boolean stays as it is.
  reopened().log_append("push_in", {{"peer", std::string(5000, 'x')}, {"new", true}});
  EXPECT_EQ(reopened().log_list(9999).size(), GroupStore::LOG_SIZE);
  EXPECT_THAT(reopened().log_list(1), ElementsAre(JsonObject{{"ts", "2025-03-10 12:00:00"},
                                                             {"kind", "push_in"},
                                                             {"peer", std::string(1000, 'x')},
                                                             {"new", true}}));
}

TEST_F(Groups, AChangeThatCannotBeWrittenDoesNotHappen) {
  // A folder where the file belongs makes the write fail, and the list in memory must not run
  // ahead of the disk.
  make_folders(data / "group.json");
  EXPECT_THROW(groups.members_add("a", "10.0.0.5", "editor"), std::system_error);
  EXPECT_THAT(groups.members_list(), IsEmpty());
}

TEST_F(Groups, ConcurrentChangesAreAllKept) {
  Tasks threads;
  for (int i = 0; i < 8; ++i) {
    // Eight tasks change the same two files. If reading and writing back were not one step, a
    // later write would undo an earlier one and fewer than eight would remain.
    threads.once([&, i] {
      groups.members_add("hub", "10.0.0." + std::to_string(i), "editor");
      groups.log_append("joined", {});
    });
  }
  threads.join();
  EXPECT_EQ(reopened().members_list().size(), 8);
  EXPECT_EQ(reopened().log_list(500).size(), 8);
}

TEST_F(Groups, AFileDamagedByHandIsKeptAndRefusesChangesUntilRemoved) {
  struct Stored {
    const char* file;
    const char* sound;  // damaged for the other stores' files
    std::function<std::vector<std::string>()> problems;
    std::function<void()> change;
    bool refused = true;  // a log entry is kept in memory instead
  };
  const std::vector<Stored> stores{
      {"group.json", "{}", [&] { return reopened().problems(); },
       [&] { reopened().members_add("a", "10.0.0.5", "editor"); }},
      {"group-log.json", "[]", [&] { return reopened().problems(); },
       [&] { reopened().log_append("push_in", {}); }, false},
      {"cloud-group.json", "{}",
       [&] { return std::vector{CloudGroupStore(data.path()).problem()}; },
       [&] {
         CloudGroupStore(data.path()).set_identity({"ABC123", "editor", "甲"});
       }},
  };
  for (const Stored& store : stores) {
    // Cut short, of the wrong kind or empty: each is damage. {} and [] are sound for one kind of
    // store and damaged for the other, so each store skips its own.
    for (const std::string damaged : {"{\"members\": [", "7", "", "\"text\"", "{}", "[]"}) {
      if (damaged == store.sound) continue;
      SCOPED_TRACE(store.file + (" holding " + damaged));
      const fs::path file = data.write(store.file, damaged);
      const std::string complaint =
          fmt::format("data/{} 不是有效的 JSON {}，未改动：请修复或删除该文件", store.file,
                      std::string_view(store.sound) == "[]" ? "数组" : "对象");
      EXPECT_THAT(store.problems(), ElementsAre(complaint));
      EXPECT_THAT(reopened().memberships_get(), IsEmpty());
      try {
        store.change();
        if (store.refused) ADD_FAILURE() << "changed";
      } catch (const Error& error) {
        EXPECT_TRUE(store.refused);
        EXPECT_EQ(error.what(), complaint);
      }
      // Byte for byte the same, whether the change was refused or kept in memory.
      EXPECT_EQ(read_file(file), damaged);

      remove_file(file);
      // The very change that was refused goes through once the file is gone, and writes a new one.
      store.change();
      EXPECT_TRUE(path_exists(file));
      remove_file(file);
    }
  }
}

TEST_F(Groups, AFileMendedWhileTheHubRunsIsTakenUp) {
  data.write("group.json", "{");
  // The store opens while the file is broken and must not remember it as broken for good.
  GroupStore store = reopened();
  data.write("group.json", R"({"memberships": [{"leaderIp": "10.0.0.1", "role": "viewer"}]})");
  // This change has to keep the membership that was mended in by hand, not write over it from
  // memory.
  store.members_add("a", "10.0.0.5", "editor");
  EXPECT_THAT(reopened().memberships_get(), ElementsAre(Membership{"10.0.0.1", "viewer", "", ""}));
  EXPECT_EQ(reopened().members_list().size(), 1);

  data.write("cloud-group.json", "[]");
  CloudGroupStore cloud(data.path());
  data.write("cloud-group.json", R"({"invite": "ABC123", "role": "editor", "self_name": "甲"})");
  cloud.set_role("viewer");
  EXPECT_EQ(CloudGroupStore(data.path()).get(), (CloudIdentity{"ABC123", "viewer", "甲"}));
}

TEST_F(Groups, AFileDamagedWhileTheHubRunsIsKeptToo) {
  GroupStore store = reopened();
  store.members_add("a", "10.0.0.5", "editor");
  data.write("group.json", "{\"members\": [");
  EXPECT_THAT(test::failure_of([&] { store.members_add("b", "10.0.0.6", "editor"); }),
              HasSubstr("data/group.json 不是有效的 JSON 对象，未改动"));
  EXPECT_EQ(read_file(data.path() / "group.json"), "{\"members\": [");
  // The file on disk wins over memory: it lists no members, so a is gone and only b is found
  // below.
  data.write("group.json", R"({"memberships": [{"leaderIp": "10.0.0.1", "role": "viewer"}]})");
  store.members_add("b", "10.0.0.6", "editor");
  EXPECT_EQ(reopened().memberships_get().size(), 1);
  EXPECT_EQ(reopened().members_list().size(), 1);

  CloudGroupStore cloud(data.path());
  cloud.set_identity({"ABC123", "editor", "甲"});
  data.write("cloud-group.json", "[]");
  EXPECT_ANY_THROW(cloud.set_role("viewer"));
  EXPECT_EQ(read_file(data.path() / "cloud-group.json"), "[]");
}

TEST(CloudGroupStore, KeepsTheIdentityForItsOwnerOnly) {
  const test::TempDir data;
  const fs::path file = data.path() / "cloud-group.json";
  CloudGroupStore store(data.path());
  // Without an identity there is nothing to give a role to, so the store stays empty.
  store.set_role("editor");
  EXPECT_EQ(store.get(), CloudIdentity());

  store.set_identity({"ABC123", "editor", "甲"});
  store.set_role("viewer");
  EXPECT_EQ(CloudGroupStore(data.path()).get(), (CloudIdentity{"ABC123", "viewer", "甲"}));
  EXPECT_EQ(fs::status(file).permissions(), OWNER_ONLY);

  EXPECT_TRUE(store.clear("ABC123"));
  EXPECT_FALSE(store.get().in_group());
  // The invite must also leave the disk, not just the store's memory.
  EXPECT_THAT(read_file(file), Not(HasSubstr("ABC123")));
}

}  // namespace
}  // namespace tesmar::siblings
