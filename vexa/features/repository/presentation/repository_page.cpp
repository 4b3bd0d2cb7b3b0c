#include "vexa/features/repository/presentation/repository_page.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "vexa/app/di/app_services.h"
#include "vexa/core/platform/desktop_actions.h"
#include "vexa/core/platform/open_in_apps.h"
#include "vexa/shared/widgets/open_in_button.h"
#include "vexa/app/windows/repository_page_factory.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_operation.h"
#include "vexa/core/theme/theme_choices.h"
#include "vexa/features/repository/bloc/repository_page_actions.h"
#include "vexa/features/repository/bloc/repository_page_state.h"
#include "vexa/features/repository/presentation/change_list.h"
#include "vexa/features/repository/presentation/change_toolbar.h"
#include "vexa/features/repository/presentation/git_output_dialog.h"
#include "vexa/features/repository/presentation/recovery_area.h"
#include "vexa/features/repository/presentation/repository_menus.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/panel_divider.h"
#include "vexa_ui/src/controls/settings_rows.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/controls/sync_badge_action.h"
#include "vexa_ui/src/controls/workbench_chrome.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/theme_menu_button.h"

namespace vexa {

struct RepositoryPage::MenuEntry {
  QString label;
  bool enabled = true;
  std::function<void()> run;
};

namespace {

QString headCommit(const GitSnapshot& snapshot) { return snapshot.head.value_or(QString()).left(7); }

// The branch as the header names it, with its distance to the upstream.
QString branchLabel(const GitSnapshot& snapshot) {
  if (snapshot.detached()) return QStringLiteral("Detached at ") + headCommit(snapshot);
  return snapshot.branch;
}

std::optional<QString> branchStatus(const GitSnapshot& snapshot) {
  if (const std::optional<GitBranch> current = currentBranch(snapshot)) {
    const GitBranch& branch = *current;
    if (!branch.upstream) return QStringLiteral("No upstream");
    if (branch.upstreamGone) return QStringLiteral("Upstream gone");
    QStringList parts;
    if (branch.ahead > 0) parts << QStringLiteral("↑") + QString::number(branch.ahead);
    if (branch.behind > 0) parts << QStringLiteral("↓") + QString::number(branch.behind);
    return parts.isEmpty() ? QStringLiteral("Up to date with ") + *branch.upstream : parts.join(QLatin1Char(' '));
  }
  if (!snapshot.head) return QStringLiteral("No commits yet");
  return std::nullopt;
}

QLabel* noticeLabel(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, 13, 400, TextRole::onSurface, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

QPushButton* textButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("variant", QStringLiteral("text"));
  // Buttons keep their text; labels beside them give way.
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

void showOperationDetails(QWidget* host, const QString& error, const PageOperation& operation,
                          std::function<void()> showOutput) {
  auto* dialog = new QDialog(host);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Operation details"));
  auto* layout = new QVBoxLayout(dialog);
  auto* text = new QPlainTextEdit(dialog);
  text->setReadOnly(true);
  text->setPlainText(error);
  text->setMinimumSize(640, 360);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(dialog);
  if (operation.error == error && !operation.output.isEmpty()) {
    QPushButton* output = buttons->addButton(QStringLiteral("Git output"), QDialogButtonBox::ActionRole);
    QObject::connect(output, &QPushButton::clicked, dialog, [dialog, showOutput] {
      dialog->close();
      showOutput();
    });
  }
  QPushButton* copy = buttons->addButton(QStringLiteral("Copy details"), QDialogButtonBox::ActionRole);
  QObject::connect(copy, &QPushButton::clicked, dialog, [error] { QApplication::clipboard()->setText(error); });
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  layout->addWidget(buttons);
  dialog->open();
}

QString operationName(GitOperation operation) {
  switch (operation) {
    case GitOperation::merge:
      return QStringLiteral("Merge");
    case GitOperation::rebase:
      return QStringLiteral("Rebase");
    case GitOperation::cherryPick:
      return QStringLiteral("Cherry-pick");
    case GitOperation::revert:
      return QStringLiteral("Revert");
  }
  return {};
}

// The area the rail and the area menu mark, from the window's section flags.
WorkbenchArea currentArea(const WindowUi& ui) {
  if (ui.phone) return WorkbenchArea::phone;
  if (ui.hosts) return WorkbenchArea::hosts;
  if (ui.chat) return WorkbenchArea::chat;
  if (ui.activity || ui.profiles || ui.sessions) return WorkbenchArea::agents;
  if (ui.pipelines) return WorkbenchArea::pipelines;
  if (ui.requests) return WorkbenchArea::requests;
  return WorkbenchArea::repository;
}

WorkbenchSection currentSection(const WindowUi& ui) {
  if (ui.cleanup) return WorkbenchSection::cleanup;
  if (ui.history || ui.historyLocal) return WorkbenchSection::history;
  return WorkbenchSection::changes;
}

}  // namespace

// The sidebar of a narrow window, over the page under a scrim; a press outside it or Escape closes it.
class SidebarDrawer : public QWidget {
 public:
  explicit SidebarDrawer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebar-drawer"));
    setAccessibleName(QStringLiteral("Sidebar"));
  }

  void open(QWidget* content, int width, int top) {
    delete content_;
    content_ = content;
    content->setParent(this);
    width_ = width;
    setGeometry(0, top, parentWidget()->width(), parentWidget()->height() - top);
    content->setGeometry(0, 0, width_, height());
    content->show();
    show();
    raise();
    content->setFocus(Qt::OtherFocusReason);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 82));
    painter.fillRect(QRect(0, 0, width_, height()), themeOf(this)->scheme.surface.toQColor());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (!content_ || !content_->geometry().contains(event->position().toPoint())) hide();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      hide();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(0, 0, width_, height());
  }

 private:
  QPointer<QWidget> content_;
  int width_ = 280;
};

