#include "vexa/features/markdown_viewer/presentation/markdown_viewer_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "vexa/app/windows/markdown_window_factory.h"
#include "vexa/core/platform/desktop_actions.h"
#include "vexa/features/markdown_viewer/presentation/viewer_paths.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_segmented.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/markdown/chat_links.h"
#include "vexa_ui/src/markdown/code_view.h"
#include "vexa_ui/src/theme/file_type_style.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/activity_indicators.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

namespace {

constexpr Millis kToastTime{6000};
constexpr int kReadingWidth = 768;
constexpr int kChunkGap = 20;
constexpr int kWideHeader = 800;

QString scrollKey(MarkdownView view, const QString& path) {
  return (view == MarkdownView::preview ? QStringLiteral("markdown-preview\n") : QStringLiteral("markdown-code\n")) +
         path;
}

// Stands in for every image a previewed file names. Qt reads any local file an image names: when a
// document has no resource for it, its image handler loads the path itself, so a blank image must be
// answered rather than nothing.
QImage blankImage() {
  QImage image(1, 1, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

QVariant refusedResource(int type) {
  if (type == QTextDocument::ImageResource) return blankImage();
  return QVariant();
}

// A document that never loads what it names.
class RefusingDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl&) override { return refusedResource(type); }
};

// The rendered file, centred at the reading width; its links reach the viewer, never the browser.
class PreviewBrowser : public QTextBrowser {
 public:
  explicit PreviewBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("markdown-preview-list"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setDocument(new RefusingDocument(this));
  }

  QVariant loadResource(int type, const QUrl&) override { return refusedResource(type); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    const int margin = std::max(0, (event->size().width() - kReadingWidth) / 2);
    setViewportMargins(margin, 0, margin, 0);
    QTextBrowser::resizeEvent(event);
  }
};

QToolButton* actionButton(const QString& key, const QString& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(key);
  button->setText(text);
  button->setToolTip(text);
  button->setAccessibleName(text);
  button->setAutoRaise(true);
  return button;
}

bool isWebPage(const QUrl& url) {
  return url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

QCoro::Task<void> noWork() { co_return; }

QCoro::Task<std::optional<QString>> refusePage(ChatPage, QString, bool) {
  throw UnsupportedError(QStringLiteral("Pages open on macOS only for now."));
  co_return std::nullopt;
}

}  // namespace

// The header: back, the file's icon, name and location, then the actions; narrower than 800
// logical pixels, the actions wrap onto a row of their own.
class ViewerHeader : public QWidget {
 public:
  explicit ViewerHeader(QWidget* parent) : QWidget(parent) {
    // The width decides the rows; the one-row layout must not widen the viewer.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(4);
    top = new QHBoxLayout;
    top->setSpacing(4);
    bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    rows->addLayout(top);
    rows->addLayout(bottom);
    back = actionButton(QStringLiteral("markdown-back"), QStringLiteral("\u2190"), this);
    iconHolder = new QWidget(this);
    iconHolder->setFixedSize(16, 16);
    auto* iconLayout = new QHBoxLayout(iconHolder);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    name = plainLabel(QString(), 15, QFont::DemiBold, TextRole::onSurface, this);
    name->setObjectName(QStringLiteral("markdown-name"));
    location = plainLabel(QString(), 12, QFont::Normal, TextRole::secondary, this);
    location->setObjectName(QStringLiteral("markdown-location"));
    for (QLabel* label : {name, location}) {
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      label->setMinimumWidth(40);
    }
    names->addWidget(name);
    names->addWidget(location);
    actions = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    viewSwitch = new AppSegmentedControl(
        AppSegmentedControl::Config{
            .segments = {AppSegmentView{.label = QStringLiteral("Preview"), .key = QStringLiteral("markdown-preview")},
                         AppSegmentView{.label = QStringLiteral("Code"), .key = QStringLiteral("markdown-code")}},
            .selected = 0,
            .onChanged = [this](int index) {
              if (onView) onView(index == 0 ? MarkdownView::preview : MarkdownView::code);
            },
            .key = QStringLiteral("markdown-view")},
        actions);
    viewSwitch->setObjectName(QStringLiteral("markdown-view"));
    copy = actionButton(QStringLiteral("markdown-copy"), QStringLiteral("Copy"), actions);
    copy->setToolTip(QStringLiteral("Copy the file\u2019s text"));
    reload = actionButton(QStringLiteral("markdown-reload"), QStringLiteral("Read again"), actions);
    window = actionButton(QStringLiteral("markdown-window"), QStringLiteral("Open in a separate window"), actions);
    open = actionButton(QStringLiteral("markdown-open"), QStringLiteral("Open in its default app"), actions);
    reveal = actionButton(QStringLiteral("markdown-reveal"), QStringLiteral("Show in file manager"), actions);
    for (QWidget* action : {static_cast<QWidget*>(viewSwitch), static_cast<QWidget*>(copy),
                            static_cast<QWidget*>(reload), static_cast<QWidget*>(window), static_cast<QWidget*>(open),
                            static_cast<QWidget*>(reveal)}) {
      actionRow->addWidget(action);
    }
    close = actionButton(QStringLiteral("markdown-close"), QStringLiteral("Close"), this);
    top->addWidget(back);
    top->addWidget(iconHolder);
    top->addLayout(names, 1);
    top->addWidget(actions);
    top->addWidget(close);
    bottom->addStretch(1);
  }

