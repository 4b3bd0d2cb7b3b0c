#include "vexa/core/theme/custom_palette.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QStringDecoder>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {
namespace {

constexpr std::int64_t kOpaqueMin = 0xFF000000LL;
constexpr std::int64_t kOpaqueMax = 0xFFFFFFFFLL;
constexpr int kNameLimit = 80;

QString tooLarge() { return QStringLiteral("The file is larger than 64 KiB."); }
QString notPalette() { return QStringLiteral("The file is not a vexa palette."); }

QString hexText(std::uint32_t argb) {
  return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

QString trimmedEnd(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

}  // namespace

CustomPaletteColors::CustomPaletteColors(const std::map<PaletteColorRole, std::int64_t>& colors) {
  for (PaletteColorRole role : StoredMembers<PaletteColorRole>::all) {
    auto it = colors.find(role);
    if (it == colors.end() || it->second < kOpaqueMin || it->second > kOpaqueMax) {
      throw InvalidPaletteFile(label(role) + QStringLiteral(" needs an opaque color."));
    }
    values_[int(role)] = std::uint32_t(it->second);
  }
}

CustomPaletteColors::CustomPaletteColors(const PaletteArgb& colors) {
  for (PaletteColorRole role : StoredMembers<PaletteColorRole>::all) {
    if (colors[int(role)] < kOpaqueMin) throw InvalidPaletteFile(label(role) + QStringLiteral(" needs an opaque color."));
  }
  values_ = colors;
}

CustomPaletteColors CustomPaletteColors::withColor(PaletteColorRole role, std::int64_t argb) const {
  std::map<PaletteColorRole, std::int64_t> colors;
  for (PaletteColorRole r : StoredMembers<PaletteColorRole>::all) colors[r] = values_[int(r)];
  colors[role] = argb;
  return CustomPaletteColors(colors);
}

CustomPaletteColors CustomPaletteColors::fromJson(const Json& value, const QString& which) {
  if (!value.is_object()) throw InvalidPaletteFile(QStringLiteral("The file has no %1 colors.").arg(which));
  static const QRegularExpression pattern(QStringLiteral("^FF[0-9A-F]{6}\\z"),
                                          QRegularExpression::CaseInsensitiveOption);
  PaletteArgb values{};
  for (PaletteColorRole role : StoredMembers<PaletteColorRole>::all) {
    const auto text = jsonString(value, toStd(toStored(role)).c_str());
    if (!text || !pattern.match(*text).hasMatch()) {
      throw InvalidPaletteFile(QStringLiteral("The %1 %2 color is not an opaque FFRRGGBB value.")
                                   .arg(which, label(role).toLower()));
    }
    values[int(role)] = text->toUInt(nullptr, 16);
  }
  return CustomPaletteColors(values);
}

Json CustomPaletteColors::toJson() const {
  Json object = Json::object();
  for (PaletteColorRole role : StoredMembers<PaletteColorRole>::all) {
    object[toStd(toStored(role))] = hexText(values_[int(role)]);
  }
  return object;
}

Json CustomPalette::toJson() const {
  Json object = Json::object();
  object["type"] = "vexa-palette";
  object["version"] = 1;
  object["name"] = name.trimmed();
  object["light"] = light.toJson();
  object["dark"] = dark.toJson();
  return object;
}

QString CustomPalette::encode() const { return QString::fromStdString(toJson().dump(2)); }

CustomPalette CustomPalette::fromJson(const Json& value) {
  if (!value.is_object()) throw InvalidPaletteFile(notPalette());
  const auto type = jsonString(value, "type");
  if (type != QStringLiteral("vexa-palette") && type != QStringLiteral("orvel-theme")) {
    throw InvalidPaletteFile(notPalette());
  }
  auto version = value.find("version");
  if (version == value.end() || !version->is_number() || version->get<double>() != 1.0) {
    throw InvalidPaletteFile(QStringLiteral("The palette is from a newer version of vexa."));
  }
  const auto name = jsonString(value, "name");
  const auto problem = name ? nameProblem(*name) : std::optional<QString>(QStringLiteral("Enter a name."));
  if (problem) throw InvalidPaletteFile(QStringLiteral("The palette name is not usable. ") + *problem);
  const Json missing;
  auto member = [&](const char* key) -> const Json& {
    auto it = value.find(key);
    return it == value.end() ? missing : *it;
  };
  auto lightColors = CustomPaletteColors::fromJson(member("light"), QStringLiteral("light"));
  auto darkColors = CustomPaletteColors::fromJson(member("dark"), QStringLiteral("dark"));
  return CustomPalette{name->trimmed(), lightColors, darkColors};
}

CustomPalette CustomPalette::decode(const QString& text) {
  if (text.size() > kPaletteFileLimit || text.toUtf8().size() > kPaletteFileLimit) throw InvalidPaletteFile(tooLarge());
  Json value;
  try {
    value = parseJson(text);
  } catch (const FormatError&) {
    // The shared reader also refuses numbers JSON cannot hold ("version": 1e400).
    throw InvalidPaletteFile(QStringLiteral("The file is not a palette: not JSON."));
  }
  return fromJson(value);
}

CustomPalette CustomPalette::renamed(const QString& newName) const { return CustomPalette{newName, light, dark}; }

CustomPalette CustomPalette::withColor(PaletteColorRole role, std::int64_t argb, bool isDark) const {
  if (isDark) return CustomPalette{name, light, dark.withColor(role, argb)};
  return CustomPalette{name, light.withColor(role, argb), dark};
}

std::optional<QString> CustomPalette::nameProblem(const QString& raw) {
  const QString name = raw.trimmed();
  if (name.isEmpty()) return QStringLiteral("Enter a name.");
  if (name.size() > kNameLimit) return QStringLiteral("Use at most 80 characters.");
  for (QChar c : name) {
    if (c.unicode() <= 0x1F || c.unicode() == 0x7F) return QStringLiteral("Remove the line breaks and control characters.");
  }
  return std::nullopt;
}

QString CustomPalette::uniqueName(const QString& name, const QStringList& inUse) {
  if (!inUse.contains(name)) return name;
  for (int n = 2;; ++n) {
    const QString suffix = QStringLiteral(" %1").arg(n);
    QString base = name;
    if (base.size() + suffix.size() > kNameLimit) base = trimmedEnd(base.left(kNameLimit - suffix.size()));
    const QString candidate = base + suffix;
    if (!inUse.contains(candidate)) return candidate;
  }
}

std::optional<std::uint32_t> CustomPalette::parseHex(const QString& text) {
  QString rest = text.trimmed();
  const qsizetype hash = rest.indexOf(QLatin1Char('#'));
  if (hash >= 0) rest.remove(hash, 1);
  static const QRegularExpression sixDigits(QStringLiteral("^[0-9A-Fa-f]{6}\\z"));
  if (!sixDigits.match(rest).hasMatch()) return std::nullopt;
  return 0xFF000000u | rest.toUInt(nullptr, 16);
}

Json SavedCustomPalette::toJson() const {
  Json object = Json::object();
  object["id"] = id;
  object["palette"] = palette.toJson();
  return object;
}

SavedCustomPalette SavedCustomPalette::fromJson(const Json& value) {
  static const QRegularExpression idPattern(QStringLiteral("^custom-[a-z0-9-]{1,57}\\z"));
  const auto id = jsonString(value, "id");
  if (!id || !idPattern.match(*id).hasMatch()) throw InvalidPaletteFile(QStringLiteral("A saved palette has no valid id."));
  auto it = value.find("palette");
  return SavedCustomPalette{*id, CustomPalette::fromJson(it == value.end() ? Json() : *it)};
}

QString paletteFileName(const CustomPalette& palette) {
  static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
  QString name = palette.name.toLower();
  name.replace(others, QStringLiteral("-"));
  while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
  while (name.endsWith(QLatin1Char('-'))) name.chop(1);
  name = name.isEmpty() ? QStringLiteral("palette") : name.left(60);
  return name + QStringLiteral(".json");
}

CustomPalette readPaletteFileSync(const QString& path) {
  const QByteArray native = path.toLocal8Bit();
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throwFileSystemError(QStringLiteral("Cannot open file"), path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throwFileSystemError(QStringLiteral("Cannot read file"), path);
  if (info.st_size > kPaletteFileLimit) throw InvalidPaletteFile(tooLarge());
  // One byte past the limit tells a file that grew meanwhile.
  QByteArray bytes(kPaletteFileLimit + 1, Qt::Uninitialized);
  qsizetype filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileSystemError(QStringLiteral("Cannot read file"), path);
    }
    if (n == 0) break;
    filled += n;
  }
  if (filled > kPaletteFileLimit) throw InvalidPaletteFile(tooLarge());
  bytes.truncate(filled);
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw InvalidPaletteFile(QStringLiteral("The file is not a palette: not text."));
  return CustomPalette::decode(text);
}

QCoro::Task<CustomPalette> readPaletteFile(const QString& path) {
  auto work = [path] { return readPaletteFileSync(path); };
  co_return co_await onWorker(std::move(work));
}

size_t qHash(const CustomPaletteColors& colors, size_t seed) {
  return qHashRange(colors.values().begin(), colors.values().end(), seed);
}

}  // namespace vexa
