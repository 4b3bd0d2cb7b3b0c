#include "vexa/features/sidebar/domain/sidebar_preferences.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {

double clampOr(double value, double low, double high, double otherwise) {
  if (!std::isfinite(value)) return otherwise;
  return std::clamp(value, low, high);
}

std::optional<double> numberOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

}  // namespace

QString toStored(ProjectSort sort) {
  switch (sort) {
    case ProjectSort::name:
      return QStringLiteral("name");
    case ProjectSort::size:
      return QStringLiteral("size");
    case ProjectSort::manual:
      break;
  }
  return QStringLiteral("manual");
}

ProjectSort parseProjectSort(const Json& value) {
  if (!value.is_string()) return ProjectSort::manual;
  const QString text = fromStd(value.get<std::string>());
  if (text == QLatin1String("name")) return ProjectSort::name;
  if (text == QLatin1String("size")) return ProjectSort::size;
  return ProjectSort::manual;
}

QString label(ProjectSort sort) {
  switch (sort) {
    case ProjectSort::name:
      return QStringLiteral("By name");
    case ProjectSort::size:
      return QStringLiteral("By size");
    case ProjectSort::manual:
      break;
  }
  return QStringLiteral("Manual order");
}

SidebarPreferences::SidebarPreferences(Values values)
    : query_(std::move(values.query)),
      collapsed_(std::move(values.collapsed)),
      scrollOffset_(clampOr(values.scrollOffset, 0, kMaxScroll, 0)),
      width_(clampOr(values.width, kMinWidth, kMaxWidth, kDefaultWidth)),
      projectSort_(values.projectSort) {
  if (values.projectsHeight && std::isfinite(*values.projectsHeight)) {
    projectsHeight_ = std::clamp(*values.projectsHeight, kMinProjectsHeight, kMaxProjectsHeight);
  }
}

SidebarPreferences SidebarPreferences::copy(const Changes& changes) const {
  Values values;
  values.query = changes.query.value_or(query_);
  values.collapsed = changes.collapsed.value_or(collapsed_);
  values.scrollOffset = changes.scrollOffset.value_or(scrollOffset_);
  values.width = changes.width.value_or(width_);
  values.projectsHeight = changes.projectsHeight ? *changes.projectsHeight : projectsHeight_;
  values.projectSort = changes.projectSort.value_or(projectSort_);
  return SidebarPreferences(std::move(values));
}

Json SidebarPreferences::toJson() const {
  QStringList keys(collapsed_.begin(), collapsed_.end());
  std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
  Json folds = Json::array();
  for (const QString& key : keys) folds.push_back(key);
  Json object = Json::object();
  object["query"] = query_;
  object["collapsed"] = std::move(folds);
  object["scrollOffset"] = scrollOffset_;
  object["width"] = width_;
  if (projectsHeight_) object["projectsHeight"] = *projectsHeight_;
  if (projectSort_ != ProjectSort::manual) object["projectSort"] = toStored(projectSort_);
  return object;
}

SidebarPreferences SidebarPreferences::fromJson(const Json& value) {
  Values values;
  if (!value.is_object()) return SidebarPreferences(values);
  values.query = jsonString(value, "query").value_or(QString());
  const auto folds = value.find("collapsed");
  if (folds != value.end() && folds->is_array()) {
    for (const Json& key : *folds) {
      if (key.is_string()) values.collapsed.insert(fromStd(key.get<std::string>()));
    }
  }
  values.scrollOffset = numberOf(value, "scrollOffset").value_or(0);
  values.width = numberOf(value, "width").value_or(kDefaultWidth);
  values.projectsHeight = numberOf(value, "projectsHeight");
  const auto sort = value.find("projectSort");
  if (sort != value.end()) values.projectSort = parseProjectSort(*sort);
  return SidebarPreferences(std::move(values));
}

size_t qHash(const SidebarPreferences& preferences, size_t seed) {
  size_t folds = 0;
  for (const QString& key : preferences.collapsed()) folds ^= qHash(key);
  return qHashMulti(seed, preferences.query(), folds, preferences.scrollOffset(), preferences.width(),
                    preferences.projectsHeight().value_or(-1), static_cast<int>(preferences.projectSort()));
}

SidebarState::SidebarState(std::optional<SidebarPreferences> initial, std::function<void()> onChanged,
                           QObject* parent)
    : QObject(parent), value_(initial.value_or(SidebarPreferences())) {
  if (onChanged) connect(this, &SidebarState::changed, this, std::move(onChanged));
}

const SidebarPreferences& SidebarState::set(SidebarPreferences value) {
  if (value == value_) return value_;
  value_ = std::move(value);
  emit changed();
  return value_;
}

const SidebarPreferences& SidebarState::resize(double width) { return set(value_.copy({.width = width})); }

const SidebarPreferences& SidebarState::scrollTo(double offset) {
  return set(value_.copy({.scrollOffset = offset}));
}

const SidebarPreferences& SidebarState::search(const QString& text) {
  if (text == value_.query()) return value_;
  return set(value_.copy({.query = text, .scrollOffset = 0.0}));
}

const SidebarPreferences& SidebarState::toggle(const QString& key) {
  QSet<QString> folds = value_.collapsed();
  if (!folds.remove(key)) folds.insert(key);
  return set(value_.copy({.collapsed = folds}));
}

const SidebarPreferences& SidebarState::sortProjects(ProjectSort sort) {
  return set(value_.copy({.projectSort = sort}));
}

const SidebarPreferences& SidebarState::resizeProjects(std::optional<double> height) {
  SidebarPreferences::Changes changes;
  changes.projectsHeight = height;
  return set(value_.copy(changes));
}

}  // namespace vexa
