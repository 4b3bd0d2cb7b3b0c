#pragma once

#include <QStringList>

#include "vexa/main/window_support_host.h"

// The application module's entry point, called by the launcher once its Qt application exists and
// before it runs the event loop: takes the command line (without the program path) and the
// launcher's window-support handler. Answers 0 once the application is under way, anything else
// when it could not start; the launcher then ends instead of running an empty event loop.
__attribute__((visibility("default"))) int vexaAppMain(const QStringList& arguments,
                                                        vexa::WindowSupportHost host);

// Asks the application to quit the way its windows quit: running work is asked about and windows
// and drafts are saved first. The launcher calls it on SIGTERM and SIGINT.
__attribute__((visibility("default"))) void vexaRequestQuit();

// Ends the application without asking: windows are saved where that is possible (an archive that
// could not be read is never overwritten), and the exit code is 1 when they were not. The
// launcher calls it on SIGTERM and on a second SIGINT.
__attribute__((visibility("default"))) void vexaTerminate();