RepositoryPage::RepositoryPage(WindowBloc& bloc, RepositoryActions actions, GitWorkspace& workspace, QWidget* parent)
    : QWidget(parent), state_(std::make_unique<RepositoryPageState>(bloc, workspace)) {
  setObjectName(QStringLiteral("repository-page"));
  setAccessibleName(QStringLiteral("Repository page"));
  setAutoFillBackground(true);
  actions_ = std::make_unique<RepositoryPageActions>(*state_, std::move(actions), this);
  column_ = new QVBoxLayout(this);
  // The panes follow the page's width (relayout); they never hold the window wider than it is.
  column_->setSizeConstraint(QLayout::SetNoConstraint);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  // Notices stack between the header and the panes.
  notices_ = new QWidget(this);
  noticeColumn_ = new QVBoxLayout(notices_);
  noticeColumn_->setContentsMargins(0, 0, 0, 0);
  noticeColumn_->setSpacing(0);
  bannerBox_ = new QWidget(notices_);
  bannerBox_->setObjectName(QStringLiteral("error-banner"));
  bannerBox_->setAutoFillBackground(true);
  {
    auto* row = new QHBoxLayout(bannerBox_);
    row->setContentsMargins(12, 6, 8, 6);
    banner_ = noticeLabel(QString(), bannerBox_);
    banner_->setAccessibleName(QStringLiteral("Error"));
    row->addWidget(banner_, 1);
    auto* details = textButton(QStringLiteral("Details"), bannerBox_);
    details->setToolTip(QStringLiteral("Show error details"));
    details->setAccessibleName(QStringLiteral("Show error details"));
    auto* dismiss = textButton(QStringLiteral("Dismiss"), bannerBox_);
    dismiss->setToolTip(QStringLiteral("Dismiss error"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss error"));
    row->addWidget(details);
    row->addWidget(dismiss);
    connect(details, &QPushButton::clicked, this, [this] {
      RepositoryPageActions* actions = actions_.get();
      if (auto text = state_->errorText()) {
        showOperationDetails(this, *text, state_->operation(), [actions] { actions->showOperationOutput(); });
      }
    });
    connect(dismiss, &QPushButton::clicked, this, [this] { state_->dismissError(); });
  }
  windowNotice_ = noticeLabel(QString(), notices_);
  windowNotice_->setContentsMargins(12, 6, 12, 6);
  noticeColumn_->addWidget(bannerBox_);
  noticeColumn_->addWidget(windowNotice_);

  // The body: rail, sidebar, then the repository area (section bar over the panes) inside the
  // progress edge, framed as a panel in a wide window.
  body_ = new QWidget(this);
  bodyRow_ = new QHBoxLayout(body_);
  bodyRow_->setSizeConstraint(QLayout::SetNoConstraint);
  body_->setMinimumSize(0, 0);
  bodyRow_->setContentsMargins(0, 0, 0, 0);
  bodyRow_->setSpacing(0);
  area_ = new QWidget(this);
  area_->setObjectName(QStringLiteral("repository-area"));
  auto* areaColumn = new QVBoxLayout(area_);
  areaColumn->setContentsMargins(0, 0, 0, 0);
  areaColumn->setSpacing(0);
  sectionBar_ = new QWidget(area_);
  areaColumn->addWidget(sectionBar_);
  auto* body = new QWidget(area_);
  auto* row = new QHBoxLayout(body);
  row->setSizeConstraint(QLayout::SetNoConstraint);
  body->setMinimumSize(0, 0);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  areaColumn->addWidget(body, 1);
  edge_ = new ProgressEdge(area_, false, std::nullopt, body_);
  edge_->setObjectName(QStringLiteral("working-edge"));
  panel_ = new WorkbenchPanel(nullptr, body_);
  WindowBloc* page = &bloc;
  auto storePane = [this, page](double PaneSizes::*field) {
    return [this, page, field](double value) {
      if (page->panes.*field == value) return;
      page->panes.*field = value;
      page->panesChanged();
      relayout();
    };
  };

  sidebar_ = buildSidebar(body_, &sidebarBranch_);
  sidebarDivider_ = new PanelDivider(
      PanelDivider::Config{.label = QStringLiteral("Sidebar width"),
                           .value = bloc.panes.sidebarWidth,
                           .min = 160,
                           .max = 320,
                           .resetValue = 188,
                           .onChanged = storePane(&PaneSizes::sidebarWidth),
                           .step = 10,
                           .shiftStep = 1,
                           .showIdleLine = false,
                           .key = QStringLiteral("sidebar-divider")},
      body_);

  filesPane_ = new QWidget(body);
  filesPane_->setObjectName(QStringLiteral("files-pane"));
  filesColumn_ = new QVBoxLayout(filesPane_);
  filesColumn_->setContentsMargins(0, 0, 0, 0);
  filesColumn_->setSpacing(4);
  {
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 0, 8, 0);
    summary_ = plainLabel(QString(), 12, 600, TextRole::secondary, filesPane_);
    summary_->setObjectName(QStringLiteral("files-summary"));
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary_->setMinimumWidth(0);
    summary_->setContentsMargins(12, 8, 8, 0);
    filesColumn_->addWidget(summary_);
    bar->addStretch(1);
    // The change queue: what is still to run or failed, with a menu to cancel, retry or dismiss.
    AppMenuButton::Options queueOptions;
    queueOptions.align = AppMenuAlign::end;
    queueOptions.key = QStringLiteral("change-queue");
    queueOptions.semanticLabel = QStringLiteral("Change queue");
    queueOptions.builder = [this](QWidget* parent, std::function<void()> onPressed) -> QWidget* {
      queueButton_ = textButton(QStringLiteral("Queue"), parent);
      queueButton_->setObjectName(QStringLiteral("change-queue"));
      connect(queueButton_, &QPushButton::clicked, queueButton_, onPressed);
      return queueButton_;
    };
    queueMenu_ = makeAppMenuButton<QString>(
        [this] {
          RepositoryModel* model = state_->model();
          return ChangeQueueMenu{model ? model->queue().entries() : QList<ChangeQueueEntry>()}.menu();
        },
        [this](const QString& value) {
          const QString word = value.section(QLatin1Char(':'), 0, 0);
          const QString id = value.section(QLatin1Char(':'), 1);
          if (word != QStringLiteral("none")) actions_->queueCommand(word, id.isEmpty() ? std::nullopt : std::optional<int>(id.toInt()));
        },
        queueOptions, filesPane_);
    bar->addWidget(queueMenu_);
    // The status filter: kinds with their counts, the .vxignore choice and clearing every filter.
    AppMenuButton::Options statusOptions;
    statusOptions.align = AppMenuAlign::end;
    statusOptions.key = QStringLiteral("status-filter");
    statusOptions.semanticLabel = QStringLiteral("Filter by status");
    statusOptions.builder = [this](QWidget* parent, std::function<void()> onPressed) -> QWidget* {
      statusButton_ = textButton(QStringLiteral("Status"), parent);
      statusButton_->setObjectName(QStringLiteral("status-filter"));
      statusButton_->setCheckable(true);
      connect(statusButton_, &QPushButton::clicked, statusButton_, onPressed);
      return statusButton_;
    };
    statusMenu_ = makeAppMenuButton<QString>([this] { return statusMenu().entries(); },
                                             [this](const QString& value) { chooseStatus(value); }, statusOptions,
                                             filesPane_);
    bar->addWidget(statusMenu_);
    imagesOnly_ = textButton(QStringLiteral("\u25A3"), filesPane_);
    imagesOnly_->setAccessibleName(QStringLiteral("Images only"));
    imagesOnly_->setObjectName(QStringLiteral("images-only"));
    imagesOnly_->setToolTip(QStringLiteral("Images only"));
    imagesOnly_->setCheckable(true);
    connect(imagesOnly_, &QPushButton::clicked, this, [this] {
      const bool on = state_->bloc().state().data().imagesOnly;
      state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.imagesOnly = !on}));
    });
    bar->addWidget(imagesOnly_);
    treeToggle_ = textButton(QString(), filesPane_);
    treeToggle_->setObjectName(QStringLiteral("files-tree-toggle"));
    connect(treeToggle_, &QPushButton::clicked, this, [this] {
      const bool tree = state_->bloc().state().data().filesTree;
      state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.filesTree = !tree}));
    });
    bar->addWidget(treeToggle_);
    filesColumn_->addLayout(bar);
    filter_ = new QLineEdit(filesPane_);
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setPlaceholderText(QStringLiteral("Filter files"));
    filter_->setAccessibleName(QStringLiteral("Filter files"));
    filter_->setClearButtonEnabled(true);
    filter_->setText(bloc.state().data().filter);
    connect(filter_, &QLineEdit::textEdited, this, [this](const QString& text) {
      state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.filter = text}));
    });
    auto* filterRow = new QHBoxLayout();
    filterRow->setContentsMargins(8, 0, 8, 0);
    filterRow->addWidget(filter_);
    filesColumn_->addLayout(filterRow);
    auto* chips = new QHBoxLayout();
    chips->setContentsMargins(8, 0, 8, 0);
    chips->setSpacing(4);
    for (ChangeGroup group : {ChangeGroup::all, ChangeGroup::unstaged, ChangeGroup::staged}) {
      auto* chip = textButton(QString(), filesPane_);
      chip->setCheckable(true);
      chip->setObjectName(QStringLiteral("change-group-") + toStored(group));
      connect(chip, &QPushButton::clicked, this, [this, group] {
        const ChangeGroup current = state_->bloc().state().data().changeGroup;
        state_->bloc().add(std::make_unique<UpdateUi>(
            WindowUiChanges{.changeGroup = current == group ? ChangeGroup::all : group}));
      });
      chips->addWidget(chip);
      groupChips_ << chip;
    }
    chips->addStretch(1);
    filesColumn_->addLayout(chips);
  }
  listModel_ = new ChangeListModel(this);
  list_ = new ChangeListView(filesPane_);
  list_->setModel(listModel_);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  list_->viewport()->setAutoFillBackground(false);
  auto* delegate = new ChangeRowDelegate(
      [this](const ChangeRow& row) {
        QList<ChangeRowDelegate::HoverAction> actions;
        if (state_->working()) return actions;
        const QList<GitChange> all = allChanges();
        std::optional<ChangeMenuTarget> target;
        if (auto* file = std::get_if<ChangeFileRow>(&row)) target = ChangeMenuTarget::file(file->change);
        if (auto* folder = std::get_if<ChangeFolderRow>(&row)) target = ChangeMenuTarget::folder(*folder, all);
        if (auto* scope = std::get_if<ChangeScopeRow>(&row)) target = ChangeMenuTarget::ofScope(scope->scope, all);
        if (!target) return actions;
        const QList<GitChange> stage = target->stageable(all);
        const QList<GitChange> unstage = target->unstageable();
        if (!stage.isEmpty()) {
          actions.append({target->stageLabel(all), QChar(u'+'), [this, stage] {
                            actions_->queueChanges(ChangeQueueAction::stage, stage, listModel_->rows());
                          }});
        }
        if (!unstage.isEmpty()) {
          actions.append({target->unstageLabel(), QChar(u'−'), [this, unstage] {
                            actions_->queueChanges(ChangeQueueAction::unstage, unstage, listModel_->rows());
                          }});
        }
        return actions;
      },
      list_);
  list_->setItemDelegate(delegate);
  list_->onActivated = [this](const ChangeRow& row) {
    if (auto* file = std::get_if<ChangeFileRow>(&row)) {
      state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.selected = file->change}));
    } else if (auto* folder = std::get_if<ChangeFolderRow>(&row)) {
      if (state_->bloc().state().data().filter.isEmpty()) state_->toggleFolder(folder->id());
    }
  };
  list_->onContextMenu = [this](const ChangeRow& row, const QPoint& global) {
    const QList<GitChange> all = allChanges();
    std::optional<ChangeMenuTarget> target;
    if (auto* file = std::get_if<ChangeFileRow>(&row)) target = ChangeMenuTarget::file(file->change);
    if (auto* folder = std::get_if<ChangeFolderRow>(&row)) target = ChangeMenuTarget::folder(*folder, all);
    if (auto* scope = std::get_if<ChangeScopeRow>(&row)) target = ChangeMenuTarget::ofScope(scope->scope, all);
    if (!target) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry& entry : menuEntries(*target)) {
      QAction* action = menu->addAction(entry.label);
      action->setEnabled(entry.enabled);
      connect(action, &QAction::triggered, this, entry.run);
    }
    menu->popup(global);
  };
  filesColumn_->addWidget(list_, 1);
  // What the empty list offers: the files .vxignore hides, or the way out of the filters.
  showHidden_ = textButton(QStringLiteral("Show them"), filesPane_);
  showHidden_->setObjectName(QStringLiteral("show-vxignored-files"));
  connect(showHidden_, &QPushButton::clicked, this, [this] {
    state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.showVxignored = true}));
  });
  clearFilters_ = textButton(QStringLiteral("Clear filters"), filesPane_);
  clearFilters_->setObjectName(QStringLiteral("clear-filters"));
  connect(clearFilters_, &QPushButton::clicked, this, [this] { clearFilters(); });
  auto* emptyRow = new QHBoxLayout();
  emptyRow->setContentsMargins(8, 0, 8, 4);
  emptyRow->addWidget(showHidden_);
  emptyRow->addWidget(clearFilters_);
  emptyRow->addStretch(1);
  filesColumn_->addLayout(emptyRow);
  showHidden_->hide();
  clearFilters_->hide();

  // The commit composer: under the list, or as a column of its own in a wide window.
  composer_ = new QWidget(this);
  composer_->setObjectName(QStringLiteral("commit-composer"));
  {
    auto* box = new QVBoxLayout(composer_);
    box->setContentsMargins(8, 8, 8, 8);
    message_ = new QPlainTextEdit(composer_);
    message_->setObjectName(QStringLiteral("commit-message"));
    message_->setPlaceholderText(QStringLiteral("Commit message"));
    message_->setAccessibleName(QStringLiteral("Commit message"));
    message_->setPlainText(bloc.commitDraft());
    message_->setMaximumHeight(120);
    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
      state_->bloc().setCommitDraft(message_->toPlainText());
      refreshComposer();
    });
    commit_ = new QPushButton(QStringLiteral("Commit"), composer_);
    commit_->setObjectName(QStringLiteral("commit-button"));
    connect(commit_, &QPushButton::clicked, this, [this] { actions_->commit(message_->toPlainText()); });
    box->addWidget(message_);
    box->addWidget(commit_);
  }
  composerColumn_ = new QWidget(body);
  composerHome_ = new QVBoxLayout(composerColumn_);
  composerHome_->setContentsMargins(0, 0, 0, 0);
  composerHome_->setAlignment(Qt::AlignTop);
  composerDivider_ = new PanelDivider(
      PanelDivider::Config{.label = QStringLiteral("Commit pane width"),
                           .value = bloc.panes.composerWidth,
                           .min = 240,
                           .max = 480,
                           .resetValue = 282,
                           .onChanged = storePane(&PaneSizes::composerWidth),
                           .step = 10,
                           .shiftStep = 1,
                           .reversed = true,
                           .key = QStringLiteral("composer-divider")},
      body);
  fileDivider_ = new PanelDivider(PanelDivider::Config{.label = QStringLiteral("File list width"),
                                                       .value = bloc.panes.fileWidth,
                                                       .min = 220,
                                                       .max = 720,
                                                       .resetValue = 282,
                                                       .onChanged = storePane(&PaneSizes::fileWidth),
                                                       .step = 20,
                                                       .shiftStep = 80,
                                                       .key = QStringLiteral("file-divider")},
                                  body);

  review_ = new QWidget(body);
  review_->setObjectName(QStringLiteral("review-placeholder"));
  {
    auto* box = new QVBoxLayout(review_);
    auto* text = plainLabel(QStringLiteral("Select a file to review its changes. ") +
                                RepositoryPageActions::notThereYet(QStringLiteral("The diff view")),
                            13, 400, TextRole::secondary, review_);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    box->addWidget(text, 1, Qt::AlignCenter);
  }
  bodyRow_->addWidget(sidebar_);
  bodyRow_->addWidget(sidebarDivider_);
  bodyRow_->addWidget(panel_, 1);
  bodyRow_->addWidget(edge_, 1);
  row->addWidget(filesPane_);
  row->addWidget(fileDivider_);
  row->addWidget(review_, 1);
  row->addWidget(composerDivider_);
  row->addWidget(composerColumn_);

  header_ = buildHeader();
  column_->addWidget(header_);
  column_->addWidget(notices_);
  column_->addWidget(body_, 1);

  // The sidebar of a narrow window: a drawer over the page that the header's sidebar button opens.
  drawer_ = new SidebarDrawer(this);
  drawer_->hide();

  // The History section comes with its own part of the window; until then a page that would open on
  // it with nothing chosen there shows its changes.
  if (const WindowUi& ui = bloc.state().data(); ui.history && !ui.commit && !ui.historySelected) {
    bloc.add(std::make_unique<UpdateUi>(WindowUiChanges{.history = false}));
  }
  connect(state_.get(), &RepositoryPageState::changed, this, &RepositoryPage::scheduleRefresh);
  if (RepositoryModel* model = state_->model(); model && !model->snapshot()) model->refresh();
  refresh();
}

