/*
 * Hands the command line to launcher::ctl_main and returns its result.
 */
#include "lib/ctl.hpp"

int main(int argc, char** argv) { return launcher::ctl_main(argc, argv); }
