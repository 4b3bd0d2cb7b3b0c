#include "vexa/features/workspaces/presentation/workspace_manager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "vexa/app/workspace/default_branch_keeper.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/features/workspaces/domain/workspace_colors.h"
#include "vexa/features/workspaces/presentation/workspace_color_palette.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_segmented.h"
#include "vexa_ui/src/controls/settings_rows.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

namespace {

WorkspaceManager::PageMaker& accountsPageMaker() {
  static WorkspaceManager::PageMaker maker;
  return maker;
}

std::function<void(WorkspaceManager&)>& accountEditor() {
  static std::function<void(WorkspaceManager&)> editor;
  return editor;
}

QToolButton* glyphButton(QChar glyph, const QString& tip, const QString& key, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(key);
  button->setText(glyph);
  button->setFont(QFont(QStringLiteral("Material Icons"), 14));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  return button;
}

QPushButton* textButton(const QString& text, const QString& key, QWidget* parent, bool filled = false) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(key);
  button->setProperty("variant", filled ? QStringLiteral("filled") : QStringLiteral("text"));
  button->setAutoDefault(false);
  return button;
}

QString counted(qsizetype count, const QString& noun) {
  return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QWidget* scrolled(QWidget* body, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  area->setWidget(body);
  return area;
}

// The page's list: 16 around, 72 below so the banner and the removals bar never cover a row.
QVBoxLayout* pageColumn(QWidget* body) {
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 72);
  column->setSpacing(16);
  return column;
}

QLabel* muted(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, 12, 400, TextRole::secondary, parent);
  label->setWordWrap(true);
  return label;
}

QCoro::Task<std::optional<QString>> pickOpen() {
  const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import workspaces"), QString(),
                                                    QStringLiteral("JSON (*.json)"));
  co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> pickSave(QString proposed) {
  const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Export workspaces"), proposed,
                                                    QStringLiteral("JSON (*.json)"));
  co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

}  // namespace

void WorkspaceManager::installAccountsPage(PageMaker maker) { accountsPageMaker() = std::move(maker); }
void WorkspaceManager::installAccountEditor(std::function<void(WorkspaceManager&)> editAccount) {
  accountEditor() = std::move(editAccount);
}

WorkspaceManager::WorkspaceManager(GitWorkspace& store, QString workspaceId, Options options, QWidget* parent)
    : QDialog(parent), store_(store), workspaceId_(std::move(workspaceId)), options_(std::move(options)) {
  setObjectName(QStringLiteral("workspace-manager"));
  setWindowTitle(QStringLiteral("Workspace settings"));
  setModal(true);
  resize(780, 580);
  if (!options_.pickJsonFile) options_.pickJsonFile = pickOpen;
  if (!options_.pickJsonSaveFile) options_.pickJsonSaveFile = pickSave;
  if (!options_.askName) {
    options_.askName = [this](QString name, qint64 color, bool create) {
      return askWorkspaceName(this, std::move(name), color, create);
    };
  }
  if (!options_.confirm) {
    options_.confirm = [this](ConfirmActionDialog::Config config) { return confirmAction(this, std::move(config)); };
  }
  data_.page = options_.page;
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  connect(&store_, &GitWorkspace::workspaceChanged, this, &WorkspaceManager::scheduleRebuild);
  new EscapeCloses(this);
  rebuild();
  if (options_.addAccount) {
    QTimer::singleShot(0, this, [this] {
      if (accountEditor()) accountEditor()(*this);
    });
  }
}

WorkspaceManager::~WorkspaceManager() = default;

std::optional<WorkspaceProfile> WorkspaceManager::workspace() const {
  for (const WorkspaceProfile& profile : store_.settings().workspaces) {
    if (profile.id == workspaceId_) return profile;
  }
  return std::nullopt;
}

void WorkspaceManager::update(const std::function<void(WorkspaceManagerData&)>& change) {
  change(data_);
  scheduleRebuild();
}

void WorkspaceManager::setPage(WorkspaceSettingsPage page) {
  if (data_.page == page) return;
  update([page](WorkspaceManagerData& data) { data.page = page; });
}

void WorkspaceManager::scheduleRebuild() {
  // After the event that changed something: the pressed button may belong to the old content.
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QMetaObject::invokeMethod(this, [this] {
    rebuildQueued_ = false;
    rebuild();
  }, Qt::QueuedConnection);
}

