/*
 * Gives launcher::run the arguments and a callback making the desktop shell.
 */
#include "lib/app.hpp"

int main(int argc, char** argv) {
  return launcher::run(argc, argv, [&] { return launcher::make_desktop_shell(argc, argv); });
}
