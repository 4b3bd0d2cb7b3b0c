#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "vexa/core/theme/theme_choices.h"
#include "vexa_chat/src/base/failure.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

using Json = nlohmann::ordered_json;

// Every unusable palette document; the sentence is shown unchanged.
class InvalidPaletteFile : public FormatError {
 public:
  using FormatError::FormatError;
};

// The nine opaque role colours of one brightness.
class CustomPaletteColors {
 public:
  // Raises InvalidPaletteFile naming the first role that is missing or not opaque.
  explicit CustomPaletteColors(const std::map<PaletteColorRole, std::int64_t>& colors);
  explicit CustomPaletteColors(const PaletteArgb& colors);

  std::uint32_t operator[](PaletteColorRole role) const { return values_[int(role)]; }
  const PaletteArgb& values() const { return values_; }
  CustomPaletteColors withColor(PaletteColorRole role, std::int64_t argb) const;

  // which is "light" or "dark", as the messages name the set.
  static CustomPaletteColors fromJson(const Json& value, const QString& which);
  Json toJson() const;

  bool operator==(const CustomPaletteColors&) const = default;

 private:
  PaletteArgb values_{};
};

struct CustomPalette {
  QString name;
  CustomPaletteColors light;
  CustomPaletteColors dark;

  bool operator==(const CustomPalette&) const = default;

  Json toJson() const;
  // The file text: JSON indented by two spaces, no final line break.
  QString encode() const;
  static CustomPalette fromJson(const Json& value);
  static CustomPalette decode(const QString& text);

  CustomPalette renamed(const QString& newName) const;
  CustomPalette withColor(PaletteColorRole role, std::int64_t argb, bool dark) const;

  // The problem sentence, or none when the name is usable.
  static std::optional<QString> nameProblem(const QString& name);
  static QString uniqueName(const QString& name, const QStringList& inUse);
  // Six hexadecimal digits, with or without "#", as an opaque ARGB value.
  static std::optional<std::uint32_t> parseHex(const QString& text);
};

struct SavedCustomPalette {
  QString id;
  CustomPalette palette;

  bool operator==(const SavedCustomPalette&) const = default;

  Json toJson() const;
  static SavedCustomPalette fromJson(const Json& value);
};

// The largest palette file, in bytes and in characters.
constexpr qint64 kPaletteFileLimit = 65536;

QString paletteFileName(const CustomPalette& palette);

// The palette in the file; InvalidPaletteFile for an unusable file, FileSystemError when it cannot be read.
QCoro::Task<CustomPalette> readPaletteFile(const QString& path);
// The same, on the calling thread.
CustomPalette readPaletteFileSync(const QString& path);

size_t qHash(const CustomPaletteColors& colors, size_t seed = 0);

}  // namespace vexa
