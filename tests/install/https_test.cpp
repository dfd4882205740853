/*
 * Runs the install sync against a local TLS server and checks which connections it accepts. The
 * first two tests share one helper and differ only in whether the run is given the test
 * authority's certificate; the third builds its own pair of servers to follow a redirect from
 * https to http. Each refusal must answer "network" and leave no Game.exe behind.
 */
#include <gtest/gtest.h>

#include "file_server.hpp"
#include "install/sync.hpp"
#include "install_fixture.hpp"
#include "test_authority.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

class Https : public ::testing::Test, public InstallFixture {
 protected:
  // The server lives only for this call, so the tests judge by the returned result and the folder
  // on disk. With `std::nullopt` the run gets no extra authority to trust.
  Result<void> sync(std::optional<std::string> ca_file) {
    FileServer server(authority.file("server.pem"), authority.file("server.key"));
    server.put("Game.exe", content);
    auto manifest = read_manifest(manifest_json({entry_for("Game.exe", content)}, server.base_url("https"))).value();
    SyncContext ctx = sync_context();
    ctx.transfer.ca_file = std::move(ca_file);
    return sync_install(ctx, manifest, false);
  }

  TestAuthority authority;
  std::string content = pattern(70'000);
};

TEST_F(Https, TrustedAuthorityDownloads) {
  ASSERT_TRUE(authority.made);
  auto r = sync(authority.file("ca.pem"));
  ASSERT_TRUE(r) << r.error().log_line();
  EXPECT_EQ(read_text(at("Game.exe")), content);
}

TEST_F(Https, UntrustedCertificateIsNetwork) {
  ASSERT_TRUE(authority.made);
  auto r = sync(std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "network");
  EXPECT_FALSE(fs::exists(at("Game.exe")));
}

TEST_F(Https, RedirectToPlainHttpIsRefused) {
  ASSERT_TRUE(authority.made);
  // Serves the very bytes the manifest expects, so following the redirect would let the sync
  // succeed and fail this test.
  FileServer plain;
  plain.put("Game.exe", content);
  FileServer server(authority.file("server.pem"), authority.file("server.key"));
  server.redirect_to("Game.exe", plain.base_url() + "Game.exe");
  auto manifest = read_manifest(manifest_json({entry_for("Game.exe", content)}, server.base_url("https"))).value();
  SyncContext ctx = sync_context();
  ctx.transfer.ca_file = authority.file("ca.pem");
  auto r = sync_install(ctx, manifest, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "network");
  // Refused before any request went out, not after the plain answer came.
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_FALSE(fs::exists(at("Game.exe")));
}

}  // namespace
}  // namespace launcher::install