  void setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    delete icon;
    icon = new FileTypeIcon(path, 16, iconHolder);
    iconHolder->layout()->addWidget(icon);
  }

  bool wide() const { return wide_; }

  QToolButton* back;
  QWidget* iconHolder;
  QWidget* icon = nullptr;
  QLabel* name;
  QLabel* location;
  QWidget* actions;
  AppSegmentedControl* viewSwitch;
  QToolButton* copy;
  QToolButton* reload;
  QToolButton* window;
  QToolButton* open;
  QToolButton* reveal;
  QToolButton* close;
  std::function<void(MarkdownView)> onView;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kWideHeader;
    if (wide == wide_) return;
    wide_ = wide;
    top->removeWidget(actions);
    bottom->removeWidget(actions);
    if (wide) {
      top->insertWidget(top->indexOf(close), actions);
    } else {
      bottom->addWidget(actions);
    }
  }

 private:
  QHBoxLayout* top;
  QHBoxLayout* bottom;
  QString path_;
  bool wide_ = true;
};

MarkdownViewerDialog::MarkdownViewerDialog(MarkdownViewerOptions options, QWidget* parent)
    : FeatureViewState<MarkdownViewerBloc>(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("markdown-viewer"));
  const std::optional<MarkdownView> view = options_.inputs.view;
  const QString path = options_.inputs.path;
  scrolls_.insert(scrollKey(view == MarkdownView::code ? MarkdownView::code : MarkdownView::preview, path),
                  options_.offset);

  auto* frame = new QWidget;
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new ViewerHeader(frame);
  auto* divider = new QFrame(frame);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  progress_ = new AppProgressBar(std::nullopt, 2, frame);
  progress_->setObjectName(QStringLiteral("markdown-progress"));
  progress_->hide();
  body_ = new QStackedWidget(frame);
  column->addWidget(header_);
  column->addWidget(divider);
  column->addWidget(progress_);
  column->addWidget(body_, 1);

  spinner_ = new QWidget(body_);
  auto* spinnerLayout = new QVBoxLayout(spinner_);
  spinnerLayout->addWidget(new AppSpinner(std::nullopt, 2, spinner_), 0, Qt::AlignCenter);

  refusal_ = new QWidget(body_);
  auto* refusalLayout = new QVBoxLayout(refusal_);
  refusalLayout->addStretch(1);
  refusalLayout->addWidget(new GlyphIcon(QChar(glyph::info), 32, QColor(), refusal_), 0, Qt::AlignHCenter);
  refusalText_ = new NoticeText(QString(), refusal_);
  refusalText_->setObjectName(QStringLiteral("markdown-refused"));
  refusalText_->setAlignment(Qt::AlignCenter);
  setLabelRole(refusalText_, TextRole::secondary);
  refusalLayout->addWidget(refusalText_);
  auto* refusalReveal = new QToolButton(refusal_);
  refusalReveal->setObjectName(QStringLiteral("markdown-refused-reveal"));
  refusalReveal->setText(QStringLiteral("Show in file manager"));
  refusalReveal_ = refusalReveal;
  refusalLayout->addWidget(refusalReveal, 0, Qt::AlignHCenter);
  refusalLayout->addStretch(1);

  preview_ = new PreviewBrowser(body_);
  code_ = new CodeView(body_);
  for (QWidget* page : {spinner_, refusal_, static_cast<QWidget*>(preview_), static_cast<QWidget*>(code_)}) {
    body_->addWidget(page);
  }

  toasts_ = new AppToastController(systemClock(), this);
  layer_ = new AppToastLayer(toasts_, frame, this);
  setContent(layer_);

  header_->onView = [this](MarkdownView view) { feature().show(view); };
  connect(header_->back, &QToolButton::clicked, this, [this] { feature().back(); });
  connect(header_->copy, &QToolButton::clicked, this, [this] { copyText(); });
  connect(header_->reload, &QToolButton::clicked, this, [this] { feature().load(); });
  connect(header_->window, &QToolButton::clicked, this, [this] { openWindow(); });
  connect(header_->open, &QToolButton::clicked, this, [this] { openOutside(); });
  connect(header_->reveal, &QToolButton::clicked, this, [this] { reveal(); });
  connect(refusalReveal, &QToolButton::clicked, this, [this] { reveal(); });
  connect(header_->close, &QToolButton::clicked, this, [this] { close(); });
  connect(preview_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { followLink(url); });

  if (inWindow()) {
    setFocusPolicy(Qt::StrongFocus);
    const QList<QKeySequence> closing = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W),
                                         QKeySequence(Qt::META | Qt::Key_W)};
    const QList<QKeySequence> reading = {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::META | Qt::Key_R),
                                         QKeySequence(Qt::Key_F5)};
    for (const QKeySequence& keys : closing) {
      auto* shortcut = new QShortcut(keys, this);
      shortcut->setContext(Qt::WidgetWithChildrenShortcut);
      connect(shortcut, &QShortcut::activated, this, [this] { close(); });
    }
    for (const QKeySequence& keys : reading) {
      auto* shortcut = new QShortcut(keys, this);
      shortcut->setContext(Qt::WidgetWithChildrenShortcut);
      connect(shortcut, &QShortcut::activated, this, [this] { feature().load(); });
    }
    QTimer::singleShot(0, this, [self = QPointer<MarkdownViewerDialog>(this)] {
      if (self) self->setFocus(Qt::OtherFocusReason);
    });
  }
  // The first read starts once the viewer is there.
  QTimer::singleShot(0, this, [self = QPointer<MarkdownViewerDialog>(this)] {
    if (self) self->feature().load();
  });
}

