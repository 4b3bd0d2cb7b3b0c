#include "vexa/core/git/user_allowances.h"

#include "vexa_chat/src/activity/iso_time.h"
#include "vexa_chat/src/activity/stored_enum_json.h"
#include "vexa_chat/src/base/json.h"

#include <QSet>
#include <algorithm>

namespace vexa {

QString toStored(AllowanceScope scope) {
  switch (scope) {
    case AllowanceScope::chat:
      return QStringLiteral("chat");
    case AllowanceScope::project:
      return QStringLiteral("project");
    case AllowanceScope::everywhere:
      return QStringLiteral("everywhere");
  }
  return {};
}

std::optional<AllowanceScope> allowanceScopeOf(const Json& value) {
  return fromStoredJson<AllowanceScope>(value);
}

QString Allowance::key() const {
  return feature + QLatin1Char('|') + toStored(scope) + QLatin1Char('|') + target;
}

Json Allowance::toJson() const {
  Json json = Json::object();
  json["feature"] = feature;
  json["title"] = title;
  json["scope"] = toStored(scope);
  if (!target.isEmpty()) json["target"] = target;
  json["allowed"] = allowed;
  if (level) json["level"] = *level;
  json["at"] = formatIsoTime(at);
  return json;
}

std::optional<Allowance> Allowance::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Allowance result;
  auto feature = value.find("feature");
  if (feature == value.end() || !feature->is_string() || feature->get<std::string>().empty()) {
    return std::nullopt;
  }
  result.feature = fromStd(feature->get<std::string>());
  auto title = value.find("title");
  if (title == value.end() || !title->is_string()) return std::nullopt;
  result.title = fromStd(title->get<std::string>());
  auto scope = value.find("scope");
  if (scope == value.end()) return std::nullopt;
  auto parsedScope = allowanceScopeOf(*scope);
  if (!parsedScope) return std::nullopt;
  result.scope = *parsedScope;
  if (auto target = value.find("target"); target != value.end()) {
    if (!target->is_string()) return std::nullopt;
    result.target = fromStd(target->get<std::string>());
  }
  if (result.target.isEmpty() != (result.scope == AllowanceScope::everywhere)) return std::nullopt;
  auto allowed = value.find("allowed");
  if (allowed == value.end() || !allowed->is_boolean()) return std::nullopt;
  result.allowed = allowed->get<bool>();
  auto at = value.find("at");
  if (at == value.end() || !at->is_string()) return std::nullopt;
  auto time = parseIsoTime(fromStd(at->get<std::string>()));
  if (!time) return std::nullopt;
  result.at = *time;
  if (auto level = value.find("level"); level != value.end() && level->is_string()) {
    result.level = fromStd(level->get<std::string>());
  }
  return result;
}

UserAllowances::UserAllowances(const QList<Allowance>& allowances) {
  // As sequential puts: a later answer under a key replaces the earlier one and stands at its place.
  QSet<QString> seen;
  QList<Allowance> kept;
  for (auto it = allowances.crbegin(); it != allowances.crend(); ++it) {
    const QString key = it->key();
    if (seen.contains(key)) continue;
    seen.insert(key);
    kept.append(*it);
  }
  std::reverse(kept.begin(), kept.end());
  while (kept.size() > maxCount) {
    auto chat = std::find_if(kept.begin(), kept.end(),
                             [](const Allowance& a) { return a.scope == AllowanceScope::chat; });
    kept.erase(chat != kept.end() ? chat : kept.begin());
  }
  items_ = std::move(kept);
}

std::optional<Allowance> UserAllowances::find(const QString& feature,
                                              const std::optional<QString>& chatId,
                                              const std::optional<QString>& projectId) const {
  auto last = [&](AllowanceScope scope, const QString& target) -> std::optional<Allowance> {
    for (auto it = items_.crbegin(); it != items_.crend(); ++it) {
      if (it->feature == feature && it->scope == scope && it->target == target) return *it;
    }
    return std::nullopt;
  };
  if (chatId) {
    if (auto found = last(AllowanceScope::chat, *chatId)) return found;
  }
  if (projectId) {
    if (auto found = last(AllowanceScope::project, *projectId)) return found;
  }
  return last(AllowanceScope::everywhere, QString());
}

std::optional<bool> UserAllowances::allowed(const QString& feature,
                                            const std::optional<QString>& chatId,
                                            const std::optional<QString>& projectId) const {
  if (auto found = find(feature, chatId, projectId)) return found->allowed;
  return std::nullopt;
}

UserAllowances UserAllowances::put(const Allowance& allowance) const {
  QList<Allowance> next = items_;
  next.append(allowance);
  return UserAllowances(next);
}

UserAllowances UserAllowances::without(const QString& key) const {
  UserAllowances result;
  for (const Allowance& allowance : items_) {
    if (allowance.key() != key) result.items_.append(allowance);
  }
  return result;
}

}  // namespace vexa