RepositoryPage::~RepositoryPage() = default;

QList<GitChange> RepositoryPage::allChanges() const {
  RepositoryModel* model = state_->model();
  if (!model) return {};
  QList<GitChange> all = model->changes().value_or(QList<GitChange>());
  all += model->resolvedChanges();
  return all;
}

QString RepositoryPage::branchText() const {
  RepositoryModel* model = state_->model();
  if (!model || !model->snapshot()) return {};
  return branchLabel(*model->snapshot());
}

QString RepositoryPage::summaryText() const { return summary_->text(); }

std::optional<QString> RepositoryPage::bannerText() const {
  return bannerBox_->isHidden() ? std::nullopt : std::optional<QString>(banner_->text());
}

bool RepositoryPage::sidebarShown() const { return !sidebar_->isHidden(); }

WorkbenchRail* RepositoryPage::rail() const {
  return rail_ && !rail_->isHidden() ? static_cast<WorkbenchRail*>(rail_) : nullptr;
}

void RepositoryPage::openDrawer() {
  const int top = header_ ? header_->geometry().bottom() + 1 : 0;
  drawer_->open(buildSidebar(drawer_, nullptr), int(std::max(280.0, layout_.sidebarWidth)), top);
}

bool RepositoryPage::drawerOpen() const { return !drawer_->isHidden(); }

