#include "vexa/features/windows/presentation/saved_windows_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "vexa/app/windows/repository_actions.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/settings_rows.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/file_type_style.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

namespace vexa {

namespace {

QString plural(int n, const QString& one, const QString& many) { return n == 1 ? one : many; }

}  // namespace

QString SavedWindowsText::title(const SavedWindow& window, const NameOf& nameOf) {
  QStringList parts;
  parts << (nameOf ? nameOf(window.current.workspaceId) : window.current.workspaceId);
  if (window.current.path) {
    QString path = *window.current.path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    parts << path.split(QLatin1Char('/')).last();
  } else {
    parts << QStringLiteral("Home");
  }
  if (window.current.change) parts << window.current.change->path;
  return parts.join(QStringLiteral(" · "));
}

bool SavedWindowsText::matches(const SavedWindow& window, const QString& title, const QString& query) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  const QStringList words = query.toLower().split(space, Qt::SkipEmptyParts);
  if (words.isEmpty()) return true;
  QStringList text{title};
  for (const SavedPage& page : window.pages) {
    if (page.context.path) text << *page.context.path;
  }
  text << window.id;
  const QString haystack = text.join(QLatin1Char('\n')).toLower();
  for (const QString& word : words) {
    if (!haystack.contains(word)) return false;
  }
  return true;
}

QString SavedWindowsText::header(const QList<SavedWindow>& windows) {
  if (windows.isEmpty()) return QStringLiteral("Windows and drafts are saved as you work.");
  int drafts = 0;
  for (const SavedWindow& w : windows) drafts += savedTextCount(w);
  return QStringLiteral("%1 saved %2 · %3 %4. Choose one to reopen it.")
      .arg(windows.size())
      .arg(plural(int(windows.size()), QStringLiteral("window"), QStringLiteral("windows")))
      .arg(drafts)
      .arg(plural(drafts, QStringLiteral("draft"), QStringLiteral("drafts")));
}

QString SavedWindowsText::details(const SavedWindow& window, bool open) {
  const QString place = window.current.path.value_or(QStringLiteral("Workspace home"));
  QStringList parts;
  parts << window.updatedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  const int pages = int(window.pages.size());
  parts << QStringLiteral("%1 %2").arg(pages).arg(plural(pages, QStringLiteral("page"), QStringLiteral("pages")));
  const int drafts = savedTextCount(window);
  parts << (drafts == 0 ? QStringLiteral("no drafts")
                        : QStringLiteral("%1 %2").arg(drafts).arg(plural(drafts, QStringLiteral("draft"), QStringLiteral("drafts"))));
  if (open) parts << QStringLiteral("open now");
  return place + QLatin1Char('\n') + parts.join(QStringLiteral(" · "));
}

QString SavedWindowsText::forgetOne(const QString& title, int drafts) {
  if (drafts > 0) {
    return QStringLiteral("Forget “%1”? Its %2%3 deleted with its navigation and layout. This cannot be undone.")
        .arg(title)
        .arg(drafts)
        .arg(drafts == 1 ? QStringLiteral(" draft is") : QStringLiteral(" drafts are"));
  }
  return QStringLiteral("Forget “%1”? Its navigation and layout are removed. It has no drafts.").arg(title);
}

QString SavedWindowsText::forgetSpare(int count) {
  return QStringLiteral("Forget %1 closed %2 without drafts? Their navigation and layout are removed; no drafts are lost.")
      .arg(count)
      .arg(plural(count, QStringLiteral("window"), QStringLiteral("windows")));
}

