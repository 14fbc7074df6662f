/*
 * Drives the mail exchange with two repeating tasks. The frequent one polls the mailbox and hands
 * each envelope to the handler listed for the payload's kind; handlers may send mails in turn,
 * which the other hubs collect in the same way. The rare one asks the peers for their manifests,
 * to catch what pushes did not bring. The other methods pass straight on to the mailbox or to the
 * mail helpers.
 */
#include "hub/cloud/cloud_sync.h"

#include <array>

#include "base/loose.h"
#include "hub/cloud/detail_mails.h"
#include "hub/cloud/manifest_mails.h"
#include "hub/cloud/meta_mails.h"
#include "hub/cloud/pool_mails.h"

namespace tesmar::hub {
namespace {

// The start messages below repeat these times as text, so a change here needs one there.
constexpr Schedule MAIL_SCHEDULE{.first = Seconds(15), .every = Seconds(20)};
constexpr Schedule ALIGNMENT_SCHEDULE{.first = Seconds(120), .every = std::chrono::hours(6)};

struct MailKind {
  std::string_view name;
  void (*apply)(const MailContext&, const Mail&);
};

// A kind without a row here is passed over silently, so a new handler takes effect only once it is
// listed.
constexpr std::array MAIL_KINDS{
    MailKind{"pool_push", apply_pool_push},
    MailKind{"pool_remove", apply_pool_remove},
    MailKind{"meta_request", apply_meta_request},
    MailKind{"meta_response", apply_meta_response},
    MailKind{"meta_push", apply_meta_push},
    MailKind{"pool_manifest_request", apply_manifest_request},
    MailKind{"pool_manifest_response", apply_manifest_response},
    MailKind{"pool_detail_request", apply_detail_request},
    MailKind{"pool_detail_response", apply_detail_response},
};

// An unknown kind may be a newer hub's, and is no error.
void cloud_mail_apply(const MailContext& hub, const JsonObject& envelope) {
  // `Mail` holds the payload by reference, so a handler that puts off work must copy what it
  // needs.
  const Mail mail{
      .from_fp = trimmed_text(envelope["from_fp"]),
      .from_name = siblings::peer_name(text_or_empty(envelope["from_name"])),
      .from_name_as_sent = siblings::peer_name(member_text(envelope, "from_name", "None")),
      .payload = envelope["payload"].members()};
  for (const MailKind& kind : MAIL_KINDS) {
    if (mail["kind"] == kind.name) return kind.apply(hub, mail);
  }
}

}  // namespace

bool CloudSync::cloud_mail_send(const std::string& to_fp, const JsonObject& payload) {
  return hub_.mailbox.send(to_fp, payload);
}

std::vector<PushTarget> CloudSync::cloud_push_targets() {
  return hub_.mailbox.other_members();
}

void CloudSync::cloud_remove_event(const std::vector<std::string>& product_ids,
                                   const std::string& from_name) {
  mail_remove_event(hub_, product_ids, from_name);
}

int CloudSync::cloud_pool_pull_all(std::string_view reason) {
  return request_manifests(hub_, reason);
}

void CloudSync::collect_mail() const {
  for (const Json& envelope : hub_.mailbox.poll()) {
    // The try sits inside the loop, so a mail that throws does not hold back those after it. An
    // exception from `poll` itself goes to the task's failure handler.
    try {
      cloud_mail_apply(hub_, envelope.as_object());
    } catch (const std::exception& error) {
      hub_.log.failure("云端信件落库异常: ", error);
    }
  }
}

void CloudSync::start_cloud_group_mail(Tasks& tasks) const {
  tasks.repeat(
      MAIL_SCHEDULE, [this] { collect_mail(); }, hub_.log.on_failure("云端信箱取件异常: "));
  hub_.log("云端信箱取件线程已启动（15s 首跑，此后 20s 一轮，取件兼在线心跳）");
}

// The repeating task keeps `this`, so the object must live as long as the task can run.
void CloudSync::start_cloud_pool_sync(Tasks& tasks) {
  tasks.repeat(
      ALIGNMENT_SCHEDULE, [this] { cloud_pool_pull_all("兜底对齐"); },
      hub_.log.on_failure("云端池子兜底对齐异常: "));
  hub_.log("云端池子兜底对齐线程已启动（120s 首跑，此后 6 小时一轮；日常一致性由修改即推送承担）");
}

}  // namespace tesmar::hub
