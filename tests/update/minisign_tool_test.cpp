// Signatures of the real minisign tool, made by the build on the host, checked under Windows.
#include <gtest/gtest.h>

#include "signing.hpp"
#include "update/minisign.hpp"

namespace launcher::update {
namespace {

using testing::base64;
using testing::slurp;

TEST(MinisignTool, ItsSignaturesPassAndAChangedFileFails) {
  const std::filesystem::path fixture = MINISIGN_FIXTURE;
  std::string key = base64(slurp(fixture / "key.pub"));
  for (const char* name : {"prehashed", "legacy"}) {
    std::string signature = base64(slurp(fixture / (std::string(name) + ".minisig")));
    EXPECT_TRUE(verify_signature(fixture / "setup.exe", signature, key)) << name;
    EXPECT_FALSE(verify_signature(fixture / "other.exe", signature, key)) << name;
  }
}

}  // namespace
}  // namespace launcher::update