WorkbenchTab* RepositoryPage::sectionTab(WorkbenchSection section) const {
  return sectionBar_->findChild<WorkbenchTab*>(QStringLiteral("tab-") + WorkbenchSectionPresentation::name(section));
}

double RepositoryPage::textScale() const {
  // The root's font is 13 pixels times the text scale; a page outside a root counts 1.
  const QFont root = font();
  if (root.pixelSize() > 0) return root.pixelSize() / 13.0;
  return 1.0;
}

void RepositoryPage::command(const QString& id) {
  if (id == QStringLiteral("refresh")) {
    actions_->refresh();
  } else if (id == QStringLiteral("filter")) {
    if (!actions_->changesShown()) actions_->selectSection(WorkbenchSection::changes);
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
  } else if (id == QStringLiteral("commit")) {
    if (commit_->isEnabled() && !composer_->isHidden()) actions_->commit(message_->toPlainText());
  } else if (id == QStringLiteral("open")) {
    actions_->mainMenu(id);
  } else {
    actions_->command(id);
  }
}

void RepositoryPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new text scale: rows, panes and the header take the new size.
  if (event->type() == QEvent::FontChange && state_ && textScale() != shownScale_) {
    shownScale_ = textScale();
    headerKey_.clear();
    sectionKey_.clear();
    scheduleRefresh();
  }
}

QWidget* RepositoryPage::buildSidebar(QWidget* parent, QLabel** branch) {
  auto* sidebar = new QWidget(parent);
  sidebar->setObjectName(QStringLiteral("sidebar"));
  sidebar->setFocusPolicy(Qt::StrongFocus);
  sidebar->setAccessibleName(QStringLiteral("Sidebar"));
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(12, 12, 8, 12);
  side->addWidget(plainLabel(QDir(state_->path()).dirName(), 13, 600, TextRole::onSurface, sidebar));
  auto* branchLabel = plainLabel(branchText(), 12, 400, TextRole::secondary, sidebar);
  if (branch) *branch = branchLabel;
  side->addWidget(branchLabel);
  auto* later = plainLabel(RepositoryPageActions::notThereYet(QStringLiteral("The project, branch and worktree list")),
                           12, 400, TextRole::secondary, sidebar);
  later->setWordWrap(true);
  side->addSpacing(12);
  side->addWidget(later);
  side->addStretch(1);
  return sidebar;
}

void RepositoryPage::refreshFrame() {
  RepositoryModel* model = state_->model();
  const WindowUi ui = state_->bloc().state().data();
  // The rail: wide windows with a repository.
  const bool railShown = layout_.wide && model;
  const QString theme = toStored(fromStored<ThemePreference>(state_->workspace().settings().theme).value_or(ThemePreference::dark));
  const QString railKey = railShown ? QString::number(int(currentArea(ui))) + QLatin1Char('/') + theme : QString();
  if (railKey != railKey_) {
    railKey_ = railKey;
    if (rail_) {
      rail_->hide();
      rail_->deleteLater();
      rail_ = nullptr;
    }
    if (railShown) {
      RepositoryPageActions* actions = actions_.get();
      GitWorkspace* workspace = &state_->workspace();
      WorkbenchRail::Config config{
          .current = currentArea(ui),
          .onArea = [actions](WorkbenchArea area) { actions->selectArea(area); },
          .theme = fromStored<ThemePreference>(theme).value_or(ThemePreference::dark),
          .onTheme = [workspace](ThemePreference preference) { workspace->setTheme(preference); },
          .onAppearance = [actions] { actions->mainMenu(QStringLiteral("settings")); },
          .projectOpen = true};
      rail_ = new WorkbenchRail(std::move(config), body_);
      bodyRow_->insertWidget(0, rail_);
      rail_->show();
    }
  }
  // The repository area: framed as a panel in a wide window, plain in a narrow one.
  if (layout_.wide && edge_->parentWidget() != panel_) {
    bodyRow_->removeWidget(edge_);
    panel_->layout()->addWidget(edge_);
  } else if (!layout_.wide && edge_->parentWidget() != body_) {
    panel_->layout()->removeWidget(edge_);
    edge_->setParent(body_);
    edge_->clearMask();
    bodyRow_->addWidget(edge_, 1);
    edge_->show();
  }
  panel_->setHidden(!layout_.wide);
  if (layout_.wide && drawerOpen()) drawer_->hide();
  // The progress edge: the page's operation, else the model's.
  const PageOperation& operation = state_->operation();
  const bool active = state_->pageWorking() || (model && model->busy());
  std::optional<double> fraction;
  if (operation.running && operation.progress) fraction = operation.progress->fraction();
  if (edge_->isActive() != active || active) edge_->setActive(active, fraction);
}

QWidget* RepositoryPage::buildSectionBar() {
  const WindowUi ui = state_->bloc().state().data();
  RepositoryPageActions* actions = actions_.get();
  auto* bar = new QWidget(area_);
  bar->setObjectName(QStringLiteral("section-bar"));
  bar->setFixedHeight(44);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  const bool outside = ui.phone || ui.hosts || ui.chat || ui.activity || ui.profiles || ui.sessions || ui.pipelines || ui.requests;
  if (!layout_.wide) {
    auto* menu = new WorkbenchAreaMenu(currentArea(ui), [actions](WorkbenchArea area) { actions->selectArea(area); },
                                       true, false, false, bar);
    row->addWidget(menu);
  }
  if (!outside) {
    const WorkbenchSection current = currentSection(ui);
    for (WorkbenchSection section : {WorkbenchSection::history, WorkbenchSection::changes, WorkbenchSection::cleanup}) {
      const int count = section == WorkbenchSection::changes ? changesTab_.count : 0;
      auto* tab = new WorkbenchTab(section, section == current, [actions, section] { actions->selectSection(section); },
                                   count, changesTab_.summary, changesTab_.conflicts, bar);
      tab->setAccessibleName(WorkbenchSectionPresentation::label(section) +
                             (count > 0 ? QStringLiteral(", ") + changesTab_.summary : QString()));
      row->addWidget(tab);
    }
  }
  row->addStretch(1);
  const std::optional<GitChange> selected = ui.repositoryShown() ? ui.selected : std::nullopt;
  if (!layout_.roomy && selected) {
    auto* back = textButton(QStringLiteral("Back to files"), bar);
    back->setObjectName(QStringLiteral("back-to-files"));
    WindowBloc* bloc = &state_->bloc();
    connect(back, &QPushButton::clicked, bar, [bloc] {
      bloc->add(std::make_unique<UpdateUi>(WindowUiChanges{.clearChangeSelection = true}));
    });
    row->addWidget(back);
  }
  if (selected && actions_->window().openChange) {
    auto* open = textButton(QStringLiteral("Open diff in separate window"), bar);
    const GitChange change = *selected;
    connect(open, &QPushButton::clicked, bar, [actions, change] { actions->openChangeWindow(change); });
    row->addWidget(open);
  }
  RepositoryModel* model = state_->model();
  const bool toggle = layout_.commitBeside || (model && model->snapshot() && actions_->changesShown() && (layout_.roomy || !selected));
  if (toggle) {
    auto* commit = textButton(ui.commitHidden ? QStringLiteral("Show commit") : QStringLiteral("Hide commit"), bar);
    commit->setObjectName(QStringLiteral("commit-panel-toggle"));
    commit->setToolTip(ui.commitHidden ? QStringLiteral("Show the commit panel")
                                       : QStringLiteral("Hide the commit panel; the message and the staged files stay"));
    WindowBloc* bloc = &state_->bloc();
    const bool hidden = ui.commitHidden;
    connect(commit, &QPushButton::clicked, bar, [bloc, hidden] {
      bloc->add(std::make_unique<UpdateUi>(WindowUiChanges{.commitHidden = !hidden}));
    });
    row->addWidget(commit);
  }
  return bar;
}

