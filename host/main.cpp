/*
 * Passes the command line to host_main and returns its result.
 */
#include "host/app/host_app.h"

int main(int argc, char** argv) { return host::host_main(argc, argv); }
