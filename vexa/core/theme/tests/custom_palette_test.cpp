#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/theme/custom_palette.h"
#include "vexa/core/theme/theme_choices.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {
namespace {

CustomPaletteColors colors(std::uint32_t base) {
  PaletteArgb values{};
  for (int i = 0; i < kPaletteRoleCount; ++i) values[i] = base + std::uint32_t(i);
  return CustomPaletteColors(values);
}

CustomPalette sample() { return CustomPalette{QStringLiteral("Night"), colors(0xFF101010), colors(0xFFA0A0A0)}; }

QString messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const InvalidPaletteFile& error) {
    return error.message();
  }
  return QStringLiteral("<no failure>");
}

// A palette document with one member replaced (or removed when the replacement is discarded).
QString withMember(const char* key, const Json& replacement) {
  Json json = sample().toJson();
  if (replacement.is_discarded()) {
    json.erase(key);
  } else {
    json[key] = replacement;
  }
  return QString::fromStdString(json.dump());
}

TEST(ThemeChoices, PresetIdsAndSeeds) {
  EXPECT_EQ(presetFromId(QStringLiteral("night-owl")), AppThemePreset::nightOwl);
  EXPECT_EQ(presetFromId(QStringLiteral("unknown")), AppThemePreset::vexa);
  EXPECT_EQ(presetFromId(QString()), AppThemePreset::vexa);
  EXPECT_EQ(label(AppThemePreset::classic), QStringLiteral("vexa Classic"));
  EXPECT_TRUE(presetSupports(AppThemePreset::vexa, false));
  EXPECT_FALSE(presetSupports(AppThemePreset::dracula, false));
  EXPECT_FALSE(presetSupports(AppThemePreset::proof, true));
  EXPECT_EQ(presetAccentArgb(AppThemePreset::dracula, false), 0xFFFF79C6u);
  EXPECT_EQ(presetAccentArgb(AppThemePreset::vexa, true), std::nullopt);
  EXPECT_EQ((*presetSeedArgb(AppThemePreset::xcode, true))[int(PaletteColorRole::warning)], 0xFFFFCC54u);
  EXPECT_EQ(selectedContrast(ContrastPreference::system, true), AppThemeContrast::high);
  EXPECT_EQ(selectedContrast(ContrastPreference::system, false), AppThemeContrast::standard);
  EXPECT_EQ(fromStored<ThemePreference>(QStringLiteral("dark")), ThemePreference::dark);
}

TEST(CustomPalette, RoundTripsAndWritesUpperCase) {
  const CustomPalette palette = sample();
  const QString text = palette.encode();
  EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"type\": \"vexa-palette\",\n  \"version\": 1,")));
  EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
  EXPECT_TRUE(text.contains(QStringLiteral("\"surface\": \"FF101010\"")));
  EXPECT_EQ(CustomPalette::decode(text), palette);

  QString lower = text;
  lower.replace(QStringLiteral("FF101010"), QStringLiteral("ff101010"));
  lower.replace(QStringLiteral("\"vexa-palette\""), QStringLiteral("\"orvel-theme\""));
  const CustomPalette legacy = CustomPalette::decode(lower);
  EXPECT_EQ(legacy, palette);
  EXPECT_EQ(legacy.encode(), text);

  const SavedCustomPalette saved{QStringLiteral("custom-3"), palette};
  EXPECT_EQ(SavedCustomPalette::fromJson(saved.toJson()), saved);
  EXPECT_EQ(messageOf([] { SavedCustomPalette::fromJson(Json{{"id", "custom-"}}); }),
            QStringLiteral("A saved palette has no valid id."));
}

