#include "hub/cloud/budget.h"

#include "support/basics.h"

namespace tesmar::hub {
namespace {

size_t mail_size(const JsonArray& items) {
  return cloud_payload_size(JsonObject{{"kind", "pool_detail_response"}, {"items", items}});
}

JsonArray entries(int count) {
  JsonArray list;
  for (int i = 0; i < count; ++i)
    list.emplace_back(JsonObject{{"id", i}, {"title", "收纳箱 \"大\""}});
  return list;
}

// A detail without videos whose mail has exactly that size.
JsonObject detail_of_size(size_t size) {
  JsonObject detail{{"product", JsonObject{{"product_id", "1"}, {"title", "箱"}}},
                    {"videos", JsonArray()},
                    {"meta", ""}};
  detail.set("meta", std::string(size - mail_size({detail}), 'x'));
  return detail;
}

TEST(MailBudget, AListShrinksUntilItsMailFits) {
  std::vector<size_t> tried;
  size_t size = CLOUD_MAIL_BUDGET;
  const auto make_body = [&](const JsonArray& some) {
    tried.push_back(some.size());
    return JsonObject{{"k", "箱" + std::string(size - 11, 'x')}};
  };
  EXPECT_EQ(cloud_fit(entries(12), make_body), entries(12));
  ++size;
  EXPECT_THAT(cloud_fit(entries(12), make_body), IsEmpty());
  EXPECT_THAT(tried, ElementsAre(12, 12, 8, 5, 3, 2, 1));
}

TEST(MailBudget, TheHeadCarriesVideosWhileItHasRoom) {
  const JsonObject fitting = detail_of_size(CLOUD_MAIL_BUDGET);
  EXPECT_EQ(split_detail_body(fitting), JsonArray{fitting});

  for (const size_t room : {2048, 2049}) {
    JsonObject detail = detail_of_size(CLOUD_MAIL_BUDGET - room);
    detail.set("videos", entries(200));
    const JsonArray items = split_detail_body(detail);
    EXPECT_EQ(items.at(0)["videos"].items().empty(), room == 2048);
    EXPECT_EQ(items.at(0)["meta"], detail["meta"]);
    EXPECT_EQ(items.at(1)["product"], R"({"product_id": "1"})"_json);

    JsonArray videos;
    for (const Json& item : items) {
      EXPECT_LE(mail_size({item}), CLOUD_MAIL_BUDGET);
      std::ranges::copy(item["videos"].items(), std::back_inserter(videos));
    }
    EXPECT_EQ(videos, entries(200));
  }
}

TEST(MailBudget, AnOversizedHeadGivesUpEachListInTurn) {
  JsonObject detail = detail_of_size(1000);
  for (const char* list : {"fileLinks", "doneVideos", "videos", "deletedVideos"}) {
    detail.set(list, entries(1500));
  }
  const JsonArray items = split_detail_body(detail);

  JsonObject merged = items.at(0).members();
  std::vector<std::string> order;
  for (size_t i = 1; i < items.size(); ++i) {
    EXPECT_LE(mail_size({items[i]}), CLOUD_MAIL_BUDGET);
    ASSERT_EQ(items[i].members().size(), 2);
    const JsonObject::Member& list = items[i].members().begin()[1];
    order.push_back(list.key);
    std::ranges::copy(list.value.items(), std::back_inserter(merged.find(list.key)->as_array()));
  }
  EXPECT_TRUE(merged == detail);
  EXPECT_THAT(order, ElementsAre("deletedVideos", "deletedVideos", "videos", "videos", "doneVideos",
                                 "doneVideos", "fileLinks", "fileLinks"));
}

struct Packing : testing::Test {
  std::vector<size_t> mails;
  size_t mailbox_takes = 100;
  DetailPacker packer{[this](const JsonObject& mail) {
    const size_t size = cloud_payload_size(mail);
    if (size > 60'000 || mails.size() == mailbox_takes) return false;
    mails.push_back(size);
    return true;
  }};
};

TEST_F(Packing, AMailIsFilledToTheLastByte) {
  const size_t saved = mail_size({}) - 1;  // by sharing a mail: an envelope, less a comma
  for (const size_t size : {size_t{50'000}, 1200 + saved, size_t{50'000}, 1201 + saved}) {
    EXPECT_TRUE(packer.add(detail_of_size(size)));
  }
  EXPECT_TRUE(packer.finish());
  EXPECT_THAT(mails, ElementsAre(CLOUD_MAIL_BUDGET, 50'000, 1201 + saved));
  EXPECT_EQ(packer.items_sent(), 4);
}

TEST_F(Packing, ARefusalEndsTheAnswerUnlessTheItemWasTooLarge) {
  mailbox_takes = 1;
  EXPECT_TRUE(packer.add(detail_of_size(70'000)));
  EXPECT_TRUE(packer.add(detail_of_size(30'000)));
  EXPECT_TRUE(packer.add(detail_of_size(30'001)));
  EXPECT_FALSE(packer.add(detail_of_size(30'002)));
  mailbox_takes = 100;
  EXPECT_FALSE(packer.finish());
  EXPECT_THAT(mails, ElementsAre(30'000));
  EXPECT_EQ(packer.items_sent(), 1);
}

}  // namespace
}  // namespace tesmar::hub
