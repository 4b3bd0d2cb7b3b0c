#pragma once

#include <QColor>
#include <cstdint>
#include <vector>

namespace vexa {

// An sRGB colour with real components from 0 to 1. Kept as reals so that mixing and blending
// lose nothing until a colour is snapped to bytes or handed to Qt.
struct Color {
  double a = 0;
  double r = 0;
  double g = 0;
  double b = 0;

  static constexpr Color fromArgb(std::uint32_t argb) {
    return {double((argb >> 24) & 255) / 255.0, double((argb >> 16) & 255) / 255.0,
            double((argb >> 8) & 255) / 255.0, double(argb & 255) / 255.0};
  }
  std::uint32_t toArgb() const;
  Color withAlpha(double alpha) const { return {alpha, r, g, b}; }
  Color opaque() const { return withAlpha(1.0); }
  QColor toQColor() const;

  bool operator==(const Color&) const = default;
};

inline constexpr Color kWhite = Color::fromArgb(0xFFFFFFFF);
inline constexpr Color kBlack = Color::fromArgb(0xFF000000);
inline constexpr Color kTransparent = Color::fromArgb(0x00000000);

size_t qHash(const Color& color, size_t seed = 0);

// WCAG 2.0 relative luminance and contrast ratio (1 to 21).
double luminance(const Color& color);
double contrastRatio(const Color& a, const Color& b);
// CIE 1976 L* of the colour's luminance, and the L* distance of two colours.
double lstar(const Color& color);
double lstarStep(const Color& a, const Color& b);
// Source-over compositing of a (possibly translucent) colour over another.
Color blend(const Color& over, const Color& under);
// Each component moved linearly by t.
Color mix(const Color& from, const Color& to, double t);
// Rounded to whole bytes per channel.
Color snap(const Color& color);
// White or black, whichever contrasts more (white on a tie).
Color onColor(const Color& color);
// A diff line background: the colour at 16 % over the surface, snapped.
Color diffLine(const Color& color, const Color& surface);

// The colour, moved in lightness towards black (light) or white (dark) until it reaches the ratio
// against every background; the 64th step when none does.
Color readableColor(const Color& color, const std::vector<Color>& backgrounds, bool dark, double ratio,
                    bool keepHue = false, bool snapToBytes = false);
// The translucent colour, faded until the partner keeps 7:1 over it on every background.
Color readableOverlay(const Color& color, const std::vector<Color>& backgrounds, const Color& partner);

// A colour in OKLCH: lightness 0 to 1, chroma, hue in radians.
struct OkLch {
  double l = 0;
  double c = 0;
  double h = 0;

  static OkLch fromColor(const Color& color);
  // This hue and chroma at another lightness, pulled into the sRGB gamut by lowering chroma.
  Color withLightness(double lightness, double alpha) const;
};

}  // namespace vexa
