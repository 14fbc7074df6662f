// How captured values are read. Fingerprints are made of them and compared across installations,
// so these rules must not drift. Every reader of captures takes its texts through captured_text, so
// that a value the page sends in another kind, or a text that shows nothing, reads as "" and keeps
// what is stored.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace tesmar::store {

// A text as the page shows it, trimmed and without control characters other than tab and line
// feed; a number as it reads (59.0). "" for a value of any other kind, and for a text that shows
// nothing.
std::string captured_text(const Json& value);

// A product or video id: the value's trimmed text when that is 6 to 32 digits, else "".
std::string clean_id(const Json& value);

// A number of seconds or, with 13 digits, of milliseconds since the epoch as a local time, also
// when it comes as a text of digits. Any other text as captured_text reads it; "" for a value that
// is no time, such as a smaller number.
std::string publish_time_text(const Json& value);

// The days that a page was showing, from its address: "1|2025-11-01|2025-11-07", or "".
std::string capture_window(std::string_view url);

// A cover's address without scheme, host and query, which all change from one visit to the next.
std::string cover_token(std::string_view cover);

// Identifies a video by what the pages show of it. "" unless all four parts are known: better no
// match than a wrong one.
std::string video_fp(std::string_view title, std::string_view author, std::string_view published_at,
                     std::string_view cover);

}  // namespace tesmar::store
