#pragma once

// What happens when the user follows a link to a local file in agent output or in the viewer's
// preview: HTML pages, Markdown files, images and text files go to their openers, anything else to
// the file manager. Every opener is the caller's; a host that cannot do something passes none.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/chat/chat_attachment.h"
#include "vexa_chat/src/chat/chat_page.h"
#include "vexa_chat/src/transcripts/agent_markdown.h"

class QWidget;

namespace vexa {

// The label the composer's attachment card shows before " · " and the path.
QString attachmentKindLabel(ChatAttachmentKind kind);

// The image viewer refused a file (too large, unreadable); the sentence says why.
class ImageFileRefused : public Failure {
 public:
  using Failure::Failure;
  QString kind() const override { return QStringLiteral("ImageFileRefused"); }
};

// Whether the text after the last dot of the whole path names an image type the viewer shows.
bool isImagePath(const QString& path);

struct ChatLinkOpeners {
  // Shows one image file; a failure's sentence is the refusal shown.
  std::function<QCoro::Task<void>(QWidget* context, QString path)> openImage;
  // Opens an HTML page; answers a sentence to show, or none.
  std::function<QCoro::Task<std::optional<QString>>(ChatPage page, QString cwd, bool dark)> openPage;
  // Shows the path in the file manager.
  std::function<QCoro::Task<void>(QString path)> reveal;
  // Opens a Markdown file.
  std::function<QCoro::Task<void>(QWidget* context, QString path, std::optional<QString> folder,
                                  std::optional<int> line, std::optional<QString> anchor)>
      open;
  // Opens a text file.
  std::function<QCoro::Task<void>(QWidget* context, QString path, std::optional<QString> folder,
                                  std::optional<int> line)>
      openText;
};

// Handles one followed link; never fails: every problem ends in an error toast near the context,
// shown only while the context still exists. Relative paths resolve against the folder.
QCoro::Task<void> revealChatLink(QWidget* context, MdPathLink link, std::optional<QString> folder,
                                 ChatLinkOpeners openers);

}  // namespace vexa