QCoro::Task<void> WorkspaceManager::run(WorkspaceAction action) {
  if (data_.busy) co_return;
  QPointer<WorkspaceManager> alive(this);
  update([](WorkspaceManagerData& data) {
    data.busy = true;
    data.error.reset();
    data.notice.reset();
    data.retryAction = nullptr;
  });
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  update([&](WorkspaceManagerData& data) {
    if (failure) {
      data.error = describeError(failure);
      data.retryAction = action;
    }
    data.busy = false;
  });
}

QCoro::Task<bool> WorkspaceManager::closeWindow(std::optional<QString> result) {
  if (data_.busy) co_return false;
  QPointer<WorkspaceManager> alive(this);
  if (!data_.pendingRemovals.isEmpty() && workspace()) {
    co_await saveRemovals();
    if (!alive || !data_.pendingRemovals.isEmpty()) co_return false;
  }
  closing_ = true;
  result_ = result;
  done(result ? QDialog::Accepted : QDialog::Rejected);
  co_return true;
}

void WorkspaceManager::reject() {
  if (closing_) {
    QDialog::reject();
    return;
  }
  closeWindow();
}

void WorkspaceManager::closeEvent(QCloseEvent* event) {
  if (closing_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  closeWindow();
}

QCoro::Task<void> WorkspaceManager::saveRemovals() {
  WorkspaceAction action = [this]() { return applyRemovals(); };
  co_await run(std::move(action));
}

QCoro::Task<void> WorkspaceManager::applyRemovals() {
  QPointer<WorkspaceManager> alive(this);
  const QStringList snapshot = data_.pendingRemovals;
  for (const QString& projectId : snapshot) {
    const std::optional<WorkspaceProfile> profile = workspace();
    bool known = false;
    for (const ProjectProfile& project : store_.settings().projects) known = known || project.id == projectId;
    bool listed = false;
    if (profile) {
      for (const WorkspaceProject& member : profile->projects) listed = listed || member.projectId == projectId;
    }
    if (profile && known && listed) co_await store_.unlinkProject(workspaceId_, projectId);
    if (!alive) co_return;
    update([&](WorkspaceManagerData& data) { data.pendingRemovals.removeAll(projectId); });
  }
}

void WorkspaceManager::markRemoval(const QString& projectId, bool remove) {
  update([&](WorkspaceManagerData& data) {
    data.pendingRemovals.removeAll(projectId);
    if (remove) data.pendingRemovals.append(projectId);
  });
}

void WorkspaceManager::toggleProject(const QString& projectId) {
  update([&](WorkspaceManagerData& data) {
    if (!data.openProjects.removeAll(projectId)) data.openProjects.append(projectId);
  });
}

QCoro::Task<void> WorkspaceManager::exportMetadata() {
  WorkspaceAction action = [this]() -> QCoro::Task<void> {
    QPointer<WorkspaceManager> alive(this);
    const std::optional<QString> path = co_await options_.pickJsonSaveFile(QStringLiteral("vexa-workspaces.json"));
    if (!path || !alive) co_return;
    const QByteArray text = store_.exportMetadata();
    const qsizetype count = store_.settings().workspaces.size();
    co_await GitWorkspace::writeMetadataFile(*path, text);
    if (!alive) co_return;
    const QString notice = QStringLiteral("Exported ") + counted(count, QStringLiteral("workspace")) +
                           QStringLiteral(" to ") + *path + QStringLiteral(". Tokens are not included.");
    update([&](WorkspaceManagerData& data) { data.notice = notice; });
  };
  co_await run(std::move(action));
}

QCoro::Task<void> WorkspaceManager::importMetadata() {
  WorkspaceAction action = [this]() -> QCoro::Task<void> {
    QPointer<WorkspaceManager> alive(this);
    const std::optional<QString> path = co_await options_.pickJsonFile();
    if (!path || !alive) co_return;
    const QByteArray text = co_await GitWorkspace::readMetadataFile(*path);
    if (!alive) co_return;
    const WorkspaceImportSummary summary = co_await store_.importMetadata(text);
    if (!alive) co_return;
    const QString notice = summary.describe();
    update([&](WorkspaceManagerData& data) { data.notice = notice; });
  };
  co_await run(std::move(action));
}

QCoro::Task<void> WorkspaceManager::editWorkspace(bool create) {
  const std::optional<WorkspaceProfile> profile = workspace();
  if (!profile && !create) co_return;
  QPointer<WorkspaceManager> alive(this);
  const QString name = create ? QString() : profile->name;
  const qint64 color = create ? kWorkspaceBlue : profile->color;
  const auto answer = co_await options_.askName(name, color, create);
  if (!answer || !alive) co_return;
  WorkspaceAction action = [this, answer, create]() -> QCoro::Task<void> {
    QPointer<WorkspaceManager> alive(this);
    if (!create) {
      co_await store_.updateWorkspace(workspaceId_, answer->first, answer->second);
      co_return;
    }
    const WorkspaceProfile created = co_await store_.createWorkspace(answer->first, answer->second);
    if (!alive) co_return;
    co_await applyRemovals();
    if (!alive) co_return;
    // Popped once the run has ended, so the window is no longer busy.
    const QString id = created.id;
    QTimer::singleShot(0, this, [this, id] { closeWindow(id); });
  };
  co_await run(std::move(action));
}

QCoro::Task<void> WorkspaceManager::deleteWorkspace() {
  const std::optional<WorkspaceProfile> profile = workspace();
  if (!profile) co_return;
  QPointer<WorkspaceManager> alive(this);
  ConfirmActionDialog::Config config;
  config.title = QStringLiteral("Remove ") + profile->name + QLatin1Char('?');
  config.message = QStringLiteral(
      "This removes this workspace, its project/account memberships and saved chat links. Repository folders, shared "
      "projects, account profiles and drafts are kept. Windows with unfinished drafts show a recovery page.");
  config.confirmLabel = QStringLiteral("Remove workspace");
  config.confirmKey = QStringLiteral("confirm-remove-workspace");
  config.destructive = true;
  const bool confirmed = co_await options_.confirm(std::move(config));
  if (!confirmed || !alive) co_return;
  WorkspaceAction action = [this]() -> QCoro::Task<void> {
    QPointer<WorkspaceManager> alive(this);
    co_await store_.removeWorkspace(workspaceId_);
    if (!alive) co_return;
    QTimer::singleShot(0, this, [this] {
      closing_ = true;
      done(QDialog::Rejected);
    });
  };
  co_await run(std::move(action));
}

QCoro::Task<void> WorkspaceManager::setColor(qint64 color) {
  const std::optional<WorkspaceProfile> profile = workspace();
  if (!profile || profile->color == color) co_return;
  hex_ = workspaceColorHex(color);
  const QString name = profile->name;
  WorkspaceAction action = [this, name, color]() { return store_.updateWorkspace(workspaceId_, name, color); };
  co_await run(std::move(action));
}

QCoro::Task<void> WorkspaceManager::linkProject(QString projectId) {
  WorkspaceAction action = [this, projectId]() { return store_.linkProject(workspaceId_, projectId); };
  co_await run(std::move(action));
}

QString WorkspaceManager::overrides(const QString& identityId, const QString& transportId) const {
  auto labelOf = [this](const QString& id) {
    for (const AccountProfile& account : store_.settings().accounts) {
      if (account.id == id) return account.label;
    }
    return QStringLiteral("a deleted profile");
  };
  QStringList parts;
  if (!identityId.isEmpty()) {
    parts << QStringLiteral("Author: ") + (identityId == WorkspaceProject::repositoryIdentity
                                               ? QStringLiteral("Repository Git settings")
                                               : labelOf(identityId));
  }
  if (!transportId.isEmpty()) {
    parts << QStringLiteral("Git: ") + (transportId == WorkspaceProject::installedTransport
                                            ? QStringLiteral("Installed Git credentials")
                                            : labelOf(transportId));
  }
  return parts.join(QStringLiteral(" · "));
}

// ---- Building ---------------------------------------------------------------------------------

void WorkspaceManager::rebuild() {
  if (content_) content_->deleteLater();
  auto* content = new QWidget(this);
  content_ = content;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const std::optional<WorkspaceProfile> profile = workspace();
  if (!profile) {
    auto* gone = new QWidget(content);
    auto* layout = new QVBoxLayout(gone);
    layout->setContentsMargins(24, 24, 24, 24);
    if (data_.busy) {
      layout->addWidget(plainLabel(QStringLiteral("Finishing…"), 14, 400, TextRole::secondary, gone));
    } else {
      layout->addWidget(plainLabel(QStringLiteral("Workspace removed"), 20, 600, TextRole::onSurface, gone));
      layout->addWidget(muted(
          QStringLiteral("This workspace was removed in another window. Choose an existing workspace to manage."), gone));
      auto* close = textButton(QStringLiteral("Close"), QStringLiteral("workspace-removed-close"), gone, true);
      connect(close, &QPushButton::clicked, this, [this] {
        closing_ = true;
        done(QDialog::Rejected);
      });
      layout->addWidget(close, 0, Qt::AlignRight);
    }
    layout->addStretch(1);
    column->addWidget(gone);
    root_->addWidget(content);
    return;
  }
  setWindowTitle(QStringLiteral("Workspace settings · ") + profile->name);
  const bool wide = width() >= 620;
  column->addWidget(header(wide));
  AppSegmentedControl::Config segments;
  segments.key = QStringLiteral("workspace-pages");
  segments.segments = {{.label = QStringLiteral("Projects"), .key = QStringLiteral("workspace-page-projects")},
                       {.label = QStringLiteral("Accounts"), .key = QStringLiteral("workspace-page-accounts")},
                       {.label = QStringLiteral("Workspace"), .key = QStringLiteral("workspace-page-workspace")}};
  segments.selected = int(data_.page);
  segments.onChanged = [this](int index) { setPage(WorkspaceSettingsPage(index)); };
  auto* switcher = new AppSegmentedControl(segments, content);
  auto* switchRow = new QHBoxLayout;
  switchRow->setContentsMargins(16, 0, 16, 8);
  switchRow->addWidget(switcher);
  switchRow->addStretch(1);
  column->addLayout(switchRow);
  QWidget* page = nullptr;
  switch (data_.page) {
    case WorkspaceSettingsPage::projects: page = projectsPage(wide); break;
    case WorkspaceSettingsPage::accounts: page = accountsPage(wide); break;
    case WorkspaceSettingsPage::workspace: page = workspacePage(wide); break;
  }
  column->addWidget(new ProgressEdge(page, data_.busy, std::nullopt, content), 1);
  auto* bottom = new QVBoxLayout;
  bottom->setContentsMargins(16, 0, 16, 12);
  bottom->setSpacing(8);
  if (QWidget* shown = banner()) bottom->addWidget(shown);
  if (QWidget* shown = pendingBar()) bottom->addWidget(shown);
  column->addLayout(bottom);
  root_->addWidget(content);
}

QWidget* WorkspaceManager::header(bool wide) {
  const WorkspaceProfile profile = *workspace();
  auto* bar = new QWidget(content_);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 12, 16, 8);
  auto* icon = new QLabel(bar);
  icon->setPixmap(workspaceSwatch(profile.color, false, 18));
  row->addWidget(icon);
  QLabel* name = plainLabel(profile.name, 17, 600, TextRole::onSurface, bar);
  name->setObjectName(QStringLiteral("workspace-title"));
  row->addWidget(name, 1);
  auto* rename = glyphButton(QChar(0xe3c9), QStringLiteral("Rename workspace"), QStringLiteral("header-rename"), bar);
  rename->setEnabled(!data_.busy);
  connect(rename, &QToolButton::clicked, this, [this] { editWorkspace(); });
  row->addWidget(rename);
  QAbstractButton* create = nullptr;
  if (wide) {
    create = textButton(QStringLiteral("+ New workspace"), QStringLiteral("new-workspace"), bar);
  } else {
    create = glyphButton(QChar(0xe145), QStringLiteral("New workspace"), QStringLiteral("new-workspace"), bar);
  }
  create->setEnabled(!data_.busy);
  connect(create, &QAbstractButton::clicked, this, [this] { editWorkspace(true); });
  row->addWidget(create);
  auto* close = glyphButton(QChar(glyph::close), QStringLiteral("Close workspace settings"),
                            QStringLiteral("close-workspace-settings"), bar);
  close->setEnabled(!data_.busy);
  connect(close, &QToolButton::clicked, this, [this] { closeWindow(); });
  row->addWidget(close);
  return bar;
}