MarkdownViewerDialog::~MarkdownViewerDialog() = default;

std::unique_ptr<MarkdownViewerBloc> MarkdownViewerDialog::createFeatureBloc() {
  return std::make_unique<MarkdownViewerBloc>(options_.inputs, options_.reader);
}

QString MarkdownViewerDialog::nameOf(const QString& path) {
  const QStringList parts = path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
  return parts.isEmpty() ? path : parts.last();
}

QString MarkdownViewerDialog::locationOf(const QString& path, const std::optional<QString>& folder) {
  if (folder && !folder->isEmpty()) {
    QString prefix = *folder;
    if (!prefix.endsWith(u'/')) prefix += u'/';
    if (path.startsWith(prefix)) return nameOf(*folder) + u'/' + path.mid(prefix.size());
  }
  return viewerTilde(path);
}

QString MarkdownViewerDialog::shownName() const { return header_->name->text(); }

QString MarkdownViewerDialog::shownLocation() const { return header_->location->text(); }

bool MarkdownViewerDialog::event(QEvent* event) {
  if (event->type() == AppServicesScope::dependencyChangedEvent() && windowsDepend_) {
    feature().refresh();
  }
  return FeatureViewState<MarkdownViewerBloc>::event(event);
}

void MarkdownViewerDialog::buildFeature(const State& state) {
  if (!state.hasData()) return;
  const MarkdownViewerData& data = state.data();
  const bool markdown = isMarkdownPath(data.path);
  const MarkdownFileShown* shown = data.shown();

  if (data.path != shownPath_) {
    if (!shownPath_.isEmpty()) rememberScroll(shownPath_);
    shownPath_ = data.path;
    lastEarly_.reset();
  }

  // Header.
  header_->setPath(data.path);
  header_->name->setText(nameOf(data.path));
  header_->location->setText(locationOf(data.path, feature().folder()));
  header_->back->setVisible(!data.back.isEmpty());
  if (!data.back.isEmpty()) {
    const QString tip = QStringLiteral("Back to ") + nameOf(data.back.last().path);
    header_->back->setToolTip(tip);
    header_->back->setAccessibleName(tip);
  }
  header_->viewSwitch->setVisible(markdown);
  header_->viewSwitch->setSelected(data.view == MarkdownView::preview ? 0 : 1);
  header_->viewSwitch->setEnabled(shown != nullptr);
  header_->copy->setVisible(shown != nullptr);
  bool windows = false;
  if (!inWindow()) {
    windowsDepend_ = true;
    windows = AppServicesScope::markdownWindowsOf(this).has_value();
  }
  header_->window->setVisible(windows);
  header_->window->setEnabled(!data.openingWindow);
  progress_->setVisible(data.loading && data.read);

  // Body.
  if (data.read != lastRead_) {
    lastRead_ = data.read;
    previewBuilt_ = false;
    if (shown) showDocument(*shown);
  }
  const bool codeShown = data.view == MarkdownView::code || !markdown;
  if (!data.read && data.early && codeShown) {
    // The first rows while the whole text is highlighted.
    if (data.early != lastEarly_) {
      lastEarly_ = data.early;
      code_->setRows(*data.early);
      code_->verticalScrollBar()->setValue(scrolls_.value(scrollKey(MarkdownView::code, data.path)) /
                                           std::max(1, code_->rowHeight()));
    }
    body_->setCurrentWidget(code_);
  } else if (!data.read) {
    body_->setCurrentWidget(spinner_);
  } else if (const MarkdownFileRefused* refused = data.refused()) {
    refusalText_->setNotice(refused->reason);
    refusalReveal_->show();
    body_->setCurrentWidget(refusal_);
  } else if (shown && data.view == MarkdownView::preview && markdown) {
    if (shown->document.chunks().isEmpty()) {
      refusalText_->setNotice(QStringLiteral("This file is empty."));
      refusalReveal_->hide();
      body_->setCurrentWidget(refusal_);
    } else {
      if (!previewBuilt_) {
        buildPreview(shown->document);
        previewBuilt_ = true;
        preview_->verticalScrollBar()->setValue(scrolls_.value(scrollKey(MarkdownView::preview, data.path)));
      }
      body_->setCurrentWidget(preview_);
    }
  } else {
    body_->setCurrentWidget(code_);
  }

  // A target is acted on once, after the frame that shows the file.
  if (data.target && data.target->serial != lastTarget_ && shown) {
    lastTarget_ = data.target->serial;
    const MarkdownTarget target = *data.target;
    QTimer::singleShot(0, this, [self = QPointer<MarkdownViewerDialog>(this), target] {
      if (self) self->bring(target);
    });
  }
}