SavedWindowsDialog::SavedWindowsDialog(Config config, QWidget* parent) : QDialog(parent), config_(std::move(config)) {
  setObjectName(QStringLiteral("saved-windows"));
  setWindowTitle(QStringLiteral("Saved windows"));
  data_.windows = config_.windows;
  auto* column = new QVBoxLayout(this);
  auto* title = plainLabel(QStringLiteral("Saved windows"), 20, 600, TextRole::onSurface, this);
  column->addWidget(title);
  auto* content = new QWidget(this);
  content->setFixedSize(640, 440);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  header_ = plainLabel(QString(), 13, 400, TextRole::secondary, content);
  header_->setObjectName(QStringLiteral("saved-windows-header"));
  body->addWidget(header_);
  if (!data_.windows.isEmpty()) {
    search_ = new QLineEdit(content);
    search_->setObjectName(QStringLiteral("saved-windows-search"));
    search_->setPlaceholderText(QStringLiteral("Search by workspace, repository or path"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
      data_.query = text;
      rebuild();
    });
    body->addWidget(search_);
  }
  message_ = plainLabel(QString(), 13, 400, TextRole::onSurface, content);
  message_->setObjectName(QStringLiteral("saved-windows-message"));
  message_->setWordWrap(true);
  body->addWidget(message_);
  auto* area = new QScrollArea(content);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  list_ = new QWidget;
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(2);
  area->setWidget(list_);
  body->addWidget(area, 1);
  column->addWidget(content);
  auto* actions = new QHBoxLayout;
  spareButton_ = new QPushButton(this);
  spareButton_->setObjectName(QStringLiteral("forget-spare-windows"));
  spareButton_->setProperty("variant", QStringLiteral("text"));
  spareButton_->setAutoDefault(false);
  connect(spareButton_, &QPushButton::clicked, this, [this] {
    const auto windows = spare();
    forgetWindows(windows, SavedWindowsText::forgetSpare(int(windows.size())));
  });
  actions->addWidget(spareButton_);
  actions->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("saved-windows-close"));
  close->setProperty("variant", QStringLiteral("text"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(close);
  column->addLayout(actions);
  new EscapeCloses(this);
  rebuild();
  if (search_) search_->setFocus(Qt::OtherFocusReason);
}

SavedWindowsDialog::~SavedWindowsDialog() { *alive_ = false; }

QList<SavedWindow> SavedWindowsDialog::spare() const {
  QList<SavedWindow> out;
  for (const SavedWindow& w : data_.windows) {
    const bool open = config_.isOpen && config_.isOpen(w.id);
    if (!open && savedTextCount(w) == 0) out << w;
  }
  return out;
}

void SavedWindowsDialog::choose(const QString& id) {
  if (data_.busy) return;
  chosen_ = id;
  accept();
}

void SavedWindowsDialog::rebuild() {
  header_->setText(SavedWindowsText::header(data_.windows));
  message_->setText(data_.message.value_or(QString()));
  message_->setVisible(data_.message.has_value());
  while (QLayoutItem* item = rows_->takeAt(0)) {
    // Off the list at once; deleted later, since a row's own button may have led here.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  const ControlColors colors = controlColors(this);
  int shown = 0;
  for (const SavedWindow& window : data_.windows) {
    const QString title = SavedWindowsText::title(window, config_.nameOf);
    if (!SavedWindowsText::matches(window, title, data_.query)) continue;
    ++shown;
    const bool open = config_.isOpen && config_.isOpen(window.id);
    auto* forget = new QToolButton;
    forget->setObjectName(QStringLiteral("forget-window-") + window.id);
    forget->setAutoRaise(true);
    QFont iconFont(iconFontFamily());
    iconFont.setPixelSize(18);
    forget->setFont(iconFont);
    forget->setText(QString(QChar(glyph::deleteOutline)));
    const QString tip = open ? QStringLiteral("Close this window before forgetting it") : QStringLiteral("Forget saved window");
    forget->setAccessibleName(tip);
    CustomTooltip::attach(forget, tip);
    forget->setEnabled(!open && !data_.busy);
    const int drafts = savedTextCount(window);
    connect(forget, &QToolButton::clicked, this, [this, window, title, drafts] {
      forgetWindows({window}, SavedWindowsText::forgetOne(title, drafts));
    });
    AppListItem::Config item;
    item.key = QStringLiteral("saved-window-") + window.id;
    item.title = title;
    item.subtitle = SavedWindowsText::details(window, open);
    item.leading = open ? QChar(glyph::openWindow) : QChar(glyph::window);
    if (open) item.leadingColor = colors.primary;
    item.trailing = forget;
    item.enabled = !data_.busy;
    item.focusable = true;
    const QString id = window.id;
    item.onTap = [this, id] { choose(id); };
    rows_->addWidget(new AppListItem(item, list_));
  }
  if (!data_.windows.isEmpty() && shown == 0) {
    auto* none = plainLabel(QStringLiteral("No saved window matches."), 13, 400, TextRole::secondary, list_);
    none->setObjectName(QStringLiteral("saved-windows-none"));
    none->setAlignment(Qt::AlignCenter);
    rows_->addWidget(none, 1);
  }
  rows_->addStretch(1);
  const int spareCount = int(spare().size());
  spareButton_->setVisible(spareCount > 0);
  spareButton_->setText(QStringLiteral("Forget %1 without drafts").arg(spareCount));
  spareButton_->setEnabled(!data_.busy);
}

QCoro::Task<void> SavedWindowsDialog::forgetWindows(QList<SavedWindow> windows, QString confirmation) {
  if (data_.busy || windows.isEmpty()) co_return;
  std::weak_ptr<bool> alive = alive_;
  ConfirmActionDialog::Config confirm;
  confirm.title = windows.size() == 1 ? QStringLiteral("Forget saved window?") : QStringLiteral("Forget saved windows?");
  confirm.message = confirmation;
  confirm.confirmLabel = QStringLiteral("Forget");
  confirm.confirmKey = QStringLiteral("confirm-forget-window");
  const bool yes = co_await confirmAction(this, confirm);
  if (!yes || alive.expired() || !isVisible()) co_return;
  data_.busy = true;
  data_.message.reset();
  rebuild();
  QStringList ids;
  for (const SavedWindow& w : windows) ids << w.id;
  std::optional<QString> failure;
  try {
    co_await config_.forget(ids);
  } catch (...) {
    failure = describeError(std::current_exception());
  }
  // The forget still ran when the dialog went meanwhile; its outcome is not shown.
  if (alive.expired()) co_return;
  data_.busy = false;
  if (failure) {
    data_.message = *failure;
  } else {
    data_.windows.removeIf([&ids](const SavedWindow& w) { return ids.contains(w.id); });
    data_.message = windows.size() == 1
                        ? QStringLiteral("Forgot “%1”.").arg(SavedWindowsText::title(windows.first(), config_.nameOf))
                        : QStringLiteral("Forgot %1 saved windows.").arg(windows.size());
  }
  rebuild();
}

QCoro::Task<std::optional<QString>> showSavedWindows(QWidget* context, const RepositoryActions& actions) {
  SavedWindowsDialog::Config config;
  config.windows = actions.savedWindows;
  auto name = actions.workspaceName;
  config.nameOf = [name](const QString& id) {
    const std::optional<QString> found = name ? name(id) : std::nullopt;
    return found.value_or(QStringLiteral("Removed workspace"));
  };
  config.isOpen = actions.isOpen;
  config.forget = actions.forget;
  QPointer<SavedWindowsDialog> dialog = new SavedWindowsDialog(config, context ? context->window() : nullptr);
  std::optional<QString> chosen;
  QObject::connect(dialog, &QDialog::finished, dialog, [&chosen, dialog] { chosen = dialog->chosen(); });
  co_await openDialog(dialog);
  if (chosen && actions.reopen) co_await actions.reopen(*chosen);
  co_return chosen;
}

}  // namespace vexa
