#include "first_window.h"
#include "vexa/main/app_main.h"

// Starts the application module the way the launcher does, with the command line given.
int main(int argc, char** argv) {
  if (!displayGiven(argc, argv)) return 1;
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
  QApplication application(argc, argv);
  FirstWindow first;
  application.installEventFilter(&first);
  auto host = [](const QString&, const QVariant&) { return vexa::WindowSupportReply::notImplemented(); };
  if (vexaAppMain(arguments, host) != 0) return 1;
  return QApplication::exec();
}