void MarkdownViewerDialog::rememberScroll(const QString& path) {
  if (previewBuilt_) scrolls_.insert(scrollKey(MarkdownView::preview, path), preview_->verticalScrollBar()->value());
  if (!code_->rows().rows().empty()) {
    scrolls_.insert(scrollKey(MarkdownView::code, path), code_->verticalScrollBar()->value() * code_->rowHeight());
  }
}

void MarkdownViewerDialog::showDocument(const MarkdownFileShown& shown) {
  // Where the reader already is in the first rows stays; otherwise where this file was left.
  int row = scrolls_.value(scrollKey(MarkdownView::code, shownPath_)) / std::max(1, code_->rowHeight());
  if (lastEarly_) row = code_->verticalScrollBar()->value();
  lastEarly_.reset();
  code_->setRows(shown.rows);
  code_->verticalScrollBar()->setValue(row);
}

void MarkdownViewerDialog::buildPreview(const MarkdownDocument& document) {
  auto* target = preview_->document();
  target->clear();
  chunkStarts_.clear();
  QTextCursor cursor(target);
  bool first = true;
  for (const QString& chunk : document.chunks()) {
    if (!first) cursor.insertBlock();
    const int start = cursor.position();
    chunkStarts_.append(start);
    RefusingDocument part;
    part.setMarkdown(chunk, QTextDocument::MarkdownDialectGitHub);
    cursor.insertFragment(QTextDocumentFragment(&part));
    if (!first) {
      QTextCursor at(target->findBlock(start));
      QTextBlockFormat format = at.blockFormat();
      format.setTopMargin(format.topMargin() + kChunkGap);
      at.setBlockFormat(format);
    }
    first = false;
  }
  // Links in the theme's primary colour: Qt's importer paints them in the application palette's
  // blue, which is unreadable on a dark surface.
  const QColor link = themeOf(this)->scheme.primary.toQColor();
  for (QTextBlock block = target->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isAnchor()) continue;
      QTextCursor span(target);
      span.setPosition(fragment.position());
      span.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      QTextCharFormat format;
      format.setForeground(link);
      span.mergeCharFormat(format);
    }
  }
}

