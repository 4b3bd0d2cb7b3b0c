#include "first_window.h"

int main(int argc, char** argv) {
  if (!displayGiven(argc, argv)) return 1;
  QApplication application(argc, argv);
  FirstWindow first;
  application.installEventFilter(&first);
  QWidget window;
  window.resize(1200, 800);
  window.show();
  return QApplication::exec();
}
