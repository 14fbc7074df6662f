#include "scripts/loader.h"

#include "base/digest.h"
#include "base/error.h"
#include "base/loose.h"
#include "base/text.h"
#include "platform/http_client.h"
#include "scripts/signature.h"

namespace tesmar::scripts {
namespace {

void put(JsonObject& values, const Field& field, const Json& value) {
  if (!values.contains(field.section)) values.set(field.section, JsonObject());
  values.find(field.section)->as_object().set(field.name, value);
}

Script reject(const Schema& schema, std::string reason) {
  return {factory_values(schema), {.reason = std::move(reason)}};
}

const char* missing_member(const Json& document) {
  for (const char* name : {"version", "expires_at", "sig"}) {
    if (!document[name].is_text() || document[name].as_text().empty()) return name;
  }
  return nullptr;
}

bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// ASCII white space may stand between bytes, but not inside one.
std::optional<std::string> from_spaced_hex(std::string_view hex) {
  std::string bytes;
  for (size_t at = 0; at < hex.size();) {
    if (is_ascii_space(hex[at])) {
      ++at;
      continue;
    }
    const std::optional<std::string> byte = from_hex(hex.substr(at, 2));
    if (!byte) return std::nullopt;
    bytes += *byte;
    at += 2;
  }
  return bytes;
}

// Why the document as a whole is refused, or "".
std::string objection(const Json& document, std::string_view pubkey_hex, double now) {
  if (!document.is_object()) return "not_object";
  if (const char* name = missing_member(document)) return std::string("missing_") + name;

  const auto key = from_spaced_hex(pubkey_hex);
  const auto signature = from_spaced_hex(document["sig"].as_text());
  if (!key || !signature) return "bad_signature_format";
  if (!verify(*key, signed_bytes(document.as_object()), *signature)) return "bad_signature";

  const std::string& day = document["expires_at"].as_text();
  const std::optional<double> expiry = parse_time(day, "%Y%m%d");
  if (!expiry) return "bad_expires_format";
  return now > *expiry ? "expired" : "";
}

Script merge(const Schema& schema, const Json& document) {
  Script script{
      .report = {.source = "script", .reason = "", .version = document["version"].as_text()}};
  for (const Field& field : schema) {
    const std::string path = field.section + "." + field.name;
    const Json& candidate = checked_object(document[field.section])[field.name];
    const bool taken = !candidate.is_null() && field.kind(candidate);
    if (!taken && !candidate.is_null()) script.report.rejected.push_back(path);
    put(script.values, field, taken ? candidate : field.factory);
    script.report.fields.set(path, taken ? "script" : "factory");
  }
  return script;
}

}  // namespace

JsonObject LoadReport::json() const {
  return {{"source", source},
          {"reason", reason},
          {"rejected", rejected},
          {"fields", fields},
          {"version", version}};
}

JsonObject factory_values(const Schema& schema) {
  JsonObject values;
  for (const Field& field : schema) put(values, field, field.factory);
  return values;
}

std::string signed_bytes(JsonObject document) {
  document.take("sig");
  return dump_json(document, {.sort_keys = true, .non_finite = true});
}

Script load(const Schema& schema, const fs::path& script_path, std::string_view pubkey_hex,
            double now) {
  if (!path_exists(script_path)) return reject(schema, "no_script_file");
  Json document;
  try {
    document = parse_json(read_file(script_path), JsonNumbers::non_finite);
  } catch (const std::exception& error) {
    return reject(schema, "bad_json:" + std::string(error_kind(error)));
  }
  std::string reason = objection(document, pubkey_hex, now);
  return reason.empty() ? merge(schema, document) : reject(schema, std::move(reason));
}

Script load_or_factory(const Schema& schema, const fs::path& script_path,
                       std::string_view pubkey_hex, double now) {
  try {
    return load(schema, script_path, pubkey_hex, now);
  } catch (const std::exception&) {
    return reject(schema, "loader_exception");
  }
}

std::optional<JsonObject> fetch_script(const std::string& url, Seconds timeout) {
  try {
    const HttpReply reply = http_request({.url = url,
                                          .headers = {{"Accept", "application/json"}},
                                          .timeout = timeout,
                                          .follow_redirects = true,
                                          .use_proxy = true});
    if (reply.status != 200) return std::nullopt;
    const Json body = parse_json(reply.body, JsonNumbers::non_finite);
    if (missing_member(body["script"])) return std::nullopt;
    return body["script"].as_object();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tesmar::scripts
