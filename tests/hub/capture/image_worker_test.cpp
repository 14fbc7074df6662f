#include "hub/capture/image_worker.h"

#include "support/test_store.h"
#include "support/web.h"

namespace tesmar::hub {
namespace {

struct Pictures : testing::Test, test::TestStore {
  Response serve(const Request& request) const {
    EXPECT_THAT(header_value(request.headers, "User-Agent"), StartsWith("Mozilla/5.0"));
    EXPECT_EQ(header_value(request.headers, "Referer"), "https://www.douyin.com/");
    const std::string padding(100, 'x');
    const std::string_view path = request.path();
    if (path == "/png") return test::text_response("\x89PNG\r\n\x1a\n" + padding);
    if (path == "/webp") return test::text_response("RIFF1234WEBP" + padding);
    if (path == "/wave") return test::text_response("RIFF1234WAVE" + padding);
    if (path == "/sized") return test::text_response(std::string(stoi(request.query()["n"]), 'x'));
    if (path != "/moved") return test::text_response(padding, 403);
    Response moved = test::text_response(padding, 302);
    moved.headers.emplace_back("Location", request.query()["to"]);
    return moved;
  }

  void add_product(const std::string& id, const std::string& url) {
    store::Session sql(db);
    sql.execute(R"(INSERT OR IGNORE INTO products(product_id, image_url, batch_date, created_at,
                                                  updated_at) VALUES (?,?,'','',''))",
                id, url);
    sql.commit();
  }

  void enqueue(const std::string& id, const std::string& url) {
    add_product(id, url);
    store::Session sql(db);
    images.enqueue_image(sql, id, url);
  }

  Json stored() { return test::select(db, "SELECT image_path FROM products WHERE image_path!=''"); }

  store::ImageQueue images;
  const test::FakeServer server{[this](Request& request) { return serve(request); }};
};

TEST_F(Pictures, OnlyRealDownloadsAreKept) {
  const std::string local = "file://" + root.write("secret", std::string(200, 's')).string();
  int id = 0;
  for (const std::string& url :
       {server.url("/png"), server.url("/moved?to=/webp"), server.url("/wave"),
        server.url("/sized?n=100"), server.url("/sized?n=99"), server.url("/sized?n=33554433"),
        server.url("/expired"), local, server.url("/moved?to=" + local)}) {
    enqueue(std::to_string(++id), url);
  }
  download_images(db, images);
  EXPECT_EQ(stored(), R"([["1.png"], ["2.webp"], ["3.jpg"], ["4.jpg"]])"_json);
  EXPECT_EQ(list_folder(db.images_dir()).size(), 4);
  EXPECT_EQ(read_file(db.images_dir() / "4.jpg"), std::string(100, 'x'));
}

TEST_F(Pictures, AProductIsQueuedOnceAndAgainOnlyAfterAFailure) {
  enqueue("1", server.url("/expired"));
  enqueue("1", server.url("/webp"));
  download_images(db, images);
  enqueue("1", server.url("/png"));
  download_images(db, images);
  EXPECT_EQ(stored(), R"([["1.png"]])"_json);
  enqueue("1", server.url("/webp"));
  images.enqueue_missing(db);
  EXPECT_FALSE(images.take());
}

TEST_F(Pictures, TheWorkerCatchesUpOnEarlierRuns) {
  add_product("1", server.url("/png"));
  Tasks tasks(0.001);
  start_image_worker(tasks, db, images);
  EXPECT_TRUE(test::eventually([&] { return stored() == R"([["1.png"]])"_json; }));
}

}  // namespace
}  // namespace tesmar::hub
