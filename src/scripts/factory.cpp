#include "scripts/factory.h"

#include "scripts/loader.h"

namespace tesmar::scripts {

const Schema SCHEMA{
    {"domains", "page", kind::domainlist, JsonArray{"douyin.com", "iesdouyin.com"}},
    {"domains", "media", kind::domainlist,
     JsonArray{"douyin.com", "iesdouyin.com", "douyinvod.com", "douyincdn.com", "douyinstatic.com",
               "snssdk.com", "amemv.com", "bytecdn.cn", "zjcdn.com", SIGNED_CDN_DOMAIN}},
    {"patterns", "smtcdns", kind::regex, R"([a-f0-9]{32}\.v\.smtcdns\.com)"},
    {"patterns", "origBucket", kind::regex, "tos-cn-v-"},
    {"patterns", "gearRes", kind::regex, R"(_(\d{3,4})_)"},
    {"policy", "playFailBreaker", kind::integer, 3},
    {"policy", "tcStreakWarn", kind::integer, 5},
    {"policy", "cookieCacheSec", kind::integer, 600},
    {"specs", "targetW", kind::integer, 1080},
    {"specs", "targetH", kind::integer, 1920},
    {"specs", "ratioTolerance", kind::number, 0.01},
    {"specs", "floorPortrait", kind::wh, JsonArray{720, 1280}},
    {"specs", "floorLandscape", kind::wh, JsonArray{1280, 720}},
    {"specs", "diskFloorGb", kind::integer, 3},
    {"transport", "maxRedirects", kind::integer, 5},
    {"transport", "pageMaxBytes", kind::integer, 4 << 20},
    {"transport", "minPartBytes", kind::integer, 4 << 20},
    {"transport", "maxParts", kind::integer, 16},
    {"transport", "timeouts", kind::intmap,
     JsonObject{{"parse", 8}, {"probe", 10}, {"dl", 20}, {"muxAudio", 20}, {"host", 240}}},
    {"transport", "batchDeadlineSec", kind::integer, 60},
    {"transport", "retryDeadlineSec", kind::integer, 45},
    {"ua", "browser", kind::text,
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/126.0.0.0 Safari/537.36"},
};

const JsonObject FACTORY = factory_values(SCHEMA);

}  // namespace tesmar::scripts