void MarkdownViewerDialog::bring(const MarkdownTarget& target) {
  const MarkdownViewerData& data = feature().data();
  const MarkdownFileShown* shown = data.shown();
  if (!shown) return;
  if (target.line) {
    if (!shown->rows.rows().empty()) code_->showLine(*target.line);
    return;
  }
  if (!target.anchor) return;
  const std::optional<int> chunk = shown->document.chunkOf(*target.anchor);
  if (!chunk) {
    toast(QStringLiteral("No such heading"),
          QStringLiteral("This file has no heading or anchor \u201c") + *target.anchor + QStringLiteral("\u201d."));
    return;
  }
  if (!previewBuilt_) {
    buildPreview(shown->document);
    previewBuilt_ = true;
  }
  scrollPreviewTo(*chunk);
}

void MarkdownViewerDialog::scrollPreviewTo(int chunk) {
  if (chunk < 0 || chunk >= chunkStarts_.size()) return;
  QTextDocument* document = preview_->document();
  const QTextBlock block = document->findBlock(chunkStarts_[chunk]);
  const QRectF rect = document->documentLayout()->blockBoundingRect(block);
  preview_->verticalScrollBar()->setValue(int(rect.top()));
}

void MarkdownViewerDialog::toast(const QString& title, const QString& message) {
  if (!isVisible()) return;
  AppToast notice;
  notice.title = title;
  notice.message = message;
  notice.kind = AppToastKind::error;
  notice.duration = kToastTime;
  toasts_->show(std::move(notice));
}

void MarkdownViewerDialog::close() {
  if (options_.onClose) {
    options_.onClose();
    return;
  }
  if (QWidget* top = window(); top && top != this) top->close();
}

void MarkdownViewerDialog::copyText() {
  if (const MarkdownFileShown* shown = feature().data().shown()) {
    QApplication::clipboard()->setText(shown->document.text());
  }
}

void MarkdownViewerDialog::followLink(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    // Secure pages only, with a host and no user information; a failure is ignored.
    if (isWebPage(url)) QDesktopServices::openUrl(url);
    return;
  }
  if (!scheme.isEmpty() && scheme != QLatin1String("file")) return;
  const QString path = scheme.isEmpty() ? url.path(QUrl::FullyDecoded) : url.toLocalFile();
  std::optional<int> line;
  std::optional<QString> anchor;
  const QString fragment = url.fragment(QUrl::FullyDecoded);
  static const QRegularExpression lineFragment(QStringLiteral("^L(\\d{1,9})$"));
  if (const QRegularExpressionMatch match = lineFragment.match(fragment); match.hasMatch()) {
    line = match.captured(1).toInt();
  } else if (!fragment.isEmpty()) {
    anchor = fragment;
  }
  if (path.isEmpty() && !anchor && !line) return;
  followPath(MdPathLink(path, line, anchor));
}

QCoro::Task<void> MarkdownViewerDialog::followPath(MdPathLink link) {
  QPointer<MarkdownViewerDialog> self(this);
  const MarkdownFollow result = feature().follow(link);
  if (const auto* missing = std::get_if<MarkdownFollowMissing>(&result)) {
    if (!missing->path) {
      toast(QStringLiteral("Could not open link"), QStringLiteral("This link names no place on this computer."));
    } else {
      toast(QStringLiteral("Could not open link"),
            QStringLiteral("Nothing is at ") + viewerTilde(*missing->path) + QStringLiteral("."));
    }
    co_return;
  }
  const auto* place = std::get_if<MarkdownFollowReveal>(&result);
  if (!place) co_return;
  QPointer<MarkdownViewerBloc> bloc(&feature());
  ChatLinkOpeners openers;
  openers.openPage = &refusePage;
  openers.reveal = [](QString path) { return revealWorkingPath(std::move(path)); };
  openers.openText = [bloc](QWidget*, QString path, std::optional<QString>, std::optional<int> line) {
    if (bloc) bloc->open(path, line);
    return noWork();
  };
  MdPathLink outside(place->path, place->line);
  co_await revealChatLink(this, std::move(outside), std::nullopt, std::move(openers));
}