void RepositoryPage::refreshSectionBar() {
  const WindowUi ui = state_->bloc().state().data();
  const QString key = QStringList{QString::number(int(currentArea(ui))), QString::number(int(currentSection(ui))),
                                  QString::number(changesTab_.count), changesTab_.summary,
                                  QString::number(int(layout_.wide)), QString::number(int(layout_.roomy)),
                                  QString::number(int(layout_.commitBeside)), QString::number(int(ui.commitHidden)),
                                  ui.selected && ui.repositoryShown() ? ui.selected->id() : QString()}
                          .join(QLatin1Char('\n'));
  if (key == sectionKey_) return;
  sectionKey_ = key;
  QWidget* next = buildSectionBar();
  static_cast<QVBoxLayout*>(area_->layout())->replaceWidget(sectionBar_, next);
  sectionBar_->hide();
  sectionBar_->deleteLater();
  sectionBar_ = next;
  next->show();
}

void RepositoryPage::refreshOperationBar() {
  RepositoryModel* model = state_->model();
  std::optional<GitOperation> unfinished;
  if (model && model->snapshot()) unfinished = unfinishedOperation(model->repository());
  int conflicts = 0;
  int changes = 0;
  if (model) {
    for (const GitChange& change : model->changes().value_or(QList<GitChange>())) {
      ++changes;
      if (change.scope == ChangeScope::conflict) ++conflicts;
    }
  }
  const QString key = unfinished ? QString::number(int(*unfinished)) + QLatin1Char('/') + QString::number(conflicts) +
                                       QLatin1Char('/') + QString::number(int(state_->working()))
                                 : QString();
  if (key == operationKey_) return;
  operationKey_ = key;
  if (operationBar_) {
    operationBar_->hide();
    operationBar_->deleteLater();
    operationBar_ = nullptr;
  }
  if (!unfinished) return;
  auto* bar = new QWidget(notices_);
  bar->setObjectName(QStringLiteral("operation-") + state_->path());
  bar->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 6, 8, 6);
  QString text = operationName(*unfinished) + QStringLiteral(" in progress");
  if (conflicts > 0) {
    text += QStringLiteral(" · ") + QString::number(conflicts) +
            (conflicts == 1 ? QStringLiteral(" conflict") : QStringLiteral(" conflicts"));
  } else {
    text += changes > 0 ? QStringLiteral(" · conflicts resolved") : QString();
  }
  auto* label = noticeLabel(text, bar);
  label->setObjectName(QStringLiteral("operation-bar-text"));
  bar->setAccessibleName(text);
  row->addWidget(label, 1);
  RepositoryPageActions* actions = actions_.get();
  if (conflicts > 0) {
    auto* resolve = textButton(QStringLiteral("Resolve conflicts"), bar);
    connect(resolve, &QPushButton::clicked, bar, [actions] { actions->resolveConflicts(); });
    row->addWidget(resolve);
  }
  const bool busy = state_->working();
  for (const QString& step : {QStringLiteral("Continue"), QStringLiteral("Skip"), QStringLiteral("Abort")}) {
    if (step == QStringLiteral("Skip") && *unfinished == GitOperation::merge) continue;
    auto* button = textButton(step, bar);
    button->setEnabled(!busy);
    const QString what = step + QStringLiteral(" of an unfinished ") + operationName(*unfinished).toLower();
    connect(button, &QPushButton::clicked, bar, [actions, what] { actions->refuse(what); });
    row->addWidget(button);
  }
  QPalette ground = bar->palette();
  ground.setColor(QPalette::Window, AppThemeTokens(*themeOf(this)).chromeColor().toQColor());
  bar->setPalette(ground);
  operationBar_ = bar;
  noticeColumn_->insertWidget(windowNotice_ ? noticeColumn_->indexOf(windowNotice_) + 1 : 0, bar);
  bar->show();
}

