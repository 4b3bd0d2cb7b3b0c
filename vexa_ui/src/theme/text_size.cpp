#include "vexa_ui/src/theme/text_size.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vexa {

QString TextSize::label(double scale) {
  return QString::number(static_cast<long long>(std::round(scale * 100))) + QLatin1Char('%');
}

std::optional<double> TextSize::step(int direction, double scale) {
  if (direction != -1 && direction != 1) return std::nullopt;
  const double b = scale * 20;
  double n = std::round(b);
  if (std::abs(b - n) >= 0.000001) n = direction < 0 ? std::ceil(b) : std::floor(b);
  const double next = std::clamp((n + direction) / 20, minimum, maximum);
  if (direction < 0 ? next < scale : next > scale) return next;
  return std::nullopt;
}

std::optional<double> TextSize::read(const nlohmann::ordered_json& value) {
  if (!value.is_number()) return std::nullopt;
  const double scale = value.get<double>();
  if (!(scale >= minimum && scale <= maximum)) return std::nullopt;
  return scale;
}

void stepTextScale(TextScalePreference& preference, int direction, double systemScale) {
  const double from = preference.textScale().value_or(systemScale);
  if (auto next = TextSize::step(direction, from)) preference.setTextScale(*next);
}

}  // namespace vexa
