#include "fetch/transfer/links.h"

#include "base/url.h"
#include "fetch/transfer/follow.h"
#include "fixture.h"

namespace tesmar::fetch {
namespace {

TEST(AllowList, AdmitsOnlyPlainHttpsAddressesOnItsDomains) {
  const Settings settings;
  const std::string signed_host = "https://" + std::string(32, 'a') + ".v.smtcdns.com/x";
  for (const std::string& url : std::vector<std::string>{
           "https://douyinvod.com", "https://V3.DouyinVod.com:443/a?b=c", signed_host}) {
    EXPECT_TRUE(allowed(settings, url, settings.media_domains)) << url;
  }
  for (const char* url :
       {"http://douyinvod.com/", "https://douyinvod.com:8443/", "https://evildouyinvod.com/",
        "https://douyinvod.com.evil.test/", "https://douyinvod.com@evil.test/",
        "https://user@douyinvod.com/", "https://evil.test\\.douyinvod.com/",
        "https://evil.test#.douyinvod.com/", "https://evil.test/?.douyinvod.com",
        "https://short.v.smtcdns.com/", "https://v.smtcdns.com/", "file:///etc/passwd", ""}) {
    EXPECT_FALSE(allowed(settings, url, settings.media_domains)) << url;
  }
}

TEST_F(Transfer, ReadsTheWorkIdWithoutAskingWhenTheTextHoldsIt) {
  for (const char* form : {" {} ", "https://www.douyin.com/video/{}?from=share",
                           "看看https://www.iesdouyin.com/share/note/{}/，复制打开",
                           "(https://www.douyin.com/discover?modal_id={})",
                           "https://www.douyin.com/user/x?from=/video/7000000000001&modal_id={}"}) {
    EXPECT_EQ(extract_work_id(settings, fmt::format(fmt::runtime(form), WORK)), WORK) << form;
  }
  EXPECT_THAT(requested("target"), IsEmpty());
}

TEST_F(Transfer, FollowsAShortLinkOnlyWithinThePageDomains) {
  const auto to = [](const std::string& target) {
    return "https://v.douyin.com/s?to=" + percent_encode(target);
  };
  EXPECT_EQ(extract_work_id(settings, to(to(fmt::format("/video/{}", WORK))) + "。"), WORK);
  EXPECT_THAT(requested("User-Agent"), ElementsAre(HasSubstr("Android"), HasSubstr("Android")));

  const std::string foreign = fmt::format("https://evil.test/video/{}", WORK);
  const std::vector<std::pair<std::string, const char*>> refusals{
      {"123456789", "INVALID_INPUT"},
      {fmt::format("http://www.douyin.com/video/{}", WORK), "INVALID_INPUT"},
      {foreign, "INVALID_INPUT"},
      {to(foreign), "INVALID_INPUT"},
      {"https://www.douyin.com/user/someone", "NO_WORK_ID"},
      {fmt::format("https://www.douyin.com/user/someone?next=/video/{}", WORK), "NO_WORK_ID"},
      {fmt::format("https://www.douyin.com/user/someone#/note/{}", WORK), "NO_WORK_ID"},
      {fmt::format("https://www.douyin.com/user/someone?u=https://www.douyin.com/video/{}", WORK),
       "NO_WORK_ID"},
      {"https://v.douyin.com/s?loop", "NO_WORK_ID"},
      {"https://untrusted.douyin.com/s", "SSLError"}};
  for (const auto& row : refusals) {
    EXPECT_EQ(code_of([&] { extract_work_id(settings, row.first); }), row.second) << row.first;
  }
  EXPECT_THAT(requested("Host"), Not(testing::Contains("evil.test")));
}

}  // namespace
}  // namespace tesmar::fetch
