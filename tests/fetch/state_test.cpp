#include <thread>

#include "base/text.h"
#include "fetch/app_log.h"
#include "fetch/health.h"
#include "support/basics.h"

namespace tesmar::fetch {
namespace {

struct Saved : testing::Test {
  SavedState load(std::string_view text) {
    return {folder.write("state.json", text), time.clock()};
  }
  Json saved_again(std::string_view text) {
    load(text).save_state();
    return read_json_file(folder / "state.json");
  }

  test::TempDir folder;
  test::FakeClock time{"2025-03-10 23:59:59"};
};

TEST_F(Saved, WhatIsBrokenOrWronglyTypedCountsAsMissing) {
  const Json fresh =
      R"({"slots": {"worker-1": {"date": "2025-03-10", "loads": 0, "loggedIn": false},
                                   "worker-2": {"date": "2025-03-10", "loads": 0, "loggedIn": false},
                                   "worker-3": {"date": "2025-03-10", "loads": 0, "loggedIn": false}},
      "cursor": 0, "stats": {"date": "2025-03-10", "origHits": 0, "transcodes": 0,
                             "playTimeouts": 0, "adapted": 0}, "adaptEnabled": true})"_json;
  for (const char* text :
       {"", "[1]", R"({"slots": [1], "cursor": "x", "stats": 7, "adaptEnabled": 2})",
        R"({"slots": {"worker-1": 5, "worker-2": {"date": "2025-03-10", "loads": "9",
            "loggedIn": ""}}, "cursor": {}, "stats": {"date": "2025-03-10", "adapted": [1]}})"}) {
    EXPECT_EQ(saved_again(text), fresh) << text;
  }
  EXPECT_EQ(read_file(folder / "state.json"), dump_json(fresh, {.indent = 1}));
}

TEST_F(Saved, ANewDayClearsTheCountsAndKeepsTheRest) {
  const char* stored = R"({"cursor": -1, "adaptEnabled": false,
      "stats": {"date": "2025-03-10", "origHits": 4, "note": [1]},
      "slots": {"worker-1": {"date": "2025-03-10", "loads": 6, "loggedIn": true, "n": 1},
                "old": [1]}})";
  const Json today = saved_again(stored);
  EXPECT_EQ(today["slots"]["worker-1"],
            R"({"date": "2025-03-10", "loads": 6, "loggedIn": true, "n": 1})"_json);
  EXPECT_EQ(today["stats"]["origHits"], 4);
  EXPECT_EQ(today["stats"]["note"], "[1]"_json);

  SavedState running = load(stored);
  time.advance(1);
  EXPECT_EQ(running.slots()[0], R"({"name": "worker-1", "loads": 0, "loggedIn": true})"_json);
  running.touch_quota(running.pick_slot());
  EXPECT_EQ(running.slots()[0]["loads"], 1);

  const Json tomorrow = saved_again(stored);
  EXPECT_EQ(tomorrow["slots"]["worker-1"],
            R"({"date": "2025-03-11", "loads": 0, "loggedIn": true})"_json);
  EXPECT_EQ(tomorrow["slots"]["old"], "[1]"_json);
  EXPECT_EQ(tomorrow["stats"]["origHits"], 0);
  EXPECT_FALSE(tomorrow["stats"].members().contains("note"));
  EXPECT_EQ(tomorrow["cursor"], 2);
  EXPECT_EQ(tomorrow["adaptEnabled"], false);
}

TEST_F(Saved, AFlagIsTheTruthOfWhateverTheFileHolds) {
  const std::pair<const char*, bool> rows[] = {
      {R"("yes")", true}, {R"("no")", true}, {R"("")", false}, {"0.5", true},  {"0", false},
      {"[0]", true},      {"[]", false},     {"{}", false},    {"null", false}};
  for (const auto& [value, truth] : rows) {
    const SavedState state = load(fmt::format(
        R"({{"adaptEnabled": {0}, "slots": {{"worker-2": {{"loggedIn": {0}}}}}}})", value));
    EXPECT_EQ(state.adapt_enabled(), truth) << value;
    EXPECT_EQ(state.logged_in("worker-2"), truth) << value;
  }
  EXPECT_TRUE(load(R"({"slots": {"worker-2": {}}})").adapt_enabled());
}

