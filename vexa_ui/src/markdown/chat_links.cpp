#include "vexa_ui/src/markdown/chat_links.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "vexa_chat/src/base/failure.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/markdown/markdown_files.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {

namespace {

constexpr Millis kToastTime{6000};

// Anything at the path (file, folder or link, even a dangling one).
bool present(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

void toast(const QPointer<QWidget>& context, const QString& title, const QString& message) {
  if (!context) return;
  AppToast notice;
  notice.title = title;
  notice.message = message;
  notice.kind = AppToastKind::error;
  notice.duration = kToastTime;
  showAppToast(context, std::move(notice));
}

QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ImageFileRefused& refused) {
    return refused.message();
  } catch (...) {
  }
  return QString();
}

}  // namespace

QString attachmentKindLabel(ChatAttachmentKind kind) {
  switch (kind) {
    case ChatAttachmentKind::hunk:
      return QStringLiteral("Diff hunk");
    case ChatAttachmentKind::file:
    case ChatAttachmentKind::reference:
      return QStringLiteral("File");
    case ChatAttachmentKind::region:
      return QStringLiteral("Image region");
    case ChatAttachmentKind::golden:
      return QStringLiteral("Golden failure");
    case ChatAttachmentKind::paste:
      return QStringLiteral("Pasted text");
    case ChatAttachmentKind::terminal:
      return QStringLiteral("Terminal output");
  }
  return QStringLiteral("File");
}

bool isImagePath(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  static const QStringList images = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
  return images.contains(path.mid(dot + 1).toLower());
}

QCoro::Task<void> revealChatLink(QWidget* widget, MdPathLink link, std::optional<QString> folder,
                                 ChatLinkOpeners openers) {
  const QPointer<QWidget> context(widget);
  std::optional<QString> path = link.localPath(folder);
  if (const auto near = link.inNear()) {
    const std::optional<QString> nearPath = near->localPath(folder);
    if (path && nearPath && !present(*path) && present(*nearPath)) path = nearPath;
  }
  if (!context) co_return;

  if (path && openers.openPage && ChatPage::isHtmlPath(*path)) {
    const bool dark = themeOf(context)->dark;
    std::optional<QString> said;
    bool failed = false;
    try {
      said = co_await openers.openPage(ChatPage::file(*path), folder.value_or(QString()), dark);
    } catch (...) {
      failed = true;
    }
    if (failed) {
      toast(context, QStringLiteral("Could not open artifact"),
            QStringLiteral("vexa could not open this HTML artifact. The viewer is available on macOS only."));
    } else if (said && context) {
      AppToast notice;
      notice.title = QStringLiteral("HTML artifact");
      notice.message = *said;
      notice.kind = AppToastKind::info;
      notice.duration = kToastTime;
      showAppToast(context, std::move(notice));
    }
    co_return;
  }

  if (path && openers.open && isMarkdownPath(*path)) {
    bool failed = false;
    try {
      co_await openers.open(context, *path, folder, link.line, link.anchor);
    } catch (...) {
      failed = true;
    }
    if (failed) toast(context, QStringLiteral("Could not open file"), QStringLiteral("vexa could not open this Markdown file."));
    co_return;
  }

  if (path && openers.openImage && isImagePath(*path)) {
    std::exception_ptr failure;
    try {
      co_await openers.openImage(context, *path);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) co_return;
    QString message = failureText(failure);
    if (message.isEmpty()) message = QStringLiteral("vexa could not show this image.");
    if (openers.reveal) {
      bool shown = true;
      try {
        co_await openers.reveal(*path);
      } catch (...) {
        shown = false;
      }
      if (shown) message += QStringLiteral(" It is shown in the file manager instead.");
    }
    toast(context, QStringLiteral("Could not open image"), message);
    co_return;
  }

  if (path && openers.openText) {
    bool text = isTextPath(*path);
    if (!text) text = co_await looksLikeTextFile(*path);
    if (text) {
      if (!context) co_return;
      bool failed = false;
      try {
        co_await openers.openText(context, *path, folder, link.line);
      } catch (...) {
        failed = true;
      }
      if (failed) toast(context, QStringLiteral("Could not open file"), QStringLiteral("vexa could not open this file."));
      co_return;
    }
  }

  const QString title = QStringLiteral("Could not show file");
  if (!openers.reveal) {
    toast(context, title, QStringLiteral("Local files can be shown on the computer where this chat runs."));
    co_return;
  }
  if (!path) {
    toast(context, title,
          QStringLiteral("This path cannot be resolved. Use an absolute file path or a path relative to the "
                         "chat\u2019s folder."));
    co_return;
  }
  bool failed = false;
  try {
    co_await openers.reveal(*path);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    toast(context, title,
          QStringLiteral("The file manager could not show this path. Check that it is still available."));
  }
}

}  // namespace vexa
