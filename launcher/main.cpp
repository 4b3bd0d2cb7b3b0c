#include "vexa/main/app_main.h"

int main(int argc, char** argv) { return vexaAppMain(argc, argv); }
