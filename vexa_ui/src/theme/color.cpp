#include "vexa_ui/src/theme/color.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>

namespace vexa {
namespace {

int toByte(double component) { return int(std::lround(std::clamp(component, 0.0, 1.0) * 255.0)); }

double wcagLinear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double okLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double okEncode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }

struct Linear {
  double r, g, b;
};

Linear linearFromOkLch(double l, double c, double h) {
  const double a = c * std::cos(h);
  const double b = c * std::sin(h);
  const double l1 = l + 0.3963377774 * a + 0.2158037573 * b;
  const double m1 = l - 0.1055613458 * a - 0.0638541728 * b;
  const double s1 = l - 0.0894841775 * a - 1.2914855480 * b;
  const double l3 = l1 * l1 * l1, m3 = m1 * m1 * m1, s3 = s1 * s1 * s1;
  return {4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
          -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
          -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3};
}

bool inGamut(const Linear& v) {
  auto ok = [](double x) { return x >= -0.0001 && x <= 1.0001; };
  return ok(v.r) && ok(v.g) && ok(v.b);
}

bool meetsAll(const Color& c, const std::vector<Color>& backgrounds, double ratio) {
  return std::all_of(backgrounds.begin(), backgrounds.end(),
                     [&](const Color& bg) { return contrastRatio(c, bg) >= ratio; });
}

}  // namespace

std::uint32_t Color::toArgb() const {
  return (std::uint32_t(toByte(a)) << 24) | (std::uint32_t(toByte(r)) << 16) | (std::uint32_t(toByte(g)) << 8) |
         std::uint32_t(toByte(b));
}

QColor Color::toQColor() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

size_t qHash(const Color& color, size_t seed) {
  return qHashMulti(seed, color.a, color.r, color.g, color.b);
}

double luminance(const Color& c) {
  return 0.2126 * wcagLinear(c.r) + 0.7152 * wcagLinear(c.g) + 0.0722 * wcagLinear(c.b);
}

double contrastRatio(const Color& a, const Color& b) {
  const double ya = luminance(a), yb = luminance(b);
  return (std::max(ya, yb) + 0.05) / (std::min(ya, yb) + 0.05);
}

double lstar(const Color& color) {
  const double y = luminance(color);
  if (y <= 216.0 / 24389.0) return 24389.0 / 27.0 * y;
  if (y == 1.0) return 100.0;
  return 116.0 * std::cbrt(y) - 16.0;
}

double lstarStep(const Color& a, const Color& b) { return std::abs(lstar(a) - lstar(b)); }

Color blend(const Color& over, const Color& under) {
  const double alpha = over.a;
  if (alpha == 0) return under;
  const double inverse = 1 - alpha;
  if (under.a == 1) {
    return {1, over.r * alpha + under.r * inverse, over.g * alpha + under.g * inverse,
            over.b * alpha + under.b * inverse};
  }
  const double back = under.a * inverse;
  const double out = alpha + back;
  return {out, (over.r * alpha + under.r * back) / out, (over.g * alpha + under.g * back) / out,
          (over.b * alpha + under.b * back) / out};
}

Color mix(const Color& from, const Color& to, double t) {
  // This form lands exactly on both ends.
  auto lerp = [t](double a, double b) { return a * (1.0 - t) + b * t; };
  return {lerp(from.a, to.a), lerp(from.r, to.r), lerp(from.g, to.g), lerp(from.b, to.b)};
}

Color snap(const Color& color) { return Color::fromArgb(color.toArgb()); }

Color onColor(const Color& color) {
  return contrastRatio(kWhite, color) >= contrastRatio(kBlack, color) ? kWhite : kBlack;
}

Color diffLine(const Color& color, const Color& surface) { return snap(blend(color.withAlpha(0.16), surface)); }

Color readableColor(const Color& color, const std::vector<Color>& backgrounds, bool dark, double ratio, bool keepHue,
                    bool snapToBytes) {
  const Color start = snapToBytes ? snap(color) : color;
  if (meetsAll(start, backgrounds, ratio)) return start;
  const OkLch lch = OkLch::fromColor(color);
  const double target = dark ? 1.0 : 0.0;
  const Color end = dark ? kWhite : kBlack;
  Color candidate = start;
  for (int i = 1; i <= 64; ++i) {
    const double t = i / 64.0;
    candidate = keepHue ? lch.withLightness(lch.l + (target - lch.l) * t, color.a) : mix(color, end, t);
    if (snapToBytes) candidate = snap(candidate);
    if (meetsAll(candidate, backgrounds, ratio)) return candidate;
  }
  return candidate;
}

Color readableOverlay(const Color& color, const std::vector<Color>& backgrounds, const Color& partner) {
  for (int n = 64; n >= 0; --n) {
    const Color candidate = color.withAlpha(color.a * n / 64.0);
    const bool keeps = std::all_of(backgrounds.begin(), backgrounds.end(), [&](const Color& bg) {
      return contrastRatio(partner, blend(candidate, bg)) >= 7;
    });
    if (keeps) return candidate;
  }
  return color.withAlpha(0);
}

OkLch OkLch::fromColor(const Color& color) {
  const double r = okLinear(color.r), g = okLinear(color.g), b = okLinear(color.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  return {L, std::sqrt(A * A + B * B), std::atan2(B, A)};
}

Color OkLch::withLightness(double lightness, double alpha) const {
  if (lightness >= 1) return kWhite.withAlpha(alpha);
  if (lightness <= 0) return kBlack.withAlpha(alpha);
  Linear v = linearFromOkLch(lightness, c, h);
  if (!inGamut(v)) {
    double low = 0, high = c;
    for (int i = 0; i < 24; ++i) {
      const double mid = (low + high) / 2;
      if (inGamut(linearFromOkLch(lightness, mid, h))) {
        low = mid;
      } else {
        high = mid;
      }
    }
    v = linearFromOkLch(lightness, low, h);
  }
  auto encode = [](double x) { return okEncode(std::clamp(x, 0.0, 1.0)); };
  return {alpha, encode(v.r), encode(v.g), encode(v.b)};
}

}  // namespace vexa
