#pragma once

// The application module's entry point: the launcher hands over its command line (without the
// program path) and gets back the exit code.
extern "C" __attribute__((visibility("default"))) int vexaAppMain(int argc, char** argv);
