// Stands in for the launcher where only its answer to --version matters: it names the version
// given in DUSKHOLLOW_STAND_IN_VERSION, as the launcher names its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* version = std::getenv("DUSKHOLLOW_STAND_IN_VERSION");
  if (argc != 2 || std::strcmp(argv[1], "--version") != 0 || version == nullptr || *version == '\0') return 1;
  std::printf("duskhollow %s\n", version);
  return 0;
}
