#include "install/error.hpp"


namespace launcher::install {

std::string InstallError::code() const {
  switch (kind) {
    case Kind::Unsafe: return "unsafe";
    case Kind::Network: return "network";
    case Kind::Http: return "http";
    case Kind::Corrupt: return "corrupt";
    case Kind::Disk: return "disk";
    case Kind::Cancelled: return "cancelled";
  }
  return "disk";
}

std::string InstallError::message() const {
  switch (kind) {
    case Kind::Unsafe: return "the manifest names a file outside the install folder: " + path;
    case Kind::Network: return "cannot reach the download server: " + detail;
    case Kind::Http: return path + ": the server answered " + std::to_string(status);
    case Kind::Corrupt: return path + ": downloaded twice, never the expected content";
    case Kind::Disk: return "disk: " + detail;
    case Kind::Cancelled: return "cancelled";
  }
  return detail;
}

Error to_error(const InstallError& error) {
  static constexpr Code kCodes[] = {Code::Unsafe, Code::Network, Code::Http, Code::Corrupt, Code::Disk, Code::Cancelled};
  return {kCodes[static_cast<int>(error.kind)], error.kind == InstallError::Kind::Disk ? error.detail : error.message()};
}

}  // namespace launcher::install
