#include <QApplication>
#include <cstdio>

#include "launcher/command_line.h"
#include "launcher/quit_signals.h"
#include "launcher/version_resource.h"
#include "launcher/window_support_calls.h"
#include "vexa/main/app_main.h"

int main(int argc, char** argv) {
  // Taken before Qt reads its own options, so the application gets the command line as given.
  const QStringList arguments = vexa::commandLineArgumentsUtf8(argc, argv);
  QApplication application(argc, argv);
  vexa::applyVersionResource();
  vexa::QuitSignals quitSignals(&vexaRequestQuit, &vexaTerminate);
  if (vexaAppMain(arguments, &vexa::handleWindowSupportCall) != 0) {
    std::fputs("The application did not start.\n", stderr);
    return 1;
  }
  // The application ends the loop with its exit code once its services have closed.
  return QApplication::exec();
}
