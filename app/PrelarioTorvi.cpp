/*
 * Passes the command line on and returns the run's exit code.
 */
#include "Startup.h"

int main(int argc, char** argv) { return runPrelarioTorvi(argc, argv); }
