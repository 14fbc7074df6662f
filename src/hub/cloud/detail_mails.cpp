/*
 * Serves both ends of a detail exchange. A request's ids are looked up one at a time, and each
 * product found goes through the packer, which sends mails back to the asker as they fill. A
 * response's items go one by one into the store, which accepts or rejects each for itself. Both
 * ends finish with an entry in the group log that carries their counts.
 */
#include "hub/cloud/detail_mails.h"

#include "base/loose.h"
#include "base/text.h"
#include "hub/cloud/budget.h"
#include "hub/lan/delivery.h"
#include "hub/lan/file_push.h"
#include "store/replication/push_payload.h"
#include "store/replication/receive_push.h"

namespace tesmar::hub {
namespace {

constexpr size_t MAX_LOGGED_ERRORS = 3;

// Such an item carries no times, so a tombstone could not keep it out.
bool is_later_piece(const Json& item) {
  // The packer's later pieces carry `product_id` as the sole member of their product, and the
  // count of one tells them from a full record.
  return item["product"].members().size() == 1;
}

}  // namespace

std::optional<JsonObject> product_detail(store::Database& db, const LanTransport& transport,
                                         const std::string& product_id) {
  std::optional<JsonObject> detail = store::pool_push_payload(db, product_id);
  if (detail) {
    // The files come out before the detail is measured and packed, and `fileLinks` is one of the
    // lists that can be split.
    const Json files = detail->take("files");
    detail->set("fileLinks", file_links_for(transport, product_id, files.items()));
  }
  return detail;
}

void apply_detail_request(const MailContext& hub, const Mail& mail) {
  // Without a sender id there is nowhere to send the reply.
  if (mail.from_fp.empty()) return;
  if (hub.is_viewer()) {
    return hub.log("云端池子明细请求已忽略（{}）：本机为观察者身份", mail.from_name);
  }
  DetailPacker packer(
      [&](const JsonObject& reply) { return hub.mailbox.send(mail.from_fp, reply); });
  size_t missing = 0;
  for (const std::string& id : listed_ids(mail["pids"])) {
    std::optional<JsonObject> detail = product_detail(hub.db, hub.transport, id);
    if (!detail) {
      ++missing;
    } else if (!packer.add(std::move(*detail))) {
      // The ids behind the break are not looked up, so `missing` covers just those reached.
      break;
    }
  }
  // The last, partly filled mail goes out here, so `items_sent` is complete only after this call.
  const bool complete = packer.finish();

  hub.log("云端池子明细请求（{}）：回 {} 件{}{}", mail.from_name, packer.items_sent(),
          missing > 0 ? fmt::format("，本机池内无 {} 件", missing) : "",
          complete ? "" : "，回寄中断");
  hub.groups.log_append("cloud_sync_reply",
                        {{"peer", mail.label()},
                         {"products", packer.items_sent()},
                         {"ok", complete},
                         {"err", complete ? "" : "回寄中断（云端不可达或载荷异常）"}});
}

void apply_detail_response(const MailContext& hub, const Mail& mail) {
  if (mail["items"].items().empty()) return;
  int64_t taken = 0;
  int64_t done = 0;
  std::vector<std::string> errors;
  for (const Json& item : mail["items"].items()) {
    if (!item.is_object()) continue;
    // Items are applied in the order they were cut, so a product's first item comes before the
    // pieces that need it pooled.
    const store::PushReceipt receipt = store::pool_receive_push(
        hub.db, hub.images, hub.folders, item.members(),
        {.from_name = mail.from_name, .lww = true, .only_if_pooled = is_later_piece(item)});
    if (receipt.ok()) {
      // This counts items: a product that came in three pieces adds 3.
      ++taken;
      done += receipt.done;
    } else {
      errors.push_back(receipt.error);
    }
  }

  const size_t rejected = errors.size();
  // The full number is taken first, so 5 errors are logged as 5 rejected with 3 texts. The min
  // keeps the resize from adding empty texts when there are fewer than 3.
  errors.resize(std::min(rejected, MAX_LOGGED_ERRORS));
  hub.groups.log_append("cloud_sync_in", {{"peer", mail.label()},
                                          {"products", taken},
                                          {"rejected", rejected},
                                          {"done", done},
                                          {"err", join(errors, "；")}});
  if (taken == 0) return;
  hub.log("云端池子对齐：{} 补齐 {} 个商品{}", mail.label(), taken,
          done > 0 ? fmt::format("，{} 条完成状态", done) : "");
}

}  // namespace tesmar::hub
