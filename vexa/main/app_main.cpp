#include "vexa/main/app_main.h"

#include <QApplication>
#include <QMainWindow>

int vexaAppMain(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vexa"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vexa"));
  window.resize(1200, 800);
  window.show();
  return QApplication::exec();
}
