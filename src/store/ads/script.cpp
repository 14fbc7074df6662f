/*
 * Describes the four adjustable parameters as a schema, each with its check and its factory value,
 * and copies the outcome into QcParameters. scripts::load_or_factory does the reading and
 * checking. The conversions afterwards do not test types again, so they depend on the schema.
 */
#include "store/ads/script.h"

#include <algorithm>

#include "base/loose.h"

namespace tesmar::store {
namespace {

// An empty word would match every address.
bool word_list(const Json& candidate) {
  // An empty list passes, since all_of holds for no words. A single bad word rejects the whole
  // list.
  return candidate.is_array() && std::ranges::all_of(candidate.items(), [](const Json& word) {
           return word.is_text() && !word.as_text().empty();
         });
}

scripts::Schema qc_schema() {
  // The factory values come from the defaults of QcParameters, so they are written down in one
  // place.
  const QcParameters factory;
  return {{"patterns", "yestodayReject", word_list, factory.yestoday_reject},
          {"patterns", "statQueryEndpoints", word_list, factory.statquery_endpoints},
          {"policy", "qcDispCapacity", scripts::kind::integer, factory.disp_capacity},
          {"policy", "qcDispMaxAgeSec", scripts::kind::number, factory.disp_max_age_sec}};
}

std::vector<std::string> words_of(const Json& list) {
  std::vector<std::string> words;
  for (const Json& word : list.items()) words.push_back(word.as_text());
  return words;
}

}  // namespace

scripts::Script load_qc_script(const fs::path& path, std::string_view pubkey_hex, double now) {
  return scripts::load_or_factory(qc_schema(), path, pubkey_hex, now);
}

scripts::LoadReport apply_qc_script(QcParameters& parameters, const fs::path& path,
                                    std::string_view pubkey_hex, double now) {
  const auto [values, report] = load_qc_script(path, pubkey_hex, now);
  // The section and key names must match those in qc_schema. The whole struct is assigned at once,
  // so no earlier setting survives.
  parameters = {.yestoday_reject = words_of(values["patterns"]["yestodayReject"]),
                .statquery_endpoints = words_of(values["patterns"]["statQueryEndpoints"]),
                .disp_capacity = values["policy"]["qcDispCapacity"].as_int(),
                .disp_max_age_sec = to_double(values["policy"]["qcDispMaxAgeSec"]).value()};
  return report;
}

}  // namespace tesmar::store
