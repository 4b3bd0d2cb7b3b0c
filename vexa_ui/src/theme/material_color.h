#pragma once

#include <cstdint>

// Material Design 3 dynamic colour: HCT (CAM16 hue and chroma, L* tone), tonal palettes and the
// scheme roles of the tonal-spot, fidelity and monochrome variants, ported from the published
// algorithm so that a seed gives the same roles as the reference implementation.
namespace vexa::material {

struct Hct {
  double hue = 0;
  double chroma = 0;
  double tone = 0;
  std::uint32_t argb = 0xFF000000;

  static Hct fromInt(std::uint32_t argb);
  static Hct from(double hue, double chroma, double tone);
};

enum class SchemeVariant { tonalSpot, fidelity, monochrome };

// The roles the theme reads, as opaque ARGB values.
struct MaterialScheme {
  std::uint32_t primary = 0, onPrimary = 0, primaryContainer = 0, onPrimaryContainer = 0;
  std::uint32_t inversePrimary = 0;
  std::uint32_t secondary = 0, onSecondary = 0, secondaryContainer = 0, onSecondaryContainer = 0;
  std::uint32_t surface = 0, surfaceDim = 0, surfaceBright = 0;
  std::uint32_t surfaceContainerLowest = 0, surfaceContainerLow = 0, surfaceContainer = 0;
  std::uint32_t surfaceContainerHigh = 0, surfaceContainerHighest = 0;
  std::uint32_t onSurface = 0, surfaceVariant = 0, onSurfaceVariant = 0;
  std::uint32_t inverseSurface = 0, inverseOnSurface = 0;
  std::uint32_t outline = 0, outlineVariant = 0, shadow = 0, scrim = 0, surfaceTint = 0;
  std::uint32_t error = 0, onError = 0, errorContainer = 0, onErrorContainer = 0;

  bool operator==(const MaterialScheme&) const = default;
};

// contrastLevel runs from -1 (reduced) through 0 (standard) to 1 (high).
MaterialScheme generateScheme(std::uint32_t seedArgb, SchemeVariant variant, bool dark,
                              double contrastLevel);

// L* of a colour and the WCAG contrast ratio of two tones, as the generator measures them.
double lstarFromArgb(std::uint32_t argb);
double yFromLstar(double lstar);

}  // namespace vexa::material
