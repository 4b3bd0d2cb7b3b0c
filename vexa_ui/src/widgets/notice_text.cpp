#include "vexa_ui/src/widgets/notice_text.h"

#include <QFontMetrics>

#include "vexa_ui/src/widgets/control_colors.h"

namespace vexa {

NoticeText::NoticeText(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
  setObjectName(QStringLiteral("NoticeText"));
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // Selectable by the mouse, but no stop for Tab.
  setFocusPolicy(Qt::ClickFocus);
  setWordWrap(true);
  relayout();
}

void NoticeText::setNotice(const QString& text) {
  full_ = text;
  relayout();
}

void NoticeText::setMaxLines(int lines) {
  maxLines_ = lines;
  setWordWrap(lines != 1);
  relayout();
}

QSize NoticeText::minimumSizeHint() const {
  if (maxLines_ != 1) return QLabel::minimumSizeHint();
  return {0, QLabel::minimumSizeHint().height()};
}

void NoticeText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (maxLines_ == 1) relayout();
}

void NoticeText::showEvent(QShowEvent* event) {
  // The window's theme is known once the text lies in it.
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, controlColors(this).onSurface);
  setPalette(palette);
  QLabel::showEvent(event);
}

void NoticeText::relayout() {
  if (maxLines_ != 1) {
    setText(full_);
    return;
  }
  const QString firstLine = full_.section(QLatin1Char('\n'), 0, 0);
  const int room = contentsRect().width();
  setText(room > 0 ? fontMetrics().elidedText(firstLine, Qt::ElideRight, room) : firstLine);
}

}  // namespace vexa
