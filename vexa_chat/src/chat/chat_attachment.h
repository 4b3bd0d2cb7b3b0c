#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "vexa_chat/src/chat/terminal_output.h"

namespace vexa {

using Json = nlohmann::ordered_json;

enum class ChatAttachmentKind { hunk, file, region, golden, paste, terminal, reference };

// Stored by member name.
QString toStored(ChatAttachmentKind kind);
std::optional<ChatAttachmentKind> chatAttachmentKindFromStored(const QString& stored);
// The text form: "ChatAttachmentKind.<name>".
QString label(ChatAttachmentKind kind);

// One image sent beside a message.
struct ChatImage {
  struct PixelSize {
    quint32 width = 0;
    quint32 height = 0;
    bool operator==(const PixelSize&) const = default;
  };

  QString label;  // the caption shown to the user and the agent
  QByteArray png;

  // Read from the PNG header without decoding; absent for what is not a PNG or has no size.
  std::optional<PixelSize> size() const;

  bool operator==(const ChatImage&) const = default;
};

// One thing a user attaches to a chat message. Plain data: the text is always cleaned of
// invisible characters and bounded, and at most three images are kept.
class ChatAttachment {
 public:
  static constexpr qsizetype maxText = 262144;
  static constexpr qsizetype maxImages = 3;
  // The largest PNG an agent is sent, and how many images travel with one message.
  static constexpr qsizetype maxImageBytes = 3932160;
  static constexpr qsizetype maxImagesSent = 8;

  ChatAttachment() = default;
  ChatAttachment(ChatAttachmentKind kind, QString title, QString path, const QString& text = {},
                 QList<ChatImage> images = {},
                 std::optional<TerminalOutput> terminalOutput = std::nullopt);

  static ChatAttachment file(const QString& path, const QString& contents);
  static ChatAttachment hunk(const QString& hunkText, const QString& path);
  static ChatAttachment image(const QString& label, const QByteArray& png, int width, int height);
  static ChatAttachment region(const QString& path, const QByteArray& png, const QRect& region,
                               int imageWidth, int imageHeight);
  static ChatAttachment golden(const QList<ChatImage>& images, const QString& path);
  static ChatAttachment paste(const QString& name, const QString& text);
  static ChatAttachment reference(const QString& about, const QString& path);
  static ChatAttachment terminal(const TerminalOutput& output);

  // "<type word>, <size>": the about text of a reference to a file that is not sent as text.
  static QString aboutFile(const QString& path, qint64 size, bool isText);
  // The image limit as people read it: "3.75 MiB".
  static QString maxImageSize();
  // The typed text and the attachments' prompts as one message to the agent.
  static QString message(const QString& text, const QList<ChatAttachment>& attachments);
  // The images that travel beside a message: at most maxImagesSent, none over maxImageBytes.
  static QList<ChatImage> imagesOf(const QList<ChatAttachment>& attachments);

  // Absent for what is not a stored attachment (terminal output is never stored). Fails with a
  // FormatError when "images" is not a list or an image is not Base64.
  static std::optional<ChatAttachment> fromJson(const Json& value);
  Json toJson() const;

  ChatAttachmentKind kind() const { return kind_; }
  const QString& title() const { return title_; }
  const QString& path() const { return path_; }
  const QString& text() const { return text_; }
  const QList<ChatImage>& images() const { return images_; }
  const std::optional<TerminalOutput>& terminalOutput() const { return terminalOutput_; }
  // How many invisible characters were removed from the text given.
  int invisibleRemoved() const { return invisibleRemoved_; }

  // The text that stands for the attachment in the message to the agent.
  QString prompt() const;

  bool operator==(const ChatAttachment&) const = default;

 private:
  ChatAttachmentKind kind_ = ChatAttachmentKind::file;
  QString title_;
  QString path_;
  QString text_;
  QList<ChatImage> images_;
  std::optional<TerminalOutput> terminalOutput_;
  int invisibleRemoved_ = 0;
};

}  // namespace vexa
