#pragma once
#include <string>
#include <vector>

namespace launcher::install {

// duskhollowctl manifest DIR --base-url URL --version V --executable PATH --realmlist HOST
//   [--config KEY=VALUE]... [--chunk-lists [--chunk-average BYTES]]
// Prints the manifest of a client folder: its regular files in byte order of their paths,
// with digests from the same hash_file the launcher verifies with. --chunk-lists also writes
// `<file>.chunks` beside each file, and lists written earlier are never taken for client files. Exit 0, 1 on a failure,
// 2 on a usage error.
int manifest_main(const std::vector<std::string>& args);

}  // namespace launcher::install
