#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

// Input events delivered the way the application would see them (through its event filters).
namespace vexa::testing {

inline void keyPress(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
  QKeyEvent event(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &event);
}

inline void keyRelease(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
  QKeyEvent event(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &event);
}

inline void keyClick(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
  keyPress(w, key, mods, text);
  keyRelease(w, key, mods, text);
}

inline void mousePress(QWidget* w, QPoint at = {-1, -1}, Qt::MouseButton button = Qt::LeftButton) {
  if (at == QPoint(-1, -1)) at = w->rect().center();
  QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)), button, button, {});
  QApplication::sendEvent(w, &event);
}

inline void mouseRelease(QWidget* w, QPoint at = {-1, -1}, Qt::MouseButton button = Qt::LeftButton) {
  if (at == QPoint(-1, -1)) at = w->rect().center();
  QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), QPointF(w->mapToGlobal(at)), button, {}, {});
  QApplication::sendEvent(w, &event);
}

inline void mouseClick(QWidget* w, QPoint at = {-1, -1}, Qt::MouseButton button = Qt::LeftButton) {
  mousePress(w, at, button);
  mouseRelease(w, at, button);
}

}  // namespace vexa::testing
