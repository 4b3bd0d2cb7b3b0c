#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "vexa/app/windows/repository_actions.h"
#include "vexa/features/repository/domain/repository_layout.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace vexa {

class ChangeListModel;
class ChangeListView;
class GitWorkspace;
class PanelDivider;
class RepositoryPageActions;
class RepositoryPageState;
class WindowBloc;
struct ChangeMenuTarget;

// The repository page of a window: the header with the branch and the running operation, the
// notices, the sidebar, the changed files with the commit composer, and the review side.
class RepositoryPage : public QWidget {
  Q_OBJECT

 public:
  RepositoryPage(WindowBloc& bloc, RepositoryActions actions, GitWorkspace& workspace, QWidget* parent = nullptr);
  ~RepositoryPage() override;

  RepositoryPageState& state() const { return *state_; }
  RepositoryPageActions& actions() const { return *actions_; }
  const RepositoryLayout& layout() const { return layout_; }

  // What the header names: the branch, or "Detached at <commit>"; empty before the first read.
  QString branchText() const;
  QString summaryText() const;
  ChangeListModel& listModel() const { return *listModel_; }
  ChangeListView& listView() const { return *list_; }
  QLineEdit& filterField() const { return *filter_; }
  // The texts of a row's context menu, in order, disabled ones marked with a leading "-".
  QStringList menuTexts(const ChangeMenuTarget& target) const;
  // Runs the menu entry with the label for the target.
  void chooseMenu(const ChangeMenuTarget& target, const QString& label);
  QWidget* gitMissingNotice() const { return gitMissing_; }
  std::optional<QString> bannerText() const;
  bool sidebarShown() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct MenuEntry;
  QList<MenuEntry> menuEntries(const ChangeMenuTarget& target) const;
  void scheduleRefresh();
  void refresh();
  void refreshHeader();
  void refreshNotices();
  void refreshFiles();
  void refreshComposer();
  void relayout();
  QWidget* buildHeader();
  QWidget* buildGitMissing();
  QList<GitChange> allChanges() const;

  std::unique_ptr<RepositoryPageState> state_;
  std::unique_ptr<RepositoryPageActions> actions_;
  RepositoryLayout layout_;
  bool refreshQueued_ = false;
  QString headerKey_;

  QVBoxLayout* column_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* notices_ = nullptr;
  QVBoxLayout* noticeColumn_ = nullptr;
  QWidget* gitMissing_ = nullptr;
  QLabel* banner_ = nullptr;
  QWidget* bannerBox_ = nullptr;
  QLabel* windowNotice_ = nullptr;
  QWidget* sidebar_ = nullptr;
  QLabel* sidebarBranch_ = nullptr;
  PanelDivider* sidebarDivider_ = nullptr;
  QWidget* filesPane_ = nullptr;
  PanelDivider* fileDivider_ = nullptr;
  QWidget* review_ = nullptr;
  PanelDivider* composerDivider_ = nullptr;
  QWidget* composerColumn_ = nullptr;
  QVBoxLayout* composerHome_ = nullptr;
  QVBoxLayout* filesColumn_ = nullptr;
  QWidget* composer_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QPushButton* commit_ = nullptr;
  QLabel* summary_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QPushButton* treeToggle_ = nullptr;
  ChangeListModel* listModel_ = nullptr;
  ChangeListView* list_ = nullptr;
};

// Installs the maker with which windows build their repository page.
void installRepositoryPage();

}  // namespace vexa