TEST_F(Saved, BatchesRotateOverTheLoggedInSlots) {
  SavedState state = load(R"({"cursor": 7})");
  const auto picks = [&] {
    std::string numbers;
    for (int i = 0; i < 4; ++i) numbers += state.pick_slot().back();
    return numbers;
  };
  EXPECT_EQ(picks(), "2312");
  state.set_logged_in("worker-3", true);
  EXPECT_EQ(picks(), "3333");
  state.set_logged_in("worker-1", true);
  EXPECT_EQ(picks(), "1313");
}

TEST_F(Saved, RacingSavesLoseNothingAndNeverShowHalfAFile) {
  SavedState state = load(R"({"slots": {"worker-2": {"loggedIn": true}}})");
  const auto stored = [&] { return SavedState(folder / "state.json", time.clock()); };
  std::vector<std::jthread> writers;
  writers.reserve(4);
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&] {
      for (int round = 0; round < 15; ++round) {
        state.bump_stat(&Stats::adapted);
        const int64_t known = round + 1;
        EXPECT_TRUE(stored().logged_in("worker-2"));
        EXPECT_GE(stored().stats().adapted, known);
      }
    });
  }
  writers.clear();
  EXPECT_EQ(stored().stats().adapted, 60);
  state.bump_stat(&Stats::orig_hits, -1);
  EXPECT_EQ(stored().stats().orig_hits, 0);
}

TEST_F(Saved, TheLogKeepsItsTailInMemoryAndEachDayInAFile) {
  AppLog log(folder / "logs", time.clock());
  for (int line = 0; line < 400; ++line) log("line {}", line);
  time.advance(1);
  log("late");
  ASSERT_EQ(log.entries().size(), 400);
  EXPECT_EQ(log.entries().front(), R"({"t": "23:59:59", "msg": "line 1"})"_json);
  EXPECT_EQ(split(read_file(folder / "logs/kavri-20250310.log"), "\n").size(), 401);
  EXPECT_EQ(read_file(folder / "logs/kavri-20250311.log"), "[2025-03-11 00:00:00] late\n");

  log("a\nb\r\u0085c\x01\td");
  EXPECT_THAT(read_file(folder / "logs/kavri-20250311.log"),
              testing::EndsWith("] a\\nb\\r\\u0085c\\u0001\\td\n"));
  EXPECT_EQ(log.entries().back()["msg"], "a\\nb\\r\\u0085c\\u0001\\td");

  AppLog unwritable(folder.write("file", "") / "logs", time.clock());
  unwritable("kept");
  EXPECT_EQ(unwritable.entries().size(), 1);
}

TEST(Health, TheFirstRuleThatHoldsDecides) {
  const struct {
    Channel channel;
    Stats stats;
    const char* level;
    const char* label;
  } cases[] = {
      {{.play_breaker = true}, {}, "red", "限流中"},
      {{.play_fails = 3}, {}, "red", "限流中"},
      {{.play_fails = 2, .tc_streak = 9}, {}, "yellow", "连续失败 2 次"},
      {{.tc_streak = 5}, {.transcodes = 9}, "yellow", "连续 5 条"},
      {{}, {.orig_hits = 2, .transcodes = 3}, "yellow", "命中率偏低"},
      {{.tc_streak = 4}, {.transcodes = 4}, "green", "正常"},
      {{}, {.orig_hits = 3, .transcodes = 3}, "green", "正常"},
  };
  for (const auto& row : cases) {
    const JsonObject light = health(row.channel, row.stats, Settings());
    EXPECT_EQ(light["level"], row.level) << row.label;
    EXPECT_THAT(light["label"].as_text(), HasSubstr(row.label));
  }
}

}  // namespace
}  // namespace tesmar::fetch
