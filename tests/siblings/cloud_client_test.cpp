/*
 * Sends requests to a local server that works out the signature for itself and answers whether it
 * matches. The client reads its settings from a file, and gives no reply when it is switched off
 * or cannot connect.
 */
#include "siblings/cloud_client.h"

#include "base/digest.h"
#include "base/text.h"
#include "support/basics.h"
#include "support/web.h"

namespace tesmar::siblings {
namespace {

TEST(CloudClient, SignsWithTheSecretAndSendsOnlyWhenSwitchedOn) {
  std::atomic<int> requests = 0;
  const test::FakeServer service([&](Request& request) {
    ++requests;
    const auto header = [&](const char* name) { return header_value(request.headers, name); };
    std::string body;
    request.read_body([&](std::string_view piece) { body += piece; });
    // The secret may only enter the signature, never the request itself.
    EXPECT_THAT(testing::PrintToString(request.headers) + body, Not(HasSubstr("s3cret")));
    // Signed is the path below the base address, with its query.
    const std::string signed_text =
        join({request.method, request.target.substr(3), "pc-1", header("X-Tesmar-Time"),
              header("X-Tesmar-Nonce"), sha256_hex(body)},
             "\n");
    // Cutting three characters takes /v1 off the target, so the post signs /group/join. The time
    // and nonce come from the headers, so both sides hash the same six lines.
    const bool genuine = header("X-Tesmar-Signature") == hmac_sha256_hex("s3cret", signed_text);
    return test::json_response(JsonObject{{"genuine", genuine}, {"at", request.target}}, 201);
  });
  const test::TempDir root;
  const auto client = [&](bool enabled, const std::string& base) {
    const JsonObject cloud{
        {"enabled", enabled}, {"apiBase", base}, {"deviceId", "pc-1"}, {"deviceSecret", "s3cret"}};
    return CloudClient(root.write("tesmar.json", dump_json(JsonObject{{"cloud", cloud}})), Clock());
  };
  const auto post = [&](bool enabled, const std::string& base) {
    return client(enabled, base).post("/group/join", {{"name", "甲"}});
  };

  EXPECT_FALSE(post(false, service.url()));
  // A refused connection is an empty reply, not an exception.
  EXPECT_FALSE(post(true, fmt::format("http://127.0.0.1:{}", test::closed_port())));
  EXPECT_EQ(requests, 0);
  // The base address ends in a slash here and not in the get below; neither may double or lose
  // one.
  const auto reply = post(true, service.url("/v1/"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, R"({"genuine": true, "at": "/v1/group/join"})"_json);
  // The query is signed along with the path.
  EXPECT_EQ(client(true, service.url("/v1")).get("/script/get?name=qc")->body,
            R"({"genuine": true, "at": "/v1/script/get?name=qc"})"_json);
}

}  // namespace
}  // namespace tesmar::siblings
