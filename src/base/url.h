// Addresses as data: split leniently and never refused. To decide whether an address may be
// fetched, use parse_request_url of platform/http_client.h, which reads it as the fetch will.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesmar {

struct UrlParts {
  std::string scheme;     // lower case
  std::string authority;  // user, host and port as written
  std::string path;
  std::string query;
  std::string fragment;
};

UrlParts split_url(std::string_view url);

enum class FormNames { decoded, as_written };

// The pairs of a form-encoded text in their order, values decoded. Empty values are kept; a piece
// without "=" is no pair.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text,
                                                            FormNames names = FormNames::decoded);

// A form-encoded query. Pairs with an empty value are dropped.
class Query {
 public:
  using Pair = std::pair<std::string, std::string>;

  explicit Query(std::string_view text);

  // The first value of the key, or "".
  std::string operator[](std::string_view key) const;
  const std::vector<Pair>& pairs() const { return pairs_; }

 private:
  std::vector<Pair> pairs_;
};

// Escapes all but ASCII letters, digits and "-._~".
std::string percent_encode(std::string_view text);
// A broken escape stays as written; bytes that are no UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace tesmar