QWidget* RepositoryPage::buildHeader() {
  WorkbenchHeader::Config config;
  const QString path = state_->path();
  RepositoryModel* model = state_->model();
  const QString branch = branchText();
  config.crumbs.push_back(WorkbenchCrumb{.label = QDir(path).dirName(), .tooltip = path, .icon = QChar(u'\u25A0')});
  if (!branch.isEmpty()) {
    std::optional<QString> status = model && model->snapshot() ? branchStatus(*model->snapshot()) : std::nullopt;
    config.crumbs.push_back(WorkbenchCrumb{
        .label = branch, .tooltip = status ? branch + QStringLiteral(" · ") + *status : branch});
  }
  config.onSidebar = [this] {
    if (layout_.wide) {
      sidebar_->setFocus(Qt::OtherFocusReason);
    } else {
      openDrawer();
    }
  };
  config.onSearch = [this] { filter_->setFocus(Qt::ShortcutFocusReason); };
  config.mainMenuEntries = [this] {
    const RepositoryActions& window = actions_->window();
    return mainMenuItems(MenuConditions{.working = state_->working(),
                                        .canBack = bool(window.back),
                                        .canForward = bool(window.forward),
                                        .repositoryOpen = true,
                                        .errorLog = AppServicesScope::read(this)->errorLog != nullptr});
  };
  config.onMainMenu = [this](const QString& id) { actions_->mainMenu(id); };
  config.brandWidth = [this]() -> std::optional<double> {
    if (!layout_.wide) return std::nullopt;
    return 52 + layout_.sidebarWidth + 4;
  };
  config.operationStatus = [this]() -> QWidget* {
    const PageOperation& operation = state_->operation();
    if (!operation.running) return nullptr;
    RepositoryPageActions* actions = actions_.get();
    OperationStatus::Config status{
        .title = *operation.running,
        .phase = operation.phase(),
        .progress = operation.progress ? operation.progress->fraction() : std::nullopt,
        .detail = operation.progress ? std::optional<QString>(operation.progress->summary()) : std::nullopt,
        .maxWidth = width() >= 720 ? 320.0 : 140.0,
        .onOpen = [actions] { actions->showOperationOutput(); }};
    if (operation.canStop && operation.stop) {
      std::shared_ptr<GitStop> stop = operation.stop;
      status.onStop = [stop] { stop->stop(); };
    }
    auto* box = new OperationStatus(std::move(status));
    box->setObjectName(QStringLiteral("operation-status"));
    return box;
  };
  RepositoryPageActions* pageActions = actions_.get();
  // Open in: the repository's folder with its branch and upstream.
  config.trailing.push_back([this, pageActions]() -> QWidget* {
    auto* button = textButton(QStringLiteral("\u2197"), nullptr);
    button->setObjectName(QStringLiteral("header-open-in"));
    button->setToolTip(QStringLiteral("Open in…"));
    button->setAccessibleName(QStringLiteral("Open in"));
    OpenInTarget target{.folder = state_->path()};
    if (RepositoryModel* model = state_->model(); model && model->snapshot() && !model->snapshot()->detached()) {
      target.branch = model->snapshot()->branch;
      if (const std::optional<GitBranch> current = currentBranch(*model->snapshot())) target.upstream = current->upstream;
    }
    // The desktop's editors, terminals and file manager, and the branch's page on its host.
    if (const std::shared_ptr<OpenInApps> apps = AppServicesScope::read(this)->openInApps) {
      delete button;
      GitService* git = &state_->workspace().git();
      OpenInButton::Inputs inputs;
      inputs.path = target.folder;
      inputs.branch = target.branch.value_or(QString());
      inputs.apps = apps.get();
      inputs.readPage = [git](QString folder) { return readWebPage(*git, std::move(folder)); };
      inputs.openPage = [](QString address) { return openWebPage(std::move(address)); };
      inputs.run = [pageActions](std::function<QCoro::Task<void>()> action) {
        pageActions->runAside(QStringLiteral("Open in"), [action](GitRunContext) { return action(); });
      };
      auto* openIn = new OpenInButton(std::move(inputs));
      openIn->setObjectName(QStringLiteral("header-open-in"));
      return openIn;
    }
    QPointer<QPushButton> anchor(button);
    connect(button, &QPushButton::clicked, button, [pageActions, anchor, target] { pageActions->openIn(anchor, target); });
    return button;
  });
  config.trailing.push_back([pageActions]() -> QWidget* {
    auto* button = textButton(QStringLiteral(">_"), nullptr);
    button->setObjectName(QStringLiteral("header-terminal"));
    button->setToolTip(QStringLiteral("Terminal (") + terminalShortcut() + QLatin1Char(')'));
    button->setAccessibleName(QStringLiteral("Terminal"));
    connect(button, &QPushButton::clicked, button, [pageActions] { pageActions->command(QStringLiteral("terminal")); });
    return button;
  });
  // Sync: fetch, and pull and push with the current branch's distance to its upstream.
  config.trailing.push_back([this, pageActions]() -> QWidget* {
    RepositoryModel* model = state_->model();
    if (!model || !model->snapshot()) return nullptr;
    std::optional<int> ahead;
    std::optional<int> behind;
    if (const std::optional<GitBranch> branch = currentBranch(*model->snapshot()); branch && branch->upstream) {
      if (branch->ahead > 0) ahead = branch->ahead;
      if (branch->behind > 0) behind = branch->behind;
    }
    const bool labelled = width() >= 1100;
    auto refuse = [pageActions](const QString& what) { return [pageActions, what] { pageActions->refuse(what); }; };
    QList<QWidget*> buttons{
        new SyncBadgeAction(QStringLiteral("Fetch"), QChar(u'\u21BB'), std::nullopt, refuse(QStringLiteral("Fetching")),
                            QStringLiteral("Fetch from the remotes"), labelled),
        new SyncBadgeAction(QStringLiteral("Pull"), QChar(u'\u2193'), behind, refuse(QStringLiteral("Pulling")),
                            behind ? QStringLiteral("Pull ") + QString::number(*behind) + QStringLiteral(" commits")
                                   : QStringLiteral("Pull"),
                            labelled),
        new SyncBadgeAction(QStringLiteral("Push"), QChar(u'\u2191'), ahead, refuse(QStringLiteral("Pushing")),
                            ahead ? QStringLiteral("Push ") + QString::number(*ahead) + QStringLiteral(" commits")
                                  : QStringLiteral("Push"),
                            labelled)};
    auto* sync = new SyncActions(buttons, labelled);
    sync->setObjectName(QStringLiteral("header-sync"));
    return sync;
  });
  if (!layout_.wide) {
    config.trailing.push_back([this, pageActions]() -> QWidget* {
      GitWorkspace* workspace = &state_->workspace();
      const ThemePreference current =
          fromStored<ThemePreference>(workspace->settings().theme).value_or(ThemePreference::dark);
      auto* theme = new ThemeMenuButton(
          current, [workspace](ThemePreference preference) { workspace->setTheme(preference); },
          [pageActions] { pageActions->mainMenu(QStringLiteral("settings")); });
      theme->setObjectName(QStringLiteral("header-theme"));
      return theme;
    });
  }
  AppMenuButton::Options options;
  options.text = QStringLiteral("Repository actions");
  options.semanticLabel = QStringLiteral("Repository actions");
  options.align = AppMenuAlign::end;
  options.key = QStringLiteral("repository-actions");
  config.trailing.push_back([this, options]() -> QWidget* {
    auto entries = [this] { return repositoryMenuItems(MenuConditions{.working = state_->working()}); };
    auto chosen = [this](const QString& id) { actions_->repositoryCommand(id); };
    AppMenuButton* button = makeAppMenuButton<QString>(entries, chosen, options);
    button->setToolTip(QStringLiteral("Repository actions"));
    return button;
  });
  auto* header = new WorkbenchHeader(std::move(config), this);
  header->setObjectName(QStringLiteral("repository-header"));
  header->setAccessibleName(branch.isEmpty() ? QDir(path).dirName() : QDir(path).dirName() + QStringLiteral(" · ") + branch);
  return header;
}

QWidget* RepositoryPage::buildGitMissing() {
  const std::optional<GitMissing>& missing = state_->workspace().gitMissing();
  if (!missing) return nullptr;
  const GitInstallHint& hint = missing->hint();
  auto* notice = new QWidget(notices_);
  notice->setObjectName(QStringLiteral("git-missing-notice"));
  notice->setAutoFillBackground(true);
  notice->setAccessibleName(hint.problem);
  auto* box = new QVBoxLayout(notice);
  box->setContentsMargins(12, 8, 12, 8);
  auto* head = plainLabel(hint.problem + QLatin1Char('.'), 13, 700, TextRole::error, notice);
  head->setWordWrap(true);
  box->addWidget(head);
  box->addWidget(noticeLabel(hint.action + (hint.command ? QStringLiteral(":") : QStringLiteral(".")), notice));
  if (hint.command) {
    auto* commandRow = new QHBoxLayout();
    auto* command = noticeLabel(*hint.command, notice);
    command->setObjectName(QStringLiteral("git-missing-command"));
    QFont mono = command->font();
    mono.setFamilies({QStringLiteral("VexaMono"), QStringLiteral("monospace")});
    command->setFont(mono);
    auto* copy = textButton(QStringLiteral("Copy"), notice);
    copy->setObjectName(QStringLiteral("git-missing-copy"));
    copy->setToolTip(QStringLiteral("Copy the command"));
    const QString text = *hint.command;
    QPointer<QWidget> shown(notice);
    connect(copy, &QPushButton::clicked, notice, [text, shown] {
      QApplication::clipboard()->setText(text);
      if (shown) {
        showAppToast(shown, AppToast{.title = QStringLiteral("Command copied"),
                                     .message = QStringLiteral("Paste it in a terminal and run it.")});
      }
    });
    commandRow->addWidget(command, 1);
    commandRow->addWidget(copy);
    box->addLayout(commandRow);
  }
  auto* buttons = new QHBoxLayout();
  auto* check = new QPushButton(QStringLiteral("Check again"), notice);
  check->setObjectName(QStringLiteral("git-missing-check"));
  const bool restart = hint.restart;
  QPointer<QWidget> shown(notice);
  RepositoryPageActions* actions = actions_.get();
  connect(check, &QPushButton::clicked, notice, [actions, shown, restart] {
    [](RepositoryPageActions* actions, QPointer<QWidget> shown, bool restart) -> QCoro::Task<void> {
      const bool runs = co_await actions->checkGitAgain();
      if (runs || !shown) co_return;
      AppToast toast{.title = QStringLiteral("Git still does not run"), .kind = AppToastKind::warning};
      if (restart) toast.message = QStringLiteral("If you installed it, quit and open vexa again.");
      showAppToast(shown, std::move(toast));
    }(actions, shown, restart);
  });
  buttons->addWidget(check);
  buttons->addStretch(1);
  box->addLayout(buttons);
  return notice;
}

