// The peer of the check benchmark: one stat() per path, nothing else. Prints the best time of
// several passes, in seconds.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stat_loop PATH_LIST PASSES\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> paths;
  for (std::string line; std::getline(in, line);) paths.push_back(line);
  double best = 1e9;
  std::size_t found = 0;
  for (int pass = 0; pass < std::stoi(argv[2]); ++pass) {
    auto start = std::chrono::steady_clock::now();
    found = 0;
    for (const auto& p : paths) {
      struct stat st {};
      if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++found;
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%.6f %zu\n", best, found);
  return found == paths.size() ? 0 : 1;
}
