#include "vexa_ui/src/widgets/theme_menu_button.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>

#include "vexa_ui/src/widgets/custom_tooltip.h"

namespace vexa {

ThemeMenuButton::ThemeMenuButton(ThemePreference current, std::function<void(ThemePreference)> onPreference,
                                 std::function<void()> onAppearance, QWidget* parent)
    : QWidget(parent),
      current_(current),
      onPreference_(std::move(onPreference)),
      onAppearance_(std::move(onAppearance)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QPointer<ThemeMenuButton> self(this);
  // Built each time the menu opens, so the mark follows the current preference.
  std::function<std::vector<AppMenuEntry<Choice>>()> makeEntries = [self] {
    return self ? entries(self->current_) : std::vector<AppMenuEntry<Choice>>{};
  };
  std::function<void(const Choice&)> onSelected = [self](const Choice& choice) {
    if (self) self->choose(choice);
  };
  AppMenuButton::Options options;
  options.icon = icon(current);
  options.align = AppMenuAlign::end;
  options.semanticLabel = tooltip(current);
  options.key = QStringLiteral("theme-menu");
  button_ = makeAppMenuButton<Choice>(makeEntries, onSelected, std::move(options), this);
  layout->addWidget(button_);
  CustomTooltip::attach(button_->trigger(), tooltip(current));
}

void ThemeMenuButton::setCurrent(ThemePreference current) {
  if (current == current_) return;
  current_ = current;
  if (auto* trigger = qobject_cast<QAbstractButton*>(button_->trigger())) trigger->setText(icon(current));
  button_->trigger()->setAccessibleName(tooltip(current));
  if (auto* tip = CustomTooltip::of(button_->trigger())) tip->setContent({.message = tooltip(current)});
}

std::vector<AppMenuEntry<ThemeMenuButton::Choice>> ThemeMenuButton::entries(ThemePreference current) {
  std::vector<AppMenuEntry<Choice>> result;
  for (ThemePreference preference : StoredMembers<ThemePreference>::all) {
    AppMenuItem<Choice> item;
    item.value = preference;
    item.label = label(preference);
    item.icon = icon(preference);
    item.checked = preference == current;
    item.key = QStringLiteral("theme-") + toStored(preference);
    result.emplace_back(std::move(item));
  }
  result.emplace_back(AppMenuDivider{});
  AppMenuItem<Choice> appearance;
  appearance.value = std::nullopt;
  appearance.label = QStringLiteral("Palette and contrast…");
  appearance.key = QStringLiteral("theme-appearance");
  result.emplace_back(std::move(appearance));
  return result;
}

QString ThemeMenuButton::icon(ThemePreference preference) {
  switch (preference) {
    case ThemePreference::system:
      return QStringLiteral("◐");
    case ThemePreference::light:
      return QStringLiteral("☀");
    case ThemePreference::dark:
      return QStringLiteral("☾");
  }
  return {};
}

QString ThemeMenuButton::tooltip(ThemePreference preference) {
  return QStringLiteral("Theme: ") + label(preference);
}

void ThemeMenuButton::choose(const Choice& choice) {
  if (choice) {
    // An unchanged value is still passed on: the owner decides that it changes nothing.
    if (onPreference_) onPreference_(*choice);
  } else if (onAppearance_) {
    onAppearance_();
  }
}

}  // namespace vexa
