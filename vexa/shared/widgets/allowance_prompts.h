#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "vexa/core/git/user_allowances.h"

namespace vexa {

class AppSegmentedControl;
class GitWorkspace;
struct ComputerUseGrant;
struct ProjectProfile;

struct AllowanceSection {
  QString title;
  QStringList items;
  bool numbered = false;
};

// One question a feature asks before it acts for the user without a click each time.
struct AllowanceRequest {
  QString feature;
  QString title;
  QString question;
  QString explanation;
  QList<AllowanceSection> sections;
  std::optional<QString> chatId;
  std::optional<QString> chatLabel;
  std::optional<QString> projectId;
  std::optional<QString> projectName;
  bool once = false;
  bool everywhere = false;
  std::vector<std::pair<QString, QString>> levels;  // identifier → button label, in order

  // Chat, project, everywhere, then "only this time" (none); the first is preselected.
  QList<std::optional<AllowanceScope>> choices() const;
};

struct AllowanceAnswer {
  bool allowed = false;
  std::optional<QString> level;
  std::optional<AllowanceScope> scope;
  bool operator==(const AllowanceAnswer&) const = default;
};

// The question dialog; finished() carries the answer, or none when it was dismissed.
class AllowanceDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AllowanceDialog(AllowanceRequest request, QWidget* parent = nullptr);
  const std::optional<AllowanceAnswer>& answer() const { return answer_; }
  std::optional<AllowanceScope> choice() const { return choice_; }
  AppSegmentedControl* keepFor() const { return keepFor_; }
  static QString choiceLabel(const AllowanceRequest& request, const std::optional<AllowanceScope>& choice);

 private:
  void answerWith(bool allowed, const std::optional<QString>& level);
  AllowanceRequest request_;
  std::optional<AllowanceScope> choice_;
  std::optional<AllowanceAnswer> answer_;
  AppSegmentedControl* keepFor_ = nullptr;
};

// One titled list inside the dialog.
QWidget* allowanceSectionView(const AllowanceSection& section, QWidget* parent);

// Asks once: a kept answer decides without a dialog; a new answer with a scope is kept (and saved
// before this returns). A dismissed dialog refuses for this time and keeps nothing.
QCoro::Task<bool> askAllowance(QWidget* context, GitWorkspace& workspace, AllowanceRequest request);
// Records that the user's own click allowed the feature for the chat.
QCoro::Task<void> keepClickAnswer(GitWorkspace& workspace, QString chatId, QString feature,
                                  std::optional<QString> projectId, QString title);
// False only when a kept answer says no.
bool clickAllows(const GitWorkspace& workspace, const QString& feature, const std::optional<QString>& projectId,
                 const std::optional<QString>& chatId = std::nullopt);

// How the privacy list describes a kept answer: "Read and act in chat 1a2b3c4d".
QString allowanceScopeLabel(const Allowance& allowance, const QList<ProjectProfile>& projects,
                            const QList<ComputerUseGrant>& grants,
                            const std::function<std::optional<QString>(const QString&)>& chatTitle = {});
QString allowanceScopeLabel(const Allowance& allowance, const GitWorkspace& workspace,
                            const std::function<std::optional<QString>(const QString&)>& chatTitle = {});

}  // namespace vexa
