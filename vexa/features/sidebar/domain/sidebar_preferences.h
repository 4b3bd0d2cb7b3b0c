#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace vexa {

using Json = nlohmann::ordered_json;

// How the unpinned projects are ordered.
enum class ProjectSort { manual, name, size };
// "manual", "name", "size".
QString toStored(ProjectSort sort);
// The value whose name equals the text exactly; manual for anything else.
ProjectSort parseProjectSort(const Json& value);
// The short label the sort menu shows.
QString label(ProjectSort sort);

// One trail's sidebar: search text, folds, scroll offset, width, project list height and sort.
// Every value obeys the rules below, however it was made.
class SidebarPreferences {
 public:
  static constexpr double kDefaultWidth = 188;
  static constexpr double kMinWidth = 160;
  static constexpr double kMaxWidth = 320;
  static constexpr double kMaxScroll = 10'000'000;
  static constexpr double kMinProjectsHeight = 48;
  static constexpr double kMaxProjectsHeight = 4000;

  struct Values {
    QString query;
    QSet<QString> collapsed;
    double scrollOffset = 0;
    double width = kDefaultWidth;
    std::optional<double> projectsHeight;
    ProjectSort projectSort = ProjectSort::manual;
  };
  // The named arguments of copy: an absent one keeps its field. For the projects height an
  // absent argument keeps it, a present none clears it.
  struct Changes {
    std::optional<QString> query;
    std::optional<QSet<QString>> collapsed;
    std::optional<double> scrollOffset;
    std::optional<double> width;
    std::optional<std::optional<double>> projectsHeight;
    std::optional<ProjectSort> projectSort;
  };

  SidebarPreferences() : SidebarPreferences(Values{}) {}
  explicit SidebarPreferences(Values values);

  const QString& query() const { return query_; }
  const QSet<QString>& collapsed() const { return collapsed_; }
  double scrollOffset() const { return scrollOffset_; }
  double width() const { return width_; }
  const std::optional<double>& projectsHeight() const { return projectsHeight_; }
  ProjectSort projectSort() const { return projectSort_; }

  SidebarPreferences copy(const Changes& changes) const;
  Json toJson() const;
  // Lenient: a member of the wrong type takes its default; never fails.
  static SidebarPreferences fromJson(const Json& value);
  bool operator==(const SidebarPreferences&) const = default;

 private:
  QString query_;
  QSet<QString> collapsed_;
  double scrollOffset_;
  double width_;
  std::optional<double> projectsHeight_;
  ProjectSort projectSort_;
};

size_t qHash(const SidebarPreferences& preferences, size_t seed = 0);

// The observable sidebar preferences of one trail; tells its listeners (changed) only when a new
// value differs from the current one. Lives on the UI thread.
class SidebarState : public QObject {
  Q_OBJECT

 public:
  explicit SidebarState(std::optional<SidebarPreferences> initial = std::nullopt,
                        std::function<void()> onChanged = {}, QObject* parent = nullptr);

  const SidebarPreferences& value() const { return value_; }
  // Sets a value; answers it. Listeners hear of it only when it differs.
  const SidebarPreferences& set(SidebarPreferences value);

  const SidebarPreferences& resize(double width);
  const SidebarPreferences& scrollTo(double offset);
  // A new text also resets the scroll offset, in the same change.
  const SidebarPreferences& search(const QString& text);
  const SidebarPreferences& toggle(const QString& key);
  const SidebarPreferences& sortProjects(ProjectSort sort);
  // None clears the height back to the computed default.
  const SidebarPreferences& resizeProjects(std::optional<double> height);

 signals:
  void changed();

 private:
  SidebarPreferences value_;
};

}  // namespace vexa
