#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {
namespace {

Color rgb(std::uint32_t value) { return Color::fromArgb(0xFF000000u | value); }

std::optional<Color> lerpOptional(const std::optional<Color>& a, const std::optional<Color>& b, double t) {
  if (a && b) return lerpColor(*a, *b, t);
  return t < 0.5 ? a : b;
}

}  // namespace

Color lerpColor(const Color& a, const Color& b, double t) { return mix(a, b, t); }

AppThemeSurfaces AppThemeSurfaces::copyWith(AppThemeContrast newContrast, std::optional<Color> newText) const {
  AppThemeSurfaces copy = *this;
  copy.contrast = newContrast;
  copy.text = newText;
  return copy;
}

AppThemeSurfaces AppThemeSurfaces::lerp(const AppThemeSurfaces* other, double t) const {
  if (!other) return *this;
  AppThemeSurfaces out;
  out.headerBar = lerpColor(headerBar, other->headerBar, t);
  out.card = lerpColor(card, other->card, t);
  out.emphasizedCard = lerpColor(emphasizedCard, other->emphasizedCard, t);
  out.inset = lerpColor(inset, other->inset, t);
  out.rowHover = lerpColor(rowHover, other->rowHover, t);
  out.selectedRow = lerpColor(selectedRow, other->selectedRow, t);
  out.checkedOverlay = lerpColor(checkedOverlay, other->checkedOverlay, t);
  out.text = lerpOptional(text, other->text, t);
  out.border = lerpOptional(border, other->border, t);
  out.contrast = t < 0.5 ? contrast : other->contrast;
  return out;
}

StatusColors StatusColors::defaults(bool dark) {
  if (dark) {
    return {rgb(0x80D4A7), rgb(0xFFD08A), rgb(0xFFA0AB), rgb(0x6EC6E4), rgb(0x19372B), rgb(0x44252E), rgb(0x1E4729),
            rgb(0x5C2F34), {rgb(0x8BA6FF), rgb(0x58CDB0), rgb(0xE2A45E), rgb(0xD391D9), rgb(0x6EC6E4)}};
  }
  return {rgb(0x17653D), rgb(0x8C5700), rgb(0xA52038), rgb(0x1F7FA3), rgb(0xE5F5EB), rgb(0xFFEBEE), rgb(0xB6D6BF),
          rgb(0xFAC3C3), {rgb(0x3D5FD9), rgb(0x0F8A6C), rgb(0xB26200), rgb(0xA446AD), rgb(0x1F7FA3)}};
}

StatusColors StatusColors::lerp(const StatusColors* other, double t) const {
  if (!other) return *this;
  StatusColors out = *this;
  out.success = lerpColor(success, other->success, t);
  out.warning = lerpColor(warning, other->warning, t);
  out.error = lerpColor(error, other->error, t);
  out.info = lerpColor(info, other->info, t);
  out.addedLine = lerpColor(addedLine, other->addedLine, t);
  out.removedLine = lerpColor(removedLine, other->removedLine, t);
  out.addedWord = lerpColor(addedWord, other->addedWord, t);
  out.removedWord = lerpColor(removedWord, other->removedWord, t);
  for (size_t i = 0; i < accents.size(); ++i) {
    out.accents[i] = lerpColor(accents[i], other->accents[i % other->accents.size()], t);
  }
  return out;
}

SyntaxColors SyntaxColors::defaults(bool dark) {
  if (dark) {
    return {rgb(0xD2A8FF), rgb(0xA5D6FF), rgb(0x79C0FF), rgb(0x8B949E), rgb(0xFFA657), rgb(0x56D4DD), rgb(0xE2C08D)};
  }
  return {rgb(0x8250DF), rgb(0x0A3069), rgb(0x0550AE), rgb(0x6E7781), rgb(0x953800), rgb(0x1B7C83), rgb(0x7A4E00)};
}

SyntaxColors SyntaxColors::lerp(const SyntaxColors* other, double t) const {
  if (!other) return *this;
  return {lerpColor(keyword, other->keyword, t), lerpColor(string, other->string, t),
          lerpColor(number, other->number, t),   lerpColor(comment, other->comment, t),
          lerpColor(type, other->type, t),       lerpColor(meta, other->meta, t),
          lerpColor(property, other->property, t)};
}

}  // namespace vexa
