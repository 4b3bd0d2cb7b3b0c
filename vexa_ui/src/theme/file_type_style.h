#pragma once

#include <QChar>
#include <QString>
#include <QWidget>

#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {

enum class FileIcon {
  lock, licence, key, image, video, audio, archive, font, table, model3d, textDocument, code, terminal,
  jsonBraces, settings, container, diff, genericFile
};

// Which syntax colour tints a file's icon.
enum class SyntaxTint { keyword, string, number, comment, typeName, meta, property };

Color tintColor(const SyntaxColors& colors, SyntaxTint tint);
// The glyph of the icon in the application's outline icon font.
QChar fileIconGlyph(FileIcon icon);
// The family of the application's outline icon font.
QString iconFontFamily();

// The icon and tint of a file, by its name.
struct FileTypeStyle {
  FileIcon icon = FileIcon::genericFile;
  SyntaxTint tint = SyntaxTint::comment;

  bool operator==(const FileTypeStyle&) const = default;

  static FileTypeStyle of(const QString& path);
};

// A file's icon, coloured with the syntax colour its style names.
class FileTypeIcon : public QWidget {
 public:
  FileTypeIcon(const QString& path, int size, QWidget* parent = nullptr);

  FileTypeStyle style() const { return style_; }
  Color color() const;
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FileTypeStyle style_;
  int size_;
};

}  // namespace vexa