void RepositoryPage::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QPointer<RepositoryPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->refreshQueued_ = false;
    self->refresh();
  });
}

void RepositoryPage::refresh() {
  if (RepositoryModel* model = state_->model(); !restoredChecked_ && model && model->snapshot()) {
    restoredChecked_ = true;
    actions_->checkRestoredSelection();
  }
  refreshHeader();
  refreshNotices();
  refreshOperationBar();
  refreshFiles();
  refreshComposer();
  relayout();
}

void RepositoryPage::refreshHeader() {
  const PageOperation& operation = state_->operation();
  const QString key = branchText() + QLatin1Char('\n') + operation.running.value_or(QString()) + QLatin1Char('\n') +
                      (state_->model() && state_->model()->snapshot() ? branchStatus(*state_->model()->snapshot()).value_or(QString()) : QString());
  sidebarBranch_->setText(branchText());
  if (key == headerKey_) return;
  headerKey_ = key;
  QWidget* next = buildHeader();
  column_->replaceWidget(header_, next);
  header_->hide();
  header_->setParent(nullptr);
  header_->deleteLater();
  header_ = next;
  // A widget put into the layout of a shown page shows only on a later turn; show it now.
  next->show();
}

void RepositoryPage::refreshNotices() {
  ThemeRef theme = themeOf(this);
  // The page paints its own ground from the window's theme, whatever palette its parent carries.
  QPalette ground = palette();
  ground.setColor(QPalette::Window, theme->scheme.surface.toQColor());
  ground.setColor(QPalette::Base, theme->scheme.surface.toQColor());
  setPalette(ground);
  const QColor errorBack =
      (theme->scheme.errorContainer.a > 0 ? theme->scheme.errorContainer : theme->scheme.error).toQColor();
  // The git missing notice comes first.
  const bool missing = state_->workspace().gitMissing().has_value();
  if (missing != (gitMissing_ != nullptr)) {
    if (gitMissing_) {
      gitMissing_->hide();
      gitMissing_->setParent(nullptr);
      gitMissing_->deleteLater();
      gitMissing_ = nullptr;
    }
    if (missing) {
      gitMissing_ = buildGitMissing();
      noticeColumn_->insertWidget(0, gitMissing_);
      gitMissing_->show();
    }
  }
  if (gitMissing_) {
    QPalette palette = gitMissing_->palette();
    palette.setColor(QPalette::Window, errorBack);
    gitMissing_->setPalette(palette);
  }
  std::optional<QString> error = state_->errorText();
  if (error && missing && error->contains(state_->workspace().gitMissing()->message())) error.reset();
  bannerBox_->setHidden(!error);
  if (error) {
    banner_->setText(*error);
    QPalette palette = bannerBox_->palette();
    palette.setColor(QPalette::Window, errorBack);
    bannerBox_->setPalette(palette);
  }
  const RepositoryActions& window = actions_->window();
  QStringList notices;
  if (window.saveProblem) notices << *window.saveProblem;
  if (window.quitNotice) notices << *window.quitNotice;
  if (window.closeWait) {
    notices << QStringLiteral("This window closes once its Git operation finishes: ") +
                   window.closeWait->join(QStringLiteral(", "));
  }
  windowNotice_->setText(notices.join(QLatin1Char('\n')));
  windowNotice_->setHidden(notices.isEmpty());
}

void RepositoryPage::refreshFiles() {
  RepositoryModel* model = state_->model();
  const WindowUi ui = state_->bloc().state().data();
  if (filter_->text() != ui.filter) filter_->setText(ui.filter);
  treeToggle_->setText(ui.filesTree ? QStringLiteral("Flat") : QStringLiteral("Tree"));
  treeToggle_->setToolTip(ui.filesTree ? QStringLiteral("Show files as a list") : QStringLiteral("Show files as a tree"));
  const std::optional<QList<GitChange>> projected = model ? model->changes() : std::nullopt;
  if (!projected) {
    changesTab_ = {};
    summary_->setText(QString());
    listModel_->setRows({}, model && model->error() ? *model->error() : QStringLiteral("Reading the repository…"));
    return;
  }
  changesTab_ = ChangesTab::of(*projected, ui.showVxignored);
  const QList<GitChange> all = allChanges();
  const ChangeFilter filter = ui.changeFilter();
  QList<GitChange> visible;
  visible.reserve(all.size());
  int vxignored = 0;
  for (const GitChange& change : all) {
    if (change.vxignored) ++vxignored;
    if (filter.includes(change)) visible << change;
  }
  const int hidden = ui.showVxignored ? 0 : vxignored;
  summary_->setText(changeListSummary(int(visible.size()), int(all.size()), hidden, false));
  counts_ = ChangeCounts::of(all, filter);
  vxignored_ = vxignored;
  const ChangeQueueMenu queue{model->queue().entries()};
  if (queueButton_) {
    const int run = queue.toRun();
    const int failed = queue.failed();
    queueButton_->setText(failed > 0 ? QStringLiteral("Queue · ") + QString::number(failed) + QStringLiteral(" failed")
                          : run > 0  ? QStringLiteral("Queue · ") + QString::number(run)
                                     : QStringLiteral("Queue"));
    queueButton_->setToolTip(queue.text());
    queueButton_->setAccessibleName(queue.text());
  }
  if (statusButton_) {
    statusButton_->setChecked(!ui.changeKinds.empty());
    statusButton_->setToolTip(statusMenu().tooltip());
  }
  imagesOnly_->setChecked(ui.imagesOnly);
  const int groupCounts[] = {counts_.unstaged + counts_.staged, counts_.unstaged, counts_.staged};
  const QString groupNames[] = {QStringLiteral("All "), QStringLiteral("Unstaged "), QStringLiteral("Staged ")};
  const ChangeGroup groups[] = {ChangeGroup::all, ChangeGroup::unstaged, ChangeGroup::staged};
  for (qsizetype i = 0; i < groupChips_.size(); ++i) {
    groupChips_[i]->setText(groupNames[i] + QString::number(groupCounts[i]));
    groupChips_[i]->setChecked(ui.changeGroup == groups[i]);
  }
  QString empty;
  if (all.isEmpty()) {
    empty = QStringLiteral("Working tree clean");
  } else if (visible.isEmpty()) {
    empty = hidden > 0 && hidden == all.size()
                ? QStringLiteral("Only files .vxignore lists changed (") + QString::number(hidden) + QStringLiteral(").")
                : QStringLiteral("No matching files.");
  }
  showHidden_->setVisible(visible.isEmpty() && hidden > 0 && hidden == all.size());
  clearFilters_->setVisible(visible.isEmpty() && !all.isEmpty() && !(hidden > 0 && hidden == all.size()) &&
                            filter.active());
  const QSet<QString> collapsed = ui.filter.isEmpty() ? state_->collapsedFileFolders() : QSet<QString>();
  listModel_->setRows(buildChangeRows(visible, ui.filesTree, collapsed), empty);
  std::optional<QString> selected;
  if (ui.selected && ui.repositoryShown()) selected = ui.selected->id();
  listModel_->setDecorations(selected, model->pendingChanges());
}

void RepositoryPage::refreshComposer() {
  RepositoryModel* model = state_->model();
  bool staged = false;
  if (model) {
    for (const GitChange& change : model->changes().value_or(QList<GitChange>())) staged = staged || change.scope == ChangeScope::staged;
  }
  const bool ready = staged && !message_->toPlainText().trimmed().isEmpty() && !state_->working();
  commit_->setEnabled(ready);
  commit_->setToolTip(staged ? QString() : QStringLiteral("Stage changes to commit them."));
}

