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
#include <QVBoxLayout>

#include "vexa/app/di/app_services.h"
#include "vexa/app/windows/repository_page_factory.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/git/git_failure.h"
#include "vexa/features/repository/bloc/repository_page_actions.h"
#include "vexa/features/repository/bloc/repository_page_state.h"
#include "vexa/features/repository/presentation/change_list.h"
#include "vexa/features/repository/presentation/recovery_area.h"
#include "vexa/features/repository/presentation/repository_menus.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/controls/panel_divider.h"
#include "vexa_ui/src/controls/workbench_chrome.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"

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
  for (const GitBranch& branch : snapshot.branches) {
    if (!branch.current || branch.remote) continue;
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
  return button;
}

void showOperationDetails(QWidget* host, const QString& error, const PageOperation& operation) {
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
    QObject::connect(output, &QPushButton::clicked, dialog, [text, operation] { text->setPlainText(operation.shownOutput()); });
  }
  QPushButton* copy = buttons->addButton(QStringLiteral("Copy details"), QDialogButtonBox::ActionRole);
  QObject::connect(copy, &QPushButton::clicked, dialog, [error] { QApplication::clipboard()->setText(error); });
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  layout->addWidget(buttons);
  dialog->open();
}

}  // namespace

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
      if (auto text = state_->errorText()) showOperationDetails(this, *text, state_->operation());
    });
    connect(dismiss, &QPushButton::clicked, this, [this] { state_->dismissError(); });
  }
  windowNotice_ = noticeLabel(QString(), notices_);
  windowNotice_->setContentsMargins(12, 6, 12, 6);
  noticeColumn_->addWidget(bannerBox_);
  noticeColumn_->addWidget(windowNotice_);

  // The body: sidebar, changed files, review side, commit column.
  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setSizeConstraint(QLayout::SetNoConstraint);
  body->setMinimumSize(0, 0);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  WindowBloc* page = &bloc;
  auto storePane = [this, page](double PaneSizes::*field) {
    return [this, page, field](double value) {
      if (page->panes.*field == value) return;
      page->panes.*field = value;
      page->panesChanged();
      relayout();
    };
  };

  sidebar_ = new QWidget(body);
  sidebar_->setObjectName(QStringLiteral("sidebar"));
  {
    auto* side = new QVBoxLayout(sidebar_);
    side->setContentsMargins(12, 12, 8, 12);
    const QString path = state_->path();
    side->addWidget(plainLabel(QDir(path).dirName(), 13, 600, TextRole::onSurface, sidebar_));
    sidebarBranch_ = plainLabel(QString(), 12, 400, TextRole::secondary, sidebar_);
    side->addWidget(sidebarBranch_);
    auto* later = plainLabel(RepositoryPageActions::notThereYet(QStringLiteral("The project, branch and worktree list")),
                             12, 400, TextRole::secondary, sidebar_);
    later->setWordWrap(true);
    side->addSpacing(12);
    side->addWidget(later);
    side->addStretch(1);
  }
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
      body);

  filesPane_ = new QWidget(body);
  filesPane_->setObjectName(QStringLiteral("files-pane"));
  filesColumn_ = new QVBoxLayout(filesPane_);
  filesColumn_->setContentsMargins(0, 0, 0, 0);
  filesColumn_->setSpacing(4);
  {
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 8, 8, 0);
    summary_ = plainLabel(QString(), 12, 600, TextRole::secondary, filesPane_);
    summary_->setObjectName(QStringLiteral("files-summary"));
    bar->addWidget(summary_, 1);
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
  row->addWidget(sidebar_);
  row->addWidget(sidebarDivider_);
  row->addWidget(filesPane_);
  row->addWidget(fileDivider_);
  row->addWidget(review_, 1);
  row->addWidget(composerDivider_);
  row->addWidget(composerColumn_);

  header_ = buildHeader();
  column_->addWidget(header_);
  column_->addWidget(notices_);
  column_->addWidget(body, 1);

  // Keys of the window (dialogs keep their own).
  auto shortcut = [this](const QKeySequence& keys, std::function<void()> run) {
    auto* key = new QShortcut(keys, this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, std::move(run));
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { actions_->refresh(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { filter_->setFocus(Qt::ShortcutFocusReason); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { actions_->mainMenu(QStringLiteral("workspace-settings")); });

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
    if (!sidebar_->isHidden()) sidebar_->setFocus(Qt::OtherFocusReason);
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
    auto* box = new QWidget();
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = plainLabel(*operation.running + QStringLiteral("…"), 12, 400, TextRole::secondary, box);
    title->setObjectName(QStringLiteral("operation-status"));
    row->addWidget(title);
    return box;
  };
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
  refreshHeader();
  refreshNotices();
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
    summary_->setText(QString());
    listModel_->setRows({}, model && model->error() ? *model->error() : QStringLiteral("Reading the repository…"));
    return;
  }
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
  QString empty;
  if (all.isEmpty()) {
    empty = model->snapshot() && !model->snapshot()->head ? QStringLiteral("No commits yet, and nothing to commit.")
                                                          : QStringLiteral("No changes. The working tree is clean.");
  } else if (visible.isEmpty()) {
    empty = hidden == all.size() ? QStringLiteral("Every change is listed in .vxignore.")
                                 : QStringLiteral("No changes match the filter.");
  }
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
    // Opening a file with its program comes with desktop integration; until then its folder is shown.
    entries.append({QStringLiteral("Open working file"), true, [actions, absolute] { actions->revealPath(absolute); }});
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
  const RepositoryLayout next =
      RepositoryLayout::of(width(), height(), ui, panes, 1.0, model && model->snapshot() != nullptr);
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
  if (wideChanged) headerKey_.clear();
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