QWidget* WorkspaceManager::banner() {
  if (!data_.error && !data_.notice) return nullptr;
  auto* box = new QFrame(content_);
  box->setObjectName(QStringLiteral("workspace-banner"));
  box->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(box);
  const bool error = data_.error.has_value();
  QLabel* icon = plainLabel(QString(QChar(error ? glyph::error : glyph::info)), 16, 400,
                            error ? TextRole::error : TextRole::secondary, box);
  icon->setFont(QFont(QStringLiteral("Material Icons"), 14));
  row->addWidget(icon);
  auto* text = new NoticeText(error ? *data_.error : *data_.notice, box);
  text->setObjectName(error ? QStringLiteral("workspace-error") : QStringLiteral("workspace-notice"));
  row->addWidget(text, 1);
  if (error && data_.retryAction) {
    auto* retry = textButton(QStringLiteral("Retry"), QStringLiteral("workspace-retry"), box);
    retry->setEnabled(!data_.busy);
    connect(retry, &QPushButton::clicked, this, [this] { run(data_.retryAction); });
    row->addWidget(retry);
  }
  auto* dismiss = glyphButton(QChar(glyph::close), QStringLiteral("Dismiss"), QStringLiteral("workspace-dismiss"), box);
  connect(dismiss, &QToolButton::clicked, this, [this] {
    update([](WorkspaceManagerData& data) {
      data.error.reset();
      data.notice.reset();
      data.retryAction = nullptr;
    });
  });
  row->addWidget(dismiss);
  return box;
}

