/*
 * Runs openssl in the constructor to make a certificate authority and a server certificate it
 * signs, all inside a temporary folder held for the object's life. Check made before using file(),
 * which only builds a path.
 */
#pragma once
#include <cstdlib>
#include <string>

#include "support/temp_dir.hpp"

namespace launcher::testing {

// A test authority and a server certificate for 127.0.0.1, made fresh for each run.
struct TestAuthority {
  TempDir dir;
  bool made = false;

  TestAuthority() {
    write_text(dir / "san.ext", "subjectAltName=IP:127.0.0.1\n");
    std::string d = dir.path().string();
    std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    std::string script =
        "(cd '" + d + "' && openssl req -x509" + ec + "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Duskhollow Test CA'" +
        " && openssl req" + ec + "-keyout server.key -out server.csr -subj '/CN=127.0.0.1'" +
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext"
        " -out server.pem)";
    // The && chain stops at the first failing step, and the parentheses send all output to
    // /dev/null.
    made = std::system((script + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string file(const char* name) const { return (dir / name).string(); }
};

}  // namespace launcher::testing