TEST(CustomPalette, RefusesBadDocumentsWithTheirSentences) {
  const Json discard = Json::value_t::discarded;
  Json darkSurface = sample().dark.toJson();
  darkSurface["surface"] = "80101010";
  Json lightAdded = sample().light.toJson();
  lightAdded.erase("added");
  const struct {
    QString text;
    QString message;
  } cases[] = {
      {QStringLiteral("{"), QStringLiteral("The file is not a palette: not JSON.")},
      {withMember("version", 1).replace(QStringLiteral("\"version\":1"), QStringLiteral("\"version\":1e400")),
       QStringLiteral("The file is not a palette: not JSON.")},
      {QStringLiteral("[1]"), QStringLiteral("The file is not a vexa palette.")},
      {withMember("type", "other"), QStringLiteral("The file is not a vexa palette.")},
      {withMember("version", "1"), QStringLiteral("The palette is from a newer version of vexa.")},
      {withMember("version", 2), QStringLiteral("The palette is from a newer version of vexa.")},
      {withMember("version", discard), QStringLiteral("The palette is from a newer version of vexa.")},
      {withMember("name", "   "), QStringLiteral("The palette name is not usable. Enter a name.")},
      {withMember("name", 5), QStringLiteral("The palette name is not usable. Enter a name.")},
      {withMember("name", "a\tb"),
       QStringLiteral("The palette name is not usable. Remove the line breaks and control characters.")},
      {withMember("name", std::string(81, 'x')), QStringLiteral("The palette name is not usable. Use at most 80 characters.")},
      {withMember("light", discard), QStringLiteral("The file has no light colors.")},
      {withMember("dark", "x"), QStringLiteral("The file has no dark colors.")},
      {withMember("dark", darkSurface), QStringLiteral("The dark background color is not an opaque FFRRGGBB value.")},
      {withMember("light", lightAdded), QStringLiteral("The light added lines color is not an opaque FFRRGGBB value.")},
      {QString(65537, QLatin1Char(' ')), QStringLiteral("The file is larger than 64 KiB.")},
  };
  for (const auto& c : cases) EXPECT_EQ(messageOf([&] { CustomPalette::decode(c.text); }), c.message) << c.text.left(80).toStdString();

  EXPECT_EQ(CustomPalette::decode(withMember("version", 1.0)), sample());
  EXPECT_EQ(CustomPalette::decode(withMember("name", "  " + std::string(80, 'n') + " ")).name, QString(80, QLatin1Char('n')));
  EXPECT_EQ(messageOf([] { sample().light.withColor(PaletteColorRole::info, 0x7F000000); }),
            QStringLiteral("Info needs an opaque color."));
  EXPECT_EQ(messageOf([] { CustomPaletteColors(std::map<PaletteColorRole, std::int64_t>{}); }),
            QStringLiteral("Background needs an opaque color."));
}

TEST(CustomPalette, NamesFileNamesAndHex) {
  EXPECT_EQ(CustomPalette::uniqueName(QStringLiteral("Night"), {QStringLiteral("Night"), QStringLiteral("Night 2")}),
            QStringLiteral("Night 3"));
  EXPECT_EQ(CustomPalette::uniqueName(QStringLiteral("Day"), {QStringLiteral("Night")}), QStringLiteral("Day"));
  const QString long80 = QString(77, QLatin1Char('a')) + QStringLiteral(" bc");
  EXPECT_EQ(CustomPalette::uniqueName(long80, {long80}), QString(77, QLatin1Char('a')) + QStringLiteral(" 2"));

  auto fileName = [](const QString& name) { return paletteFileName(sample().renamed(name)); };
  EXPECT_EQ(fileName(QStringLiteral("  Solar & Dusk!! ")), QStringLiteral("solar-dusk.json"));
  EXPECT_EQ(fileName(QStringLiteral("****")), QStringLiteral("palette.json"));
  EXPECT_EQ(fileName(QString(59, QLatin1Char('a')) + QStringLiteral(" b")), QString(59, QLatin1Char('a')) + QStringLiteral("-.json"));

  EXPECT_EQ(CustomPalette::parseHex(QStringLiteral("  #2563eb ")), 0xFF2563EBu);
  EXPECT_EQ(CustomPalette::parseHex(QStringLiteral("2563EB")), 0xFF2563EBu);
  EXPECT_EQ(CustomPalette::parseHex(QStringLiteral("FF2563EB")), std::nullopt);
  EXPECT_EQ(CustomPalette::parseHex(QStringLiteral("2563E")), std::nullopt);
}

TEST(CustomPalette, ReadsFilesUpToTheLimit) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  QByteArray exact = sample().encode().toUtf8();
  exact.append(QByteArray(kPaletteFileLimit - exact.size(), ' '));
  EXPECT_EQ(testing::waitFor(readPaletteFile(write(QStringLiteral("exact.json"), exact))), sample());

  const QString over = write(QStringLiteral("over.json"), exact + " ");
  EXPECT_EQ(messageOf([&] { readPaletteFileSync(over); }), QStringLiteral("The file is larger than 64 KiB."));
  const QString binary = write(QStringLiteral("binary.json"), QByteArray("{\"\xff\xfe\"}"));
  EXPECT_EQ(messageOf([&] { readPaletteFileSync(binary); }), QStringLiteral("The file is not a palette: not text."));
  EXPECT_THROW(testing::waitFor(readPaletteFile(dir.filePath(QStringLiteral("missing.json")))), FileSystemError);
}

}  // namespace
}  // namespace vexa