QWidget* WorkspaceManager::pendingBar() {
  const QStringList& pending = data_.pendingRemovals;
  if (pending.isEmpty()) return nullptr;
  auto* box = new QFrame(content_);
  box->setObjectName(QStringLiteral("pending-removals"));
  box->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(box);
  QString what = QStringLiteral("a project");
  if (pending.size() > 1) {
    what = QString::number(pending.size()) + QStringLiteral(" projects");
  } else {
    for (const ProjectProfile& project : store_.settings().projects) {
      if (project.id == pending.first()) what = project.name;
    }
  }
  QLabel* text = plainLabel(QStringLiteral("Removing ") + what + QStringLiteral(" from ") + workspace()->name +
                                QStringLiteral(". Saved on Save or when settings close."),
                            13, 400, TextRole::onSurface, box);
  text->setObjectName(QStringLiteral("pending-removals-text"));
  text->setWordWrap(true);
  row->addWidget(text, 1);
  auto* undo = textButton(pending.size() > 1 ? QStringLiteral("Undo all") : QStringLiteral("Undo"),
                          QStringLiteral("undo-removals"), box);
  undo->setEnabled(!data_.busy);
  connect(undo, &QPushButton::clicked, this, [this] {
    update([](WorkspaceManagerData& data) { data.pendingRemovals.clear(); });
  });
  row->addWidget(undo);
  auto* save = textButton(QStringLiteral("Save"), QStringLiteral("save-removals"), box, true);
  save->setEnabled(!data_.busy);
  connect(save, &QPushButton::clicked, this, [this] { saveRemovals(); });
  row->addWidget(save);
  return box;
}

