#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vexa {

// The arithmetic of the user's text scale: 0.8 to 2.0 on a grid of 0.05.
class TextSize {
 public:
  static constexpr double minimum = 0.8;
  static constexpr double maximum = 2.0;

  // "110%" for 1.1.
  static QString label(double scale);
  // The next scale in the direction (-1 smaller, +1 larger), or none when it would not move. A
  // scale off the grid first snaps to the grid point on the side it moves away from.
  static std::optional<double> step(int direction, double scale);
  // A stored preference: a number in the range, else none (the system's text size is followed).
  static std::optional<double> read(const nlohmann::ordered_json& value);
};

// Where the text scale preference is kept (the workspace model's textScale).
class TextScalePreference {
 public:
  virtual ~TextScalePreference() = default;
  virtual std::optional<double> textScale() const = 0;
  // Stores the scale (none: follow the system), saves and tells every window.
  virtual void setTextScale(std::optional<double> scale) = 0;
};

// The step action of a window: one step from the stored scale, or from the system scale the user
// sees when none is stored; stores the result when there is one.
void stepTextScale(TextScalePreference& preference, int direction, double systemScale);

}  // namespace vexa
