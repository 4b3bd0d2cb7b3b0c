#include "vexa_ui/src/theme/file_type_style.h"

#include <QHash>
#include <QPainter>

#include "vexa_highlight/src/code_highlight.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {
namespace {

using S = FileTypeStyle;
using I = FileIcon;
using T = SyntaxTint;

void add(QHash<QString, FileTypeStyle>& table, std::initializer_list<const char*> keys, FileTypeStyle style) {
  for (const char* key : keys) table.insert(QString::fromLatin1(key), style);
}

const QHash<QString, FileTypeStyle>& exactNames() {
  static const auto table = [] {
    QHash<QString, FileTypeStyle> t;
    add(t, {"package-lock.json", "pnpm-lock.yaml", "npm-shrinkwrap.json"}, S{I::lock, T::comment});
    add(t, {"license", "licence", "license.md", "license.txt", "copying"}, S{I::licence, T::property});
    return t;
  }();
  return table;
}

const QHash<QString, FileTypeStyle>& extensions() {
  static const auto table = [] {
    QHash<QString, FileTypeStyle> t;
    add(t, {"lock", "resolved"}, S{I::lock, T::comment});
    add(t, {"png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico", "icns", "heic", "heif", "tif", "tiff", "avif",
            "psd", "sketch", "fig"},
        S{I::image, T::keyword});
    add(t, {"mp4", "mov", "m4v", "webm", "mkv", "avi", "riv", "lottie"}, S{I::video, T::keyword});
    add(t, {"mp3", "wav", "aac", "flac", "ogg", "m4a", "aiff", "caf"}, S{I::audio, T::keyword});
    add(t, {"zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "rar", "zst", "jar", "aar", "apk", "aab", "ipa", "dmg",
            "xcframework"},
        S{I::archive, T::typeName});
    add(t, {"ttf", "otf", "woff", "woff2", "eot"}, S{I::font, T::comment});
    add(t, {"pem", "key", "p12", "pfx", "cer", "crt", "der", "p8", "jks", "keystore", "mobileprovision",
            "provisionprofile", "gpg", "asc"},
        S{I::key, T::property});
    add(t, {"csv", "tsv", "xls", "xlsx", "numbers", "ods"}, S{I::table, T::meta});
    add(t, {"obj", "fbx", "glb", "gltf", "usdz", "stl", "blend"}, S{I::model3d, T::number});
    add(t, {"txt", "rst", "rtf", "adoc", "log"}, S{I::textDocument, T::comment});
    add(t, {"pdf"}, S{I::textDocument, T::typeName});
    return t;
  }();
  return table;
}

const QHash<QString, FileTypeStyle>& languages() {
  static const auto table = [] {
    QHash<QString, FileTypeStyle> t;
    add(t, {"dart", "go", "groovy"}, S{I::code, T::meta});
    add(t, {"javascript", "jsx", "sql"}, S{I::code, T::property});
    add(t, {"typescript", "tsx", "python", "c", "cpp", "objective-c", "css"}, S{I::code, T::number});
    add(t, {"swift", "rust", "java", "scala", "html", "xml"}, S{I::code, T::typeName});
    add(t, {"kotlin", "csharp", "ruby", "scss"}, S{I::code, T::keyword});
    add(t, {"shell"}, S{I::terminal, T::meta});
    add(t, {"json"}, S{I::jsonBraces, T::property});
    add(t, {"yaml"}, S{I::settings, T::keyword});
    add(t, {"toml", "makefile", "cmake"}, S{I::settings, T::typeName});
    add(t, {"ini", "xcconfig", "gitignore"}, S{I::settings, T::comment});
    add(t, {"dockerfile"}, S{I::container, T::number});
    add(t, {"markdown"}, S{I::textDocument, T::string});
    add(t, {"diff"}, S{I::diff, T::comment});
    return t;
  }();
  return table;
}

}  // namespace

Color tintColor(const SyntaxColors& c, SyntaxTint tint) {
  switch (tint) {
    case SyntaxTint::keyword: return c.keyword;
    case SyntaxTint::string: return c.string;
    case SyntaxTint::number: return c.number;
    case SyntaxTint::comment: return c.comment;
    case SyntaxTint::typeName: return c.type;
    case SyntaxTint::meta: return c.meta;
    case SyntaxTint::property: return c.property;
  }
  return c.comment;
}

QChar fileIconGlyph(FileIcon icon) {
  switch (icon) {
    case FileIcon::lock: return QChar(0xe897);          // lock
    case FileIcon::licence: return QChar(0xe90e);       // gavel
    case FileIcon::key: return QChar(0xe0da);           // vpn_key
    case FileIcon::image: return QChar(0xe3f4);         // image
    case FileIcon::video: return QChar(0xe02c);         // movie
    case FileIcon::audio: return QChar(0xe3a1);         // audiotrack
    case FileIcon::archive: return QChar(0xe149);       // archive
    case FileIcon::font: return QChar(0xe167);          // font_download
    case FileIcon::table: return QChar(0xe265);         // table_chart
    case FileIcon::model3d: return QChar(0xe9fe);       // view_in_ar
    case FileIcon::textDocument: return QChar(0xef42);  // article
    case FileIcon::code: return QChar(0xe86f);          // code
    case FileIcon::terminal: return QChar(0xeb8e);      // terminal
    case FileIcon::jsonBraces: return QChar(0xead3);    // data_object
    case FileIcon::settings: return QChar(0xe8b8);      // settings
    case FileIcon::container: return QChar(0xe1bd);     // widgets
    case FileIcon::diff: return QChar(0xeb7d);          // difference
    case FileIcon::genericFile: return QChar(0xe24d);   // insert_drive_file
  }
  return QChar(0xe24d);
}

QString iconFontFamily() { return QStringLiteral("Material Icons"); }

FileTypeStyle FileTypeStyle::of(const QString& path) {
  // Only "/" separates folders here.
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLower();
  if (auto it = exactNames().constFind(name); it != exactNames().constEnd()) return *it;
  if (name == QStringLiteral(".env") || name.startsWith(QStringLiteral(".env."))) return {FileIcon::key, SyntaxTint::property};
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) {
    if (auto it = extensions().constFind(name.mid(dot + 1)); it != extensions().constEnd()) return *it;
  }
  if (const auto language = CodeHighlight::languageOf(path)) {
    if (auto it = languages().constFind(*language); it != languages().constEnd()) return *it;
  }
  return {};
}

FileTypeIcon::FileTypeIcon(const QString& path, int size, QWidget* parent)
    : QWidget(parent), style_(FileTypeStyle::of(path)), size_(size) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
}

Color FileTypeIcon::color() const { return tintColor(SyntaxColors::of(this), style_.tint); }

void FileTypeIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QFont font(iconFontFamily());
  font.setPixelSize(size_);
  painter.setFont(font);
  painter.setPen(color().toQColor());
  painter.drawText(rect(), Qt::AlignCenter, QString(fileIconGlyph(style_.icon)));
}

}  // namespace vexa