QWidget* WorkspaceManager::accountsPage(bool wide) {
  if (accountsPageMaker()) return accountsPageMaker()(*this, wide);
  auto* body = new QWidget;
  auto* column = pageColumn(body);
  column->addWidget(muted(QStringLiteral("Accounts are not there yet in this build."), body));
  column->addStretch(1);
  return scrolled(body, content_);
}

QWidget* WorkspaceManager::workspacePage(bool wide) {
  const WorkspaceProfile profile = *workspace();
  const bool only = store_.settings().workspaces.size() == 1;
  auto* body = new QWidget;
  auto* column = pageColumn(body);
  column->setSpacing(24);
  auto trailing = [&](QPushButton* button, auto handler) {
    button->setEnabled(!data_.busy);
    connect(button, &QPushButton::clicked, this, handler);
    return button;
  };

  auto* rename = trailing(textButton(QStringLiteral("Rename…"), QStringLiteral("rename-workspace"), body),
                          [this] { editWorkspace(); });
  auto* general = new SettingsRow(
      {.title = profile.name,
       .subtitle = counted(profile.projects.size(), QStringLiteral("project")) + QStringLiteral(" · ") +
                   counted(profile.accountIds.size(), QStringLiteral("account")) + QStringLiteral(" in use"),
       .trailing = rename},
      body);
  // The colour menu: the current colour's swatch and name; the palette inside.
  auto* colorButton = new QPushButton(workspaceColorName(profile.color) + QStringLiteral("  ▾"), body);
  colorButton->setObjectName(QStringLiteral("workspace-color"));
  colorButton->setAccessibleName(QStringLiteral("Workspace color"));
  colorButton->setProperty("variant", QStringLiteral("text"));
  colorButton->setIcon(workspaceSwatch(profile.color, false, 16));
  colorButton->setEnabled(!data_.busy);
  connect(colorButton, &QPushButton::clicked, this, [this, colorButton] {
    const std::optional<WorkspaceProfile> current = workspace();
    if (!current) return;
    hex_ = workspaceColorHex(current->color);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("workspace-color-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* entry = new QWidgetAction(menu);
    std::function<void(qint64)> change;
    if (!data_.busy) {
      change = [this, menu](qint64 color) {
        menu->close();
        setColor(color);
      };
    }
    auto* holder = new QWidget(menu);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(new WorkspaceColorPalette(current->color, change, &hex_, holder));
    entry->setDefaultWidget(holder);
    menu->addAction(entry);
    menu->popup(colorButton->mapToGlobal(QPoint(colorButton->width() - menu->sizeHint().width(), colorButton->height())));
  });
  auto* color = new SettingsRow({.title = QStringLiteral("Color"),
                                 .subtitle = QStringLiteral("Marks this workspace in the sidebar and the switcher."),
                                 .trailing = colorButton},
                                body);
  column->addWidget(new SettingsGroup(QStringLiteral("General"), QString(), nullptr, {general, color}, body));

  auto* exportRow = new SettingsRow(
      {.title = QStringLiteral("Export workspaces"),
       .subtitle = QStringLiteral("All workspaces, projects, account profiles and chat links. Tokens are not included."),
       .trailing = trailing(textButton(QStringLiteral("Export…"), QStringLiteral("export-workspaces"), body),
                            [this] { exportMetadata(); })},
      body);
  auto* importRow = new SettingsRow(
      {.title = QStringLiteral("Import workspaces"),
       .subtitle = QStringLiteral("Adds what is missing from an export. Nothing here is overwritten."),
       .trailing = trailing(textButton(QStringLiteral("Import…"), QStringLiteral("import-workspaces"), body),
                            [this] { importMetadata(); })},
      body);
  column->addWidget(new SettingsGroup(QStringLiteral("Back up and move"), QString(), nullptr, {exportRow, importRow}, body));

  auto* remove = trailing(textButton(QStringLiteral("Remove workspace…"), QStringLiteral("remove-workspace"), body),
                          [this] { deleteWorkspace(); });
  remove->setEnabled(!data_.busy && !only);
  applyDestructiveButtonStyle(remove);
  auto* danger = new SettingsRow(
      {.title = QStringLiteral("Remove this workspace"),
       .subtitle = only ? QStringLiteral("Keep at least one workspace. Create another first.")
                        : QStringLiteral("Removes its project and account links and saved chat links. Repository "
                                         "folders, shared projects, account profiles and drafts are kept."),
       .leading = QChar(glyph::warning),
       .trailing = remove},
      body);
  danger->setObjectName(QStringLiteral("danger-row"));
  column->addWidget(new SettingsGroup(QStringLiteral("Danger zone"), QString(), nullptr, {danger}, body));
  column->addStretch(1);
  return scrolled(body, content_);
}

QWidget* WorkspaceManager::projectsPage(bool wide) {
  const WorkspaceProfile profile = *workspace();
  const QList<ProjectProfile>& known = store_.settings().projects;
  auto projectOf = [&](const QString& id) -> const ProjectProfile* {
    for (const ProjectProfile& project : known) {
      if (project.id == id) return &project;
    }
    return nullptr;
  };
  auto* body = new QWidget;
  auto* column = pageColumn(body);
  auto* intro = new QHBoxLayout;
  intro->addWidget(muted(QStringLiteral("Projects use the workspace defaults unless they choose their own. A project can "
                                        "belong to several workspaces; removing it here leaves its files in place."),
                         body),
                   1);
  auto* add = textButton(QStringLiteral("Add repository…"), QStringLiteral("add-repository"), body);
  add->setEnabled(!data_.busy);
  connect(add, &QPushButton::clicked, this, [this]() -> void {
    [](QPointer<WorkspaceManager> self) -> QCoro::Task<void> {
      std::function<void()> next = self->options_.onAddRepository;
      const bool closed = co_await self->closeWindow();
      if (closed && next) next();
    }(this);
  });
  intro->addWidget(add);
  column->addLayout(intro);

  QList<QWidget*> memberRows;
  QSet<QString> members;
  for (const WorkspaceProject& member : profile.projects) {
    members.insert(member.projectId);
    const ProjectProfile* project = projectOf(member.projectId);
    if (!project) continue;
    const QString id = project->id;
    if (data_.pendingRemovals.contains(id)) {
      auto* undo = textButton(QStringLiteral("Undo"), QStringLiteral("undo-unlink-") + id, body);
      undo->setEnabled(!data_.busy);
      connect(undo, &QPushButton::clicked, this, [this, id] { markRemoval(id, false); });
      auto* row = new SettingsRow({.title = project->name,
                                   .subtitle = project->path + QStringLiteral("\nLeaves this workspace on Save. Its "
                                                                              "files and other workspaces stay."),
                                   .leading = QChar(glyph::folder),
                                   .trailing = undo,
                                   .enabled = false},
                                  body);
      row->setObjectName(QStringLiteral("member-") + id);
      QFont struck = row->titleLabel()->font();
      struck.setStrikeOut(true);
      row->titleLabel()->setFont(struck);
      memberRows << row;
      continue;
    }
    const bool open = data_.openProjects.contains(id);
    auto* buttons = new QWidget(body);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    auto* fold = glyphButton(QChar(open ? 0xe5ce : glyph::expandMore),
                             open ? QStringLiteral("Hide project settings") : QStringLiteral("Project settings"),
                             QStringLiteral("project-settings-") + id, buttons);
    connect(fold, &QToolButton::clicked, this, [this, id] { toggleProject(id); });
    auto* unlink = glyphButton(QChar(glyph::remove), QStringLiteral("Remove from workspace"),
                               QStringLiteral("unlink-project-") + id, buttons);
    unlink->setEnabled(!data_.busy);
    connect(unlink, &QToolButton::clicked, this, [this, id] { markRemoval(id, true); });
    buttonRow->addWidget(fold);
    buttonRow->addWidget(unlink);
    QString subtitle = project->path;
    const QString chosen = overrides(member.identityId.value_or(QString()), member.transportId.value_or(QString()));
    if (!chosen.isEmpty()) subtitle += QLatin1Char('\n') + chosen;
    QWidget* below = nullptr;
    if (open) {
      // The project's own author and transport; the workspace's defaults when none is chosen.
      below = new QWidget(body);
      auto* fields = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(below)) : new QVBoxLayout(below);
      fields->setContentsMargins(0, 0, 0, 0);
      fields->setSpacing(12);
      auto select = [&](bool transport) {
        auto* box = new QComboBox(below);
        box->setObjectName((transport ? QStringLiteral("transport-select-") : QStringLiteral("identity-select-")) + id);
        box->addItem(QStringLiteral("Workspace default"), QString());
        box->addItem(transport ? QStringLiteral("Installed Git credentials") : QStringLiteral("Repository Git settings"),
                     transport ? WorkspaceProject::installedTransport : WorkspaceProject::repositoryIdentity);
        for (const AccountProfile& account : store_.settings().accounts) {
          if (!profile.accountIds.contains(account.id)) continue;
          if (transport ? !account.hasTransport() : account.provider != AccountProvider::git) continue;
          box->addItem(account.label, account.id);
        }
        const std::optional<QString> current = transport ? member.transportId : member.identityId;
        const int at = box->findData(current.value_or(QString()));
        box->setCurrentIndex(at >= 0 ? at : 0);
        box->setEnabled(!data_.busy);
        connect(box, &QComboBox::activated, this, [this, box, id, transport](int index) {
          const QString value = box->itemData(index).toString();
          const std::optional<QString> account = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
          WorkspaceAction action = [this, account, id, transport]() {
            return transport ? store_.setTransportAccount(workspaceId_, account, id)
                             : store_.setCommitIdentity(workspaceId_, account, id);
          };
          run(std::move(action));
        });
        return box;
      };
      fields->addWidget(new LabeledField(QStringLiteral("Commit author"), select(false), below), 1);
      fields->addWidget(new LabeledField(QStringLiteral("Git transport"), select(true), below), 1);
      if (DefaultBranchKeeper* keeper = options_.keeper) {
        auto* holder = new QWidget(body);
        auto* stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(below);
        auto* keep = new QCheckBox(holder);
        keep->setObjectName(QStringLiteral("keep-default-branch-") + id);
        keep->setAccessibleName(QStringLiteral("Keep the default branch current"));
        keep->setChecked(keeper->on(id));
        keep->setEnabled(!data_.busy);
        const ProjectProfile chosen = *project;
        connect(keep, &QCheckBox::toggled, this, [this, keeper, chosen](bool on) {
          WorkspaceAction action = [keeper, chosen, on]() { return keeper->answer(chosen, on); };
          run(std::move(action));
        });
        stack->addWidget(new SettingsRow(
            {.title = QStringLiteral("Keep the default branch current"),
             .subtitle = QStringLiteral("For this project, fetch the default branch’s upstream remote every 15 minutes "
                                        "and fast-forward it while checked out, with no changed or untracked files and "
                                        "no commits of its own. Never a merge."),
             .trailing = keep},
            holder));
        below = holder;
      }
    }
    auto* row = new SettingsRow(
        {.title = project->name, .subtitle = subtitle, .leading = QChar(glyph::folder), .trailing = buttons,
         .below = below},
        body);
    row->setObjectName(QStringLiteral("member-") + id);
    memberRows << row;
  }
  if (memberRows.isEmpty()) {
    memberRows << new SettingsRow({.title = QStringLiteral("No projects yet"),
                                   .subtitle = QStringLiteral("Add one below, or open or clone a repository."),
                                   .enabled = false},
                                  body);
  }
  auto* defaults = textButton(QStringLiteral("Change defaults"), QStringLiteral("change-defaults"), body);
  connect(defaults, &QPushButton::clicked, this, [this] { setPage(WorkspaceSettingsPage::accounts); });
  auto labelOr = [&](const std::optional<QString>& id, const QString& keep, const QString& keepLabel,
                     const QString& none) {
    if (!id) return none;
    if (*id == keep) return keepLabel;
    for (const AccountProfile& account : store_.settings().accounts) {
      if (account.id == *id) return account.label;
    }
    return QStringLiteral("a deleted profile");
  };
  const QString author = labelOr(profile.identityId, WorkspaceProject::repositoryIdentity,
                                 QStringLiteral("Repository Git settings"), QStringLiteral("Repository Git settings"));
  const QString transport = labelOr(profile.transportId, WorkspaceProject::installedTransport,
                                    QStringLiteral("Installed Git credentials"), QStringLiteral("Installed Git credentials"));
  column->addWidget(new SettingsGroup(QStringLiteral("In this workspace"),
                                      QStringLiteral("Workspace defaults · Author: ") + author +
                                          QStringLiteral(" · Git: ") + transport,
                                      defaults, memberRows, body));

  QList<QWidget*> otherRows;
  for (const ProjectProfile& project : known) {
    if (members.contains(project.id)) continue;
    const QString id = project.id;
    auto* link = textButton(QStringLiteral("+ Add"), QStringLiteral("link-project-") + id, body);
    link->setEnabled(!data_.busy);
    connect(link, &QPushButton::clicked, this, [this, id] { linkProject(id); });
    auto* row = new SettingsRow(
        {.title = project.name, .subtitle = project.path, .leading = QChar(glyph::folder), .trailing = link}, body);
    row->setObjectName(QStringLiteral("other-") + id);
    otherRows << row;
  }
  if (!otherRows.isEmpty()) {
    column->addSpacing(8);
    column->addWidget(new SettingsGroup(QStringLiteral("Other projects"),
                                        QStringLiteral("Projects vexa knows from your other workspaces."), nullptr,
                                        otherRows, body));
  }
  column->addWidget(muted(QStringLiteral("A shared folder has one working tree and one current branch. Create a "
                                         "worktree when you need an independent branch."),
                          body));
  column->addStretch(1);
  return scrolled(body, content_);
}

QCoro::Task<std::optional<QString>> showWorkspaceManager(QWidget* context, GitWorkspace& store, QString workspaceId,
                                                         WorkspaceManager::Options options) {
  auto* manager = new WorkspaceManager(store, std::move(workspaceId), std::move(options),
                                       context ? context->window() : nullptr);
  std::optional<QString> result;
  QObject::connect(manager, &QDialog::finished, manager, [manager, &result] { result = manager->result(); });
  co_await openDialog(manager);
  co_return result;
}

}  // namespace vexa