MarkdownWindowRequest MarkdownViewerDialog::windowRequest() {
  const MarkdownViewerData& data = feature().data();
  MarkdownWindowRequest request;
  request.path = data.path;
  request.view = data.view;
  request.folder = options_.inputs.folder;
  // Before the file is shown its lists have no scroll position: the pending target goes instead.
  if (!data.shown()) {
    if (data.target) {
      request.line = data.target->line;
      request.anchor = data.target->anchor;
    }
    request.offset = 0;
  } else if (data.view == MarkdownView::preview && isMarkdownPath(data.path)) {
    request.offset = preview_->verticalScrollBar()->value();
  } else {
    request.offset = code_->verticalScrollBar()->value() * code_->rowHeight();
  }
  return request;
}

QCoro::Task<void> MarkdownViewerDialog::openWindow() {
  QPointer<MarkdownViewerDialog> self(this);
  if (feature().data().openingWindow) co_return;
  const std::optional<MarkdownWindowOpener> opener = AppServicesScope::markdownWindowsOf(this);
  if (!opener || !opener->open) co_return;
  QPointer<MarkdownViewerBloc> bloc(&feature());
  bloc->setOpeningWindow(true);
  MarkdownWindowRequest request = windowRequest();
  bool failed = false;
  try {
    co_await opener->open(std::move(request));
  } catch (...) {
    failed = true;
  }
  if (!failed) {
    if (self && self->isVisible()) self->close();
    co_return;
  }
  if (bloc && !bloc->isClosing() && !bloc->isClosed()) bloc->setOpeningWindow(false);
  if (self) self->toast(QStringLiteral("Could not open window"), QStringLiteral("The file is still open here. Try again."));
}

QCoro::Task<void> MarkdownViewerDialog::handOver(QCoro::Task<void> (*action)(QString), QString title,
                                                 QString message) {
  QPointer<MarkdownViewerDialog> self(this);
  bool failed = false;
  try {
    co_await action(feature().data().path);
  } catch (...) {
    failed = true;
  }
  if (failed && self) self->toast(title, message);
}

QCoro::Task<void> MarkdownViewerDialog::openOutside() {
  return handOver(&openWorkingFile, QStringLiteral("Could not open file"),
                  QStringLiteral("No app opened this file. Check that it is still available."));
}

QCoro::Task<void> MarkdownViewerDialog::reveal() {
  return handOver(&revealWorkingPath, QStringLiteral("Could not show file"),
                  QStringLiteral("The file manager could not show this path. Check that it is still available."));
}

QCoro::Task<void> showMarkdownFile(QWidget* context, QString path, std::optional<QString> folder,
                                   std::optional<int> line, std::optional<QString> anchor) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("markdown-viewer-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setWindowTitle(MarkdownViewerDialog::nameOf(path));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  MarkdownViewerOptions options;
  options.inputs.path = path;
  options.inputs.folder = std::move(folder);
  options.inputs.line = line;
  options.inputs.anchor = std::move(anchor);
  layout->addWidget(new MarkdownViewerDialog(std::move(options), dialog));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (context && context->screen()) screen = context->screen();
  QRect area(0, 0, 1280, 800);
  if (screen) area = screen->availableGeometry();
  const int width = std::clamp(area.width() - 48, 320, 1040);
  const int height = std::clamp(area.height() - 48, 320, 1000);
  dialog->resize(width, height);
  dialog->move(area.x() + std::max(24, (area.width() - width) / 2), area.y() + std::max(24, (area.height() - height) / 2));
  OneShot<> closed;
  QObject::connect(dialog, &QDialog::finished, dialog, [closed]() mutable { closed.complete(); });
  QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.complete(); });
  dialog->open();
  co_await closed;
}

void installMarkdownViewerWindows() {
  setMarkdownViewerMaker([](const MarkdownViewerWindowRequest& window) -> QWidget* {
    MarkdownViewerOptions options;
    const MarkdownWindowRequest& request = window.request;
    options.inputs = MarkdownViewerInputs{request.path, request.folder, request.line, request.anchor, request.view};
    options.offset = request.offset;
    std::function<void()> close = window.close;
    options.onClose = [close] {
      if (close) close();
    };
    return new MarkdownViewerDialog(std::move(options), window.parent);
  });
}

}  // namespace vexa
