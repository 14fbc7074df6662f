/*
 * Carries an alignment from page to page. It begins with a request at cursor 0 to each peer; the
 * peer answers with manifest entries and tombstones, and the asker applies the tombstones,
 * compares the entries with its own pool, requests the missing details and then asks for the next
 * page. The page cursor travels in the mails, while the tombstone position for each peer is kept
 * in `hub.cursors`. Replies are measured and trimmed before they are sent.
 */
#include "hub/cloud/manifest_mails.h"

#include <algorithm>
#include <span>

#include "base/loose.h"
#include "hub/cloud/budget.h"
#include "hub/lan/settings.h"
#include "store/replication/follow_remove.h"
#include "store/replication/manifest.h"
#include "store/replication/pool_diff.h"
#include "store/replication/tombstones.h"

namespace tesmar::hub {
namespace {

constexpr int64_t CLOUD_MANIFEST_PAGE = 120;
constexpr size_t CLOUD_DETAIL_BATCH = 12;

// A cursor that cannot be read as a number means the first page.
int64_t cursor_of(const JsonObject& payload) {
  return to_int(payload["cursor"]).value_or(0);
}

// The tombstone position is fetched anew for each page, so a request made after `tomb_advance`
// reflects the new position.
bool request_page(const MailContext& hub, const std::string& peer, int64_t cursor) {
  JsonObject request{{"kind", "pool_manifest_request"}, {"cursor", cursor}};
  request.update(hub.cursors.tomb_req(peer));
  return hub.mailbox.send(peer, request);
}

// A member without a name goes by the start of its id.
std::string peer_label(const Mail& mail) {
  return cloud_label(mail.from_name.empty() ? short_device_id(mail.from_fp) : mail.from_name);
}

// The position advances only after the tombstones are applied: if applying throws, they are asked
// for again. It also advances when nothing was removed, or the same tombstones would keep coming
// back.
void follow_tombstones(const MailContext& hub, const Mail& mail) {
  const JsonArray& tombs = mail["tombs"].items();
  if (tombs.empty()) return;
  const int64_t removed = store::pool_tomb_apply(hub.db, tombs);
  hub.cursors.tomb_advance(mail.from_fp, tombs);
  if (removed == 0) return;
  const std::string peer = peer_label(mail);
  hub.groups.log_append("follow_remove",
                        {{"peer", peer}, {"removed", removed}, {"note", "对端墓碑（云端）"}});
  hub.log("云端池子对齐：{} 的删除记录同步到本机，移除 {} 个商品", peer, removed);
}

// Returns how many were asked for before a mail failed.
size_t request_details(const MailContext& hub, const Mail& mail, std::span<const std::string> ids) {
  // Thirty ids go out as mails of 12, 12 and 6. If the second fails, the rest are not tried and
  // the result is 12.
  size_t requested = 0;
  while (requested < ids.size()) {
    const auto batch = ids.subspan(requested, std::min(CLOUD_DETAIL_BATCH, ids.size() - requested));
    if (!hub.mailbox.send(mail.from_fp, {{"kind", "pool_detail_request"},
                                         {"pids", JsonArray(batch.begin(), batch.end())}})) {
      hub.groups.log_append(
          "cloud_sync_in",
          {{"peer", peer_label(mail)}, {"ok", false}, {"err", "明细请求寄信失败"}});
      break;
    }
    requested += batch.size();
  }
  return requested;
}

}  // namespace

int request_manifests(const MailContext& hub, std::string_view reason) {
  int asked = 0;
  for (const PushTarget& member : hub.mailbox.other_members()) {
    // Viewers ignore manifest requests, so mailing them would be wasted.
    if (member.role != siblings::VIEWER && request_page(hub, member.id, 0)) ++asked;
  }
  if (asked > 0) {
    hub.log("云端池子对齐：已向 {} 个对端请求池子清单（{}）", asked, reason);
    hub.groups.log_append("cloud_sync_out", {{"peers", asked}, {"note", reason}});
  }
  return asked;
}

JsonObject manifest_reply(store::Database& db, const JsonObject& request) {
  // The cursor comes from the peer, and a negative one is treated as the start.
  const int64_t cursor = std::max<int64_t>(cursor_of(request), 0);
  store::ManifestPage page = store::pool_manifest_page(db, cursor, CLOUD_MANIFEST_PAGE);
  const JsonArray due = store::pool_tombstones_since(db, text_or_empty(request["tombSince"]),
                                                     text_or_empty(request["tombAfter"]));

  const auto reply = [&](const JsonArray& entries, const JsonArray& tombs) {
    // An entry that fits no mail is stepped over, or it would hide all those behind it.
    const int64_t step = std::max<int64_t>(std::ssize(entries), 1);
    // `next` counts the entries really sent: at cursor 120 of 300, a full page of 120 leads to
    // 240, but one trimmed to 84 leads to 204. At cursor 240 the last 60 entries give null, which
    // ends the pass. Comparing with `total - cursor` avoids an overflow when the peer sends a huge
    // cursor.
    JsonObject body{{"kind", "pool_manifest_response"},
                    {"cursor", cursor},
                    {"total", page.total},
                    {"products", entries},
                    {"next", step < page.total - cursor ? Json(cursor + step) : Json()}};
    if (tombs.empty()) return body;
    // More may be waiting either because the mail had no room for some, or because the store
    // returned a full page.
    const bool more = tombs.size() < due.size() || std::ssize(due) == store::TOMBSTONE_PAGE;
    body.update({{"tombs", tombs}, {"tombTruncated", more}});
    return body;
  };
  // Tombstones are fitted first, against a page without entries, and the entries then share what
  // room is left.
  JsonArray tombs = cloud_fit(due, [&](const JsonArray& some) { return reply({}, some); });
  JsonArray entries =
      cloud_fit(page.entries, [&](const JsonArray& some) { return reply(some, tombs); });
  if (entries.empty() && !page.entries.empty()) {
    // Tombstones page along with any page, but an entry passed over waits for the next pass.
    const JsonArray first{page.entries.front()};
    // Reached when not one entry fitted. If the first entry fits without tombstones, they were in
    // the way, so it is kept and they are trimmed around it. Otherwise the entry is too large by
    // itself, and the reply goes out without it.
    if (cloud_payload_size(reply(first, {})) <= CLOUD_MAIL_BUDGET) {
      tombs =
          cloud_fit(std::move(tombs), [&](const JsonArray& some) { return reply(first, some); });
      entries = first;
    }
  }
  return reply(entries, tombs);
}

void apply_manifest_request(const MailContext& hub, const Mail& mail) {
  if (mail.from_fp.empty()) return;
  if (hub.is_viewer()) {
    return hub.log("云端池子清单请求已忽略（{}）：本机为观察者身份，不提供池子数据",
                   mail.from_name);
  }
  const JsonObject reply = manifest_reply(hub.db, mail.payload);
  const size_t entries = reply["products"].items().size();
  const bool sent = hub.mailbox.send(mail.from_fp, reply);
  hub.log("云端池子清单请求（{}）：{}", mail.from_name,
          sent ? fmt::format("回 {}/{} 件", entries, reply["total"].as_int()) : "回寄失败");
  hub.groups.log_append("cloud_sync_reply", {{"peer", mail.label()},
                                             {"products", entries},
                                             {"ok", sent},
                                             {"err", sent ? "" : REPLY_FAILED}});
}

void apply_manifest_response(const MailContext& hub, const Mail& mail) {
  // An empty product list passes, since such a reply can still bring tombstones or a next page.
  if (mail.from_fp.empty() || !mail["products"].is_array()) return;
  // Must come before the comparison, which should see the pool with the peer's removals already
  // made.
  follow_tombstones(hub, mail);

  const JsonArray& page = mail["products"].items();
  const store::PoolDiff::Result diff =
      store::PoolDiff(hub.db).against(page, hub.config.group_flag(FOLLOW_REMOVE));
  const size_t requested = request_details(hub, mail, diff.wanted);
  if (!diff.wanted.empty()) {
    hub.log("云端池子对齐：{} 清单 {} 件，本地缺 {} 件（已请求 {} 件明细）", peer_label(mail),
            page.size(), diff.wanted.size(), requested);
  }
  hub.groups.log_append("manifest_in", {{"peer", peer_label(mail)},
                                        {"total", page.size()},
                                        {"want", diff.wanted.size()},
                                        {"tombBlocked", diff.blocked},
                                        {"detailReq", requested}});

  const Json& next = mail["next"];
  // The cursor has to grow: a reply for 120 whose `next` is 120 ends the pass, where following it
  // would ask for the same page forever. The next page is asked for even when a detail request
  // failed.
  if (next.is_int() && next.as_int() > cursor_of(mail.payload)) {
    request_page(hub, mail.from_fp, next.as_int());
  }
}

}  // namespace tesmar::hub
