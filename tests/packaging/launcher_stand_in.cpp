// Stands in for the launcher in the setup program's test. Each start appends one line to the file
// named by DUSKHOLLOW_STAND_IN_REPORT: its version, then its arguments. "--linger MS" keeps it
// running a while, as a launcher that has not quite exited when the setup program starts.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef STAND_IN_VERSION
#error "build with -DSTAND_IN_VERSION=\"x.y.z\""
#endif

int main(int argc, char** argv) {
  if (const char* report = std::getenv("DUSKHOLLOW_STAND_IN_REPORT")) {
    if (std::FILE* out = std::fopen(report, "ab")) {
      std::fputs(STAND_IN_VERSION, out);
      for (int i = 1; i < argc; ++i) std::fprintf(out, " %s", argv[i]);
      std::fputc('\n', out);
      std::fclose(out);
    }
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--linger") == 0) Sleep(static_cast<DWORD>(std::atoi(argv[i + 1])));
  }
  return 0;
}
