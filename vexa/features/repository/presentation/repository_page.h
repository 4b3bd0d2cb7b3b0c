#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "vexa/app/windows/repository_actions.h"
#include "vexa/features/repository/domain/changes_tab.h"
#include "vexa/features/repository/domain/repository_layout.h"
#include "vexa_ui/src/controls/workbench_chrome.h"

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
class ProgressEdge;
class SidebarDrawer;
class RepositoryPageActions;
class RepositoryPageState;
class WindowBloc;
struct ChangeMenuTarget;
struct ChangeStatusMenu;
class AppMenuButton;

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
  // The changes toolbar's status menu as it opens now, and its choice ("kind:added", …).
  ChangeStatusMenu statusMenu() const;
  void chooseStatus(const QString& value);
  // Empties the filter text and sets every filter back: no kinds, no images only, all groups.
  void clearFilters();
  QPushButton* queueButton() const { return queueButton_; }
  AppMenuButton* queueMenu() const { return queueMenu_; }
  QWidget* gitMissingNotice() const { return gitMissing_; }
  std::optional<QString> bannerText() const;
  bool sidebarShown() const;
  // The rail of areas (wide windows with a repository); null when not shown.
  WorkbenchRail* rail() const;
  // The drawer that holds the sidebar of a narrow window.
  void openDrawer();
  bool drawerOpen() const;
  // The section tab; null when the bar shows none.
  WorkbenchTab* sectionTab(WorkbenchSection section) const;
  const ChangesTab& changesTab() const { return changesTab_; }
  // The progress edge over the repository area.
  ProgressEdge& workingEdge() const { return *edge_; }
  // The bar of an unfinished merge, rebase, cherry-pick or revert; null while none is unfinished.
  QWidget* operationBar() const { return operationBar_; }
  // The text scale the page lays out and paints with: the root's pixel size over 13.
  double textScale() const;

 public Q_SLOTS:
  // A command id of the window's keys: "refresh", "filter", "commit", "open", "terminal", …
  void command(const QString& id);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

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
  void refreshFrame();
  void refreshSectionBar();
  void refreshOperationBar();
  QWidget* buildSidebar(QWidget* parent, QLabel** branch);
  QWidget* buildSectionBar();
  QWidget* buildHeader();
  QWidget* buildGitMissing();
  QList<GitChange> allChanges() const;

  std::unique_ptr<RepositoryPageState> state_;
  std::unique_ptr<RepositoryPageActions> actions_;
  RepositoryLayout layout_;
  bool refreshQueued_ = false;
  bool restoredChecked_ = false;
  double shownScale_ = 1.0;
  QString headerKey_;

  QVBoxLayout* column_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* notices_ = nullptr;
  QVBoxLayout* noticeColumn_ = nullptr;
  QWidget* gitMissing_ = nullptr;
  QLabel* banner_ = nullptr;
  QWidget* bannerBox_ = nullptr;
  QLabel* windowNotice_ = nullptr;
  QWidget* body_ = nullptr;
  QHBoxLayout* bodyRow_ = nullptr;
  QWidget* rail_ = nullptr;
  QString railKey_;
  QWidget* panel_ = nullptr;
  ProgressEdge* edge_ = nullptr;
  QWidget* area_ = nullptr;
  QWidget* sectionBar_ = nullptr;
  QString sectionKey_;
  QWidget* operationBar_ = nullptr;
  QString operationKey_;
  SidebarDrawer* drawer_ = nullptr;
  ChangesTab changesTab_;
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
  QPushButton* queueButton_ = nullptr;
  AppMenuButton* queueMenu_ = nullptr;
  QPushButton* statusButton_ = nullptr;
  AppMenuButton* statusMenu_ = nullptr;
  QPushButton* imagesOnly_ = nullptr;
  QPushButton* showHidden_ = nullptr;
  QPushButton* clearFilters_ = nullptr;
  QList<QPushButton*> groupChips_;
  ChangeCounts counts_;
  int vxignored_ = 0;
  ChangeListModel* listModel_ = nullptr;
  ChangeListView* list_ = nullptr;
};

// Installs the maker with which windows build their repository page.
void installRepositoryPage();

}  // namespace vexa
