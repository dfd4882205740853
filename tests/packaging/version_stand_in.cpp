// Stands in for the launcher where only its answers to --version and --build-info matter: it
// names the version given in DUSKHOLLOW_STAND_IN_VERSION, as the launcher names its own, and
// prints DUSKHOLLOW_STAND_IN_BUILD_INFO as its build facts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  if (std::strcmp(argv[1], "--build-info") == 0) {
    const char* facts = std::getenv("DUSKHOLLOW_STAND_IN_BUILD_INFO");
    if (facts == nullptr) return 1;
    std::printf("%s\n", facts);
    return 0;
  }
  const char* version = std::getenv("DUSKHOLLOW_STAND_IN_VERSION");
  if (std::strcmp(argv[1], "--version") != 0 || version == nullptr || *version == '\0') return 1;
  std::printf("duskhollow %s\n", version);
  return 0;
}
