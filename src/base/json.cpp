#include "base/json.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace tesmar {
namespace {

// Up to here a scan is faster than hashing, and most objects are this small.
constexpr size_t MAX_UNINDEXED = 32;

}  // namespace

struct JsonObject::Index {
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> position;
};

JsonObject::JsonObject() = default;
JsonObject::JsonObject(JsonObject&& other) noexcept = default;
JsonObject::~JsonObject() = default;

JsonObject::JsonObject(std::initializer_list<Literal> members) {
  reserve(members.size());
  for (const Literal& member : members) set(member.key, std::move(member.value));
}

JsonObject::JsonObject(const JsonObject& other) : members_(other.members_) {
  rebuild_index();
}

JsonObject& JsonObject::operator=(JsonObject other) noexcept {
  members_.swap(other.members_);
  index_.swap(other.index_);
  return *this;
}

const Json* JsonObject::find(std::string_view key) const {
  if (index_) {
    const auto found = index_->position.find(key);
    return found == index_->position.end() ? nullptr : &members_[found->second].value;
  }
  for (const Member& member : members_) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

Json* JsonObject::find(std::string_view key) {
  return const_cast<Json*>(std::as_const(*this).find(key));
}

const Json& JsonObject::operator[](std::string_view key) const {
  static const Json null;
  const Json* value = find(key);
  return value ? *value : null;
}

Json& JsonObject::set(std::string_view key, Json value) {
  if (Json* known = find(key)) return *known = std::move(value);
  members_.push_back({std::string(key), std::move(value)});
  if (index_) {
    index_->position.emplace(members_.back().key, members_.size() - 1);
  } else {
    rebuild_index();
  }
  return members_.back().value;
}

void JsonObject::update(const JsonObject& other) {
  for (const auto& [key, value] : other) set(key, value);
}

Json JsonObject::take(std::string_view key) {
  const auto found = std::ranges::find(members_, key, &Member::key);
  if (found == members_.end()) return {};
  Json value = std::move(found->value);
  members_.erase(found);
  rebuild_index();
  return value;
}

void JsonObject::reserve(size_t count) {
  members_.reserve(count);
}

bool JsonObject::operator==(const JsonObject& other) const {
  return size() == other.size() && std::ranges::all_of(members_, [&](const Member& member) {
           const Json* theirs = other.find(member.key);
           return theirs && *theirs == member.value;
         });
}

void JsonObject::rebuild_index() {
  index_.reset();
  if (members_.size() <= MAX_UNINDEXED) return;
  index_ = std::make_unique<Index>();
  for (size_t i = 0; i < members_.size(); ++i) index_->position.emplace(members_[i].key, i);
}

const JsonObject& Json::members() const {
  static const JsonObject none;
  return is_object() ? as_object() : none;
}

const JsonArray& Json::items() const {
  static const JsonArray none;
  return is_array() ? as_array() : none;
}

bool Json::operator==(const Json& other) const {
  return value_ == other.value_;
}

void Json::throw_wrong_kind(const char* wanted) const {
  static constexpr std::array KINDS{"null",       "a boolean", "an integer", "a long integer",
                                    "a fraction", "a text",    "a list",     "an object"};
  throw Error("TypeError", fmt::format("expected {}, got {}", wanted, KINDS.at(value_.index())));
}

}  // namespace tesmar