QList<RepositoryPage::MenuEntry> RepositoryPage::menuEntries(const ChangeMenuTarget& target) const {
  QList<MenuEntry> entries;
  const bool busy = state_->working();
  const QList<GitChange> all = allChanges();
  RepositoryPageActions* actions = actions_.get();
  RepositoryPageState* state = state_.get();
  const QList<ChangeRow> rows = listModel_->rows();
  const bool one = target.kind == ChangeMenuTarget::Kind::file;
  if (one) {
    const GitChange change = target.changes.first();
    entries.append({QStringLiteral("Review diff"), true, [state, change] {
                      state->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.selected = change}));
                    }});
    entries.append({QStringLiteral("Open diff in separate window"), bool(actions->window().openChange),
                    [actions, change] { actions->openChangeWindow(change); }});
  }
  const QList<GitChange> stage = target.stageable(all);
  if (!stage.isEmpty()) {
    entries.append({target.stageLabel(all), !busy, [actions, stage, rows] {
                      actions->queueChanges(ChangeQueueAction::stage, stage, rows);
                    }});
  }
  const QList<GitChange> unstage = target.unstageable();
  if (!unstage.isEmpty()) {
    entries.append({target.unstageLabel(), !busy, [actions, unstage, rows] {
                      actions->queueChanges(ChangeQueueAction::unstage, unstage, rows);
                    }});
  }
  const QList<GitChange> discard = target.discardable();
  if (!discard.isEmpty()) {
    entries.append({target.discardLabel(), !busy, [actions, discard, rows] { actions->discardFileChanges(discard, rows); }});
  }
  const bool ignorable = std::any_of(target.changes.begin(), target.changes.end(), [](const GitChange& change) {
    return change.scope == ChangeScope::unstaged || change.scope == ChangeScope::untracked;
  });
  const QString root = state_->path();
  if (target.path && ignorable) {
    const bool folder = target.kind == ChangeMenuTarget::Kind::folder;
    const QString path = *target.path;
    entries.append({folder ? QStringLiteral("Add folder to .gitignore") : QStringLiteral("Add to .gitignore"), !busy,
                    [actions, path, folder] { actions->ignore(path, folder); }});
  }
  if (one && !target.changes.first().afterAbsent) {
    const QString absolute = root + QLatin1Char('/') + *target.path;
    entries.append({QStringLiteral("Open working file"), true, [actions, absolute] { actions->openWorkingFile(absolute); }});
  }
  if (target.path) {
    const QString absolute = root + QLatin1Char('/') + *target.path;
    const QString relative = *target.path;
    entries.append({QStringLiteral("Show in file manager"), true, [actions, absolute] { actions->revealPath(absolute); }});
    if (target.kind == ChangeMenuTarget::Kind::folder && state_->bloc().state().data().filter.isEmpty()) {
      const QString id = toStored(target.scope) + QLatin1Char(':') + relative;
      entries.append({state_->collapsedFileFolders().contains(id) ? QStringLiteral("Expand folder")
                                                                  : QStringLiteral("Collapse folder"),
                      true, [state, id] { state->toggleFolder(id); }});
    }
    entries.append({QStringLiteral("Copy relative path"), true, [relative] { QApplication::clipboard()->setText(relative); }});
    entries.append({QStringLiteral("Copy absolute path"), true, [absolute] { QApplication::clipboard()->setText(absolute); }});
    if (one && target.changes.first().oldPath) {
      const QString old = *target.changes.first().oldPath;
      entries.append({QStringLiteral("Copy old path"), true, [old] { QApplication::clipboard()->setText(old); }});
    }
  }
  return entries;
}

ChangeStatusMenu RepositoryPage::statusMenu() const {
  const WindowUi& ui = state_->bloc().state().data();
  return ChangeStatusMenu{.selected = ui.changeKinds,
                          .counts = counts_.kinds,
                          .vxignored = vxignored_,
                          .showVxignored = ui.showVxignored,
                          .offerVxignored = !ui.history,
                          .filterActive = ui.changeFilter().active()};
}

void RepositoryPage::chooseStatus(const QString& value) {
  const WindowUi ui = state_->bloc().state().data();
  if (value.startsWith(QStringLiteral("kind:"))) {
    const std::optional<ChangeKind> kind = changeKindFromStored(value.mid(5));
    if (!kind) return;
    std::set<ChangeKind> kinds = ui.changeKinds;
    if (!kinds.erase(*kind)) kinds.insert(*kind);
    state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.changeKinds = kinds}));
  } else if (value == QStringLiteral("show-vxignored")) {
    state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.showVxignored = !ui.showVxignored}));
  } else if (value == QStringLiteral("clear-file-filters")) {
    clearFilters();
  }
}

void RepositoryPage::clearFilters() {
  filter_->clear();
  state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{
      .filter = QString(), .changeGroup = ChangeGroup::all, .imagesOnly = false, .changeKinds = std::set<ChangeKind>()}));
}

QStringList RepositoryPage::menuTexts(const ChangeMenuTarget& target) const {
  QStringList texts;
  for (const MenuEntry& entry : menuEntries(target)) texts << (entry.enabled ? entry.label : QLatin1Char('-') + entry.label);
  return texts;
}

void RepositoryPage::chooseMenu(const ChangeMenuTarget& target, const QString& label) {
  for (const MenuEntry& entry : menuEntries(target)) {
    if (entry.label == label && entry.enabled) {
      entry.run();
      return;
    }
  }
}

void RepositoryPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void RepositoryPage::relayout() {
  RepositoryModel* model = state_->model();
  const WindowUi ui = state_->bloc().state().data();
  const PaneSizes& panes = state_->bloc().panes;
  const double scale = textScale();
  const RepositoryLayout next =
      RepositoryLayout::of(width(), height(), ui, panes, scale, model && model->snapshot() != nullptr);
  if (auto* delegate = qobject_cast<ChangeRowDelegate*>(list_->itemDelegate()); delegate && delegate->textScale() != scale) {
    delegate->setTextScale(scale);
    list_->doItemsLayout();
  }
  const bool wideChanged = next.wide != layout_.wide;
  layout_ = next;
  sidebar_->setHidden(!layout_.wide);
  sidebarDivider_->setHidden(!layout_.wide);
  sidebar_->setFixedWidth(int(layout_.sidebarWidth));
  sidebarDivider_->setValue(panes.sidebarWidth);
  fileDivider_->setHidden(!layout_.roomy);
  review_->setHidden(!layout_.roomy && !ui.selected);
  if (layout_.roomy) {
    filesPane_->setFixedWidth(int(layout_.fileWidth));
  } else {
    filesPane_->setMinimumWidth(0);
    filesPane_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  fileDivider_->setValue(panes.fileWidth);
  const bool beside = layout_.commitBeside && !ui.commitHidden;
  composerDivider_->setHidden(!beside);
  composerColumn_->setHidden(!beside);
  if (beside) {
    composerColumn_->setFixedWidth(int(layout_.composerWidth));
    if (composer_->parentWidget() != composerColumn_) composerHome_->addWidget(composer_);
  } else if (composer_->parentWidget() != filesPane_) {
    filesColumn_->addWidget(composer_);
  }
  composer_->setHidden(ui.commitHidden);
  composerDivider_->setValue(panes.composerWidth);
  refreshFrame();
  refreshSectionBar();
  if (wideChanged) {
    headerKey_.clear();
    scheduleRefresh();
  }
}

void installRepositoryPage() {
  setRepositoryPageMaker([](const RepositoryPageRequest& request) -> QWidget* {
    if (!request.actions.workspace) return nullptr;
    // A window that lost what it showed offers its saved work instead.
    if (request.bloc.unavailableReason) return new RecoveryArea(request.bloc, request.actions, request.parent);
    if (!request.bloc.context().path) return nullptr;
    return new RepositoryPage(request.bloc, request.actions, *request.actions.workspace, request.parent);
  });
}

}  // namespace vexa
