#include "vexa_chat/src/chat/chat_attachment.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/invisible_text.h"
#include "vexa_chat/src/chat/pasted_text.h"
#include "vexa_chat/src/format_bytes.h"
#include "vexa_chat/src/transcripts/transcript_item.h"

namespace vexa {

namespace {

constexpr std::array<const char*, 7> kindNames = {"hunk",  "file",     "region",   "golden",
                                                  "paste", "terminal", "reference"};

const QString dot = QStringLiteral(" · ");

QString fileName(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(slash + 1);
}

QString size(qint64 width, qint64 height) {
  return QString::number(width) + QChar(0x00D7) + QString::number(height);
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
  quint32 value = 0;
  for (qsizetype i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

QString typeWord(const QString& extension, bool isText) {
  static const QList<std::pair<QStringList, QString>> words = {
      {{"pdf"}, "PDF"},
      {{"xlsx", "xls", "xlsm", "numbers", "ods"}, "spreadsheet"},
      {{"docx", "doc", "pages", "odt", "rtf"}, "document"},
      {{"pptx", "ppt", "key", "odp"}, "presentation"},
      {{"zip", "gz", "tgz", "tar", "7z", "rar", "xz", "bz2"}, "archive"},
      {{"mp4", "mov", "m4v", "webm", "mkv", "avi"}, "video"},
      {{"mp3", "wav", "m4a", "aac", "flac", "ogg"}, "audio"},
      {{"heic", "heif", "tif", "tiff", "psd", "svg"}, "image"},
      {{"sqlite", "sqlite3", "db"}, "database"},
  };
  if (extension == QLatin1String("csv") || extension == QLatin1String("tsv"))
    return extension.toUpper();
  for (const auto& [extensions, word] : words)
    if (extensions.contains(extension)) return word;
  if (isText) return QStringLiteral("text");
  if (extension.isEmpty()) return QStringLiteral("file");
  return QLatin1Char('.') + extension + QStringLiteral(" file");
}

}  // namespace

QString toStored(ChatAttachmentKind kind) {
  return QString::fromLatin1(kindNames[static_cast<size_t>(kind)]);
}

std::optional<ChatAttachmentKind> chatAttachmentKindFromStored(const QString& stored) {
  for (size_t i = 0; i < kindNames.size(); ++i)
    if (stored == QLatin1String(kindNames[i])) return static_cast<ChatAttachmentKind>(i);
  return std::nullopt;
}

QString label(ChatAttachmentKind kind) {
  return QStringLiteral("ChatAttachmentKind.") + toStored(kind);
}

std::optional<ChatImage::PixelSize> ChatImage::size() const {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  if (png.size() < 24 || !png.startsWith(signature)) return std::nullopt;
  const PixelSize pixels{bigEndian32(png, 16), bigEndian32(png, 20)};
  if (pixels.width == 0 || pixels.height == 0) return std::nullopt;
  return pixels;
}

ChatAttachment::ChatAttachment(ChatAttachmentKind kind, QString title, QString path,
                               const QString& text, QList<ChatImage> images,
                               std::optional<TerminalOutput> terminalOutput)
    : kind_(kind),
      title_(std::move(title)),
      path_(std::move(path)),
      images_(std::move(images)),
      terminalOutput_(std::move(terminalOutput)) {
  auto stripped = InvisibleText::strip(text);
  invisibleRemoved_ = stripped.removed;
  text_ = TranscriptItem::cut(stripped.text, maxText);
  if (images_.size() > maxImages) images_.resize(maxImages);
}

ChatAttachment ChatAttachment::file(const QString& path, const QString& contents) {
  return {ChatAttachmentKind::file, fileName(path), path, contents};
}

ChatAttachment ChatAttachment::hunk(const QString& hunkText, const QString& path) {
  const QString firstLine = hunkText.section(QLatin1Char('\n'), 0, 0);
  return {ChatAttachmentKind::hunk, fileName(path) + dot + firstLine, path, hunkText};
}

ChatAttachment ChatAttachment::image(const QString& label, const QByteArray& png, int width,
                                     int height) {
  return {ChatAttachmentKind::region, label + dot + size(width, height), label,
          QStringLiteral("The attached image is ") + label + QStringLiteral(" (") +
              size(width, height) + QStringLiteral(" pixels)."),
          {ChatImage{label, png}}};
}

ChatAttachment ChatAttachment::region(const QString& path, const QByteArray& png,
                                      const QRect& region, int imageWidth, int imageHeight) {
  const QString name = fileName(path);
  const QString x = QString::number(region.x());
  const QString y = QString::number(region.y());
  return {ChatAttachmentKind::region,
          name + dot + size(region.width(), region.height()) + QStringLiteral(" at ") + x +
              QLatin1Char(',') + y,
          path,
          QStringLiteral("The attached image is the region x=") + x + QStringLiteral(", y=") + y +
              QStringLiteral(", width=") + QString::number(region.width()) +
              QStringLiteral(", height=") + QString::number(region.height()) +
              QStringLiteral(" of ") + path + QStringLiteral(" (") + size(imageWidth, imageHeight) +
              QStringLiteral(" pixels), in the image's own pixels."),
          {ChatImage{QStringLiteral("Region of ") + name, png}}};
}

ChatAttachment ChatAttachment::golden(const QList<ChatImage>& images, const QString& path) {
  QStringList labels;
  for (const ChatImage& image : images) labels << image.label.toLower();
  return {ChatAttachmentKind::golden, fileName(path), path,
          QStringLiteral("A golden test failed for ") + path +
              QStringLiteral(". The attached images are, in order: ") +
              labels.join(QStringLiteral(", ")) + QLatin1Char('.'),
          images};
}

ChatAttachment ChatAttachment::paste(const QString& name, const QString& text) {
  return {ChatAttachmentKind::paste, PastedText::preview(text), name, text};
}

ChatAttachment ChatAttachment::reference(const QString& about, const QString& path) {
  return {ChatAttachmentKind::reference, fileName(path) + dot + about, path, about};
}

ChatAttachment ChatAttachment::terminal(const TerminalOutput& output) {
  return {ChatAttachmentKind::terminal, output.title(), output.folder(), output.output(), {}, output};
}

QString ChatAttachment::aboutFile(const QString& path, qint64 size, bool isText) {
  const QString name = fileName(path);
  const qsizetype at = name.lastIndexOf(QLatin1Char('.'));
  const QString extension = at > 0 ? name.mid(at + 1).toLower() : QString();
  return typeWord(extension, isText) + QStringLiteral(", ") + formatBytes(size);
}

QString ChatAttachment::maxImageSize() {
  return QString::number(double(maxImageBytes) / (1024 * 1024), 'f', 2) + QStringLiteral(" MiB");
}

QString ChatAttachment::message(const QString& text, const QList<ChatAttachment>& attachments) {
  QStringList pieces;
  const QString typed = text.trimmed();
  if (!typed.isEmpty()) pieces << typed;
  for (const ChatAttachment& attachment : attachments) {
    const QString prompt = attachment.prompt();
    if (!prompt.isEmpty()) pieces << prompt;
  }
  return pieces.join(QStringLiteral("\n\n"));
}

QList<ChatImage> ChatAttachment::imagesOf(const QList<ChatAttachment>& attachments) {
  QList<ChatImage> images;
  for (const ChatAttachment& attachment : attachments) {
    for (const ChatImage& image : attachment.images_) {
      if (image.png.size() > maxImageBytes) continue;
      images << image;
      if (images.size() == maxImagesSent) return images;
    }
  }
  return images;
}

QString ChatAttachment::prompt() const {
  switch (kind_) {
    case ChatAttachmentKind::hunk:
      return QStringLiteral("Attached diff hunk of ") + path_ + QStringLiteral(":\n") +
             PastedText::fenced(text_, QStringLiteral("diff"));
    case ChatAttachmentKind::file:
      return QStringLiteral("Attached file ") + path_ + QStringLiteral(":\n") +
             PastedText::fenced(text_);
    case ChatAttachmentKind::paste:
      return PastedText::header(path_, text_) + QLatin1Char('\n') + PastedText::fenced(text_);
    case ChatAttachmentKind::terminal:
      // Built without captured output (the main constructor): the folder and text still go.
      return terminalOutput_ ? terminalOutput_->prompt()
                             : TerminalOutput(path_, false, QStringLiteral("Terminal"), text_).prompt();
    case ChatAttachmentKind::reference:
      return QStringLiteral("Attached file ") + path_ + QStringLiteral(" (") + text_ +
             QStringLiteral("), not included in this message: open it from that path.");
    case ChatAttachmentKind::region:
    case ChatAttachmentKind::golden:
      break;
  }
  return text_;
}

Json ChatAttachment::toJson() const {
  Json json = Json::object();
  if (kind_ == ChatAttachmentKind::terminal) return json;  // terminal output is never stored
  json["kind"] = toStored(kind_);
  json["title"] = title_;
  json["path"] = path_;
  json["text"] = text_;
  if (!images_.isEmpty()) {
    Json images = Json::array();
    for (const ChatImage& image : images_)
      images.push_back(Json{{"label", image.label}, {"png", QString::fromLatin1(image.png.toBase64())}});
    json["images"] = std::move(images);
  }
  return json;
}

std::optional<ChatAttachment> ChatAttachment::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto kindName = jsonString(value, "kind");
  const auto title = jsonString(value, "title");
  const auto path = jsonString(value, "path");
  const auto text = jsonString(value, "text");
  if (!kindName || !title || !path || !text) return std::nullopt;
  const auto kind = chatAttachmentKindFromStored(*kindName);
  if (!kind || *kind == ChatAttachmentKind::terminal) return std::nullopt;

  QList<ChatImage> images;
  const auto member = value.find("images");
  if (member != value.end() && !member->is_null()) {
    if (!member->is_array()) throw FormatError(QStringLiteral("Invalid attachment images"));
    for (const Json& element : *member) {
      if (!element.is_object()) continue;
      const auto label = jsonString(element, "label");
      const auto png = jsonString(element, "png");
      if (!label || !png) continue;
      auto decoded = QByteArray::fromBase64Encoding(
          png->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded)
        throw FormatError(QStringLiteral("Invalid attachment image"));
      images << ChatImage{*label, *decoded};
    }
  }
  ChatAttachment attachment(*kind, *title, *path, *text, std::move(images));
  // A text that was cut before it was stored ends with the cut's own note; cutting it again would
  // count the note as text left out ("1 more" read back as "20 more"), so it is kept as stored.
  static const QRegularExpression note(QStringLiteral("\\A\\n… [1-9][0-9]{0,17} more characters\\z"));
  if (attachment.text_.size() > maxText) {
    QString stripped = InvisibleText::strip(*text).text;
    if (stripped.size() > maxText && note.match(QStringView(stripped).mid(maxText)).hasMatch()) {
      attachment.text_ = std::move(stripped);
    }
  }
  return attachment;
}

}  // namespace vexa
