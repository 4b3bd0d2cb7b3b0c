#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {

using Json = nlohmann::ordered_json;

// How far a standing answer holds.
enum class AllowanceScope { chat, project, everywhere };

template <>
struct StoredMembers<AllowanceScope> {
  static constexpr AllowanceScope all[] = {AllowanceScope::chat, AllowanceScope::project,
                                           AllowanceScope::everywhere};
};
QString toStored(AllowanceScope scope);
// The scope a stored value names (a string equal to a member's name), or absent.
std::optional<AllowanceScope> allowanceScopeOf(const Json& value);

// The user's standing answer to one question a feature asks before acting on their behalf.
struct Allowance {
  QString feature;
  QString title;
  AllowanceScope scope = AllowanceScope::everywhere;
  QString target;  // chat id, project id, or empty for everywhere
  bool allowed = false;
  WallTime at;
  std::optional<QString> level;

  // "<feature>|<scope>|<target>": at most one answer per key is kept.
  QString key() const;
  Json toJson() const;
  // Absent for anything that is not a well-formed stored answer.
  static std::optional<Allowance> fromJson(const Json& value);

  bool operator==(const Allowance&) const = default;
};

// The answers in the order they were put, at most `maxCount`, one per key.
class UserAllowances {
 public:
  static constexpr int maxCount = 1000;

  UserAllowances() = default;
  // As if each were put in turn.
  explicit UserAllowances(const QList<Allowance>& allowances);

  const QList<Allowance>& items() const { return items_; }
  int size() const { return items_.size(); }
  bool isEmpty() const { return items_.isEmpty(); }

  // The most specific answer: the chat's, else the project's, else the one for everywhere.
  std::optional<Allowance> find(const QString& feature,
                                const std::optional<QString>& chatId = std::nullopt,
                                const std::optional<QString>& projectId = std::nullopt) const;
  // Absent while the feature is undecided.
  std::optional<bool> allowed(const QString& feature,
                              const std::optional<QString>& chatId = std::nullopt,
                              const std::optional<QString>& projectId = std::nullopt) const;

  UserAllowances put(const Allowance& allowance) const;
  UserAllowances without(const QString& key) const;

  bool operator==(const UserAllowances&) const = default;

 private:
  QList<Allowance> items_;
};

}  // namespace vexa
