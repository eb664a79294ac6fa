/*
 * Passes the arguments on and returns the application's result as exit status.
 */
#include "ui/window/app_entry.h"

int main(int argc, char** argv) { return vl::runApp(argc, argv); }
