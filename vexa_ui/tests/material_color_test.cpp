#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "vexa/core/theme/theme_choices.h"
#include "vexa_ui/src/theme/app_theme_palette.h"
#include "vexa_ui/src/theme/material_color.h"

namespace vexa {
namespace {

// The folder with the pinned reference generator, found above the test program.
QString referenceFolder() {
  const QString override = qEnvironmentVariable("VEXA_SOURCE_DIR");
  if (!override.isEmpty()) return override + QStringLiteral("/testing/npm");
  QDir dir(QCoreApplication::applicationDirPath());
  do {
    if (QFileInfo::exists(dir.filePath(QStringLiteral("testing/npm/material_roles.mjs")))) {
      return dir.filePath(QStringLiteral("testing/npm"));
    }
  } while (dir.cdUp());
  return {};
}

const char* variantName(material::SchemeVariant variant) {
  switch (variant) {
    case material::SchemeVariant::tonalSpot: return "tonalSpot";
    case material::SchemeVariant::fidelity: return "fidelity";
    case material::SchemeVariant::monochrome: return "monochrome";
  }
  return "";
}

nlohmann::json rolesOf(const material::MaterialScheme& m) {
  return {{"primary", m.primary},
          {"onPrimary", m.onPrimary},
          {"primaryContainer", m.primaryContainer},
          {"onPrimaryContainer", m.onPrimaryContainer},
          {"inversePrimary", m.inversePrimary},
          {"secondary", m.secondary},
          {"onSecondary", m.onSecondary},
          {"secondaryContainer", m.secondaryContainer},
          {"onSecondaryContainer", m.onSecondaryContainer},
          {"surface", m.surface},
          {"surfaceDim", m.surfaceDim},
          {"surfaceBright", m.surfaceBright},
          {"surfaceContainerLowest", m.surfaceContainerLowest},
          {"surfaceContainerLow", m.surfaceContainerLow},
          {"surfaceContainer", m.surfaceContainer},
          {"surfaceContainerHigh", m.surfaceContainerHigh},
          {"surfaceContainerHighest", m.surfaceContainerHighest},
          {"onSurface", m.onSurface},
          {"surfaceVariant", m.surfaceVariant},
          {"onSurfaceVariant", m.onSurfaceVariant},
          {"inverseSurface", m.inverseSurface},
          {"inverseOnSurface", m.inverseOnSurface},
          {"outline", m.outline},
          {"outlineVariant", m.outlineVariant},
          {"shadow", m.shadow},
          {"scrim", m.scrim},
          {"surfaceTint", m.surfaceTint},
          {"error", m.error},
          {"onError", m.onError},
          {"errorContainer", m.errorContainer},
          {"onErrorContainer", m.onErrorContainer}};
}

// Every colour the palettes feed the generator: the presets' nine seed colours, the brand blues,
// the fixed role colours and the primaries that higher contrast starts from; each at every
// variant and contrast level the theme asks for.
TEST(MaterialColor, MatchesTheReferenceGenerator) {
  const QString folder = referenceFolder();
  ASSERT_FALSE(folder.isEmpty()) << "testing/npm not found";
  ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/node_modules/@material/material-color-utilities")))
      << "run scripts/setup.sh --deps to install the reference generator";
  QSet<std::uint32_t> seeds = {0xFF2563EB, 0xFF60A5FA, 0xFF1A7F37, 0xFF3FB950, 0xFFEF4444, 0xFFFF6F74,
                               0xFFFB923C, 0xFFEFBB55, 0xFF25699B, 0xFF7EB2E6, 0xFF000000, 0xFFFFFFFF};
  for (AppThemePreset preset : StoredMembers<AppThemePreset>::all) {
    for (bool dark : {false, true}) {
      if (auto seed = presetSeedArgb(preset, dark)) {
        for (std::uint32_t argb : *seed) seeds.insert(argb);
      }
      seeds.insert(AppThemePalette::scheme(dark, preset).primary.opaque().toArgb());
    }
  }
  nlohmann::json requests = nlohmann::json::array();
  std::vector<material::MaterialScheme> ours;
  for (std::uint32_t seed : seeds) {
    for (auto variant : {material::SchemeVariant::tonalSpot, material::SchemeVariant::fidelity,
                         material::SchemeVariant::monochrome}) {
      for (bool dark : {false, true}) {
        for (double level : {0.0, 0.5, 1.0}) {
          // Tonal spot is only ever asked for at standard contrast.
          if (variant == material::SchemeVariant::tonalSpot && level != 0.0) continue;
          requests.push_back({{"seed", seed}, {"variant", variantName(variant)}, {"dark", dark}, {"contrast", level}});
          ours.push_back(material::generateScheme(seed, variant, dark, level));
        }
      }
    }
  }
  QProcess node;
  node.setWorkingDirectory(folder);
  node.start(QStringLiteral("node"), {QStringLiteral("material_roles.mjs")});
  ASSERT_TRUE(node.waitForStarted(30000)) << "node is not installed";
  node.write(QByteArray::fromStdString(requests.dump()));
  node.closeWriteChannel();
  ASSERT_TRUE(node.waitForFinished(120000));
  ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
  const auto reference = nlohmann::json::parse(node.readAllStandardOutput().toStdString());
  ASSERT_EQ(reference.size(), ours.size());
  int mismatches = 0;
  for (size_t i = 0; i < ours.size() && mismatches < 20; ++i) {
    const auto mine = rolesOf(ours[i]);
    for (const auto& [role, value] : reference[i].items()) {
      if (mine.at(role) != value) {
        ++mismatches;
        ADD_FAILURE() << requests[i].dump() << " " << role << ": ours " << std::hex << mine.at(role).get<std::uint32_t>()
                      << ", reference " << value.get<std::uint32_t>();
      }
    }
  }
}

TEST(MaterialColor, HctRoundTripsAndMeasuresTone) {
  const auto blue = material::Hct::fromInt(0xFF2563EB);
  EXPECT_EQ(material::Hct::from(blue.hue, blue.chroma, blue.tone).argb, 0xFF2563EBu);
  EXPECT_NEAR(material::Hct::fromInt(0xFFFFFFFF).tone, 100.0, 1e-6);
  EXPECT_NEAR(material::Hct::fromInt(0xFF000000).tone, 0.0, 1e-6);
}

}  // namespace
}  // namespace vexa
