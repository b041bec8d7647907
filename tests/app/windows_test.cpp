// The Windows executables start under Wine in the no-browser mode, print their
// page address and answer the local API behind the key check.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_program.hpp"
#include "tests/support/http_client.hpp"

namespace {

using namespace std::chrono_literals;

// Pairs an executable name with the mode string that its "/api/info" answer is expected to
// contain.
struct Flavour {
  const char* exe;
  const char* mode;
};
// GoogleTest calls this to print a parameter in failure messages, so a failing case shows the
// executable name instead of raw struct bytes.
void PrintTo(const Flavour& flavour, std::ostream* out) { *out << flavour.exe; }

class WindowsFlavour : public ::testing::TestWithParam<Flavour> {};

TEST_P(WindowsFlavour, StartsUnderWineAndAnswersInfo) {
  const auto [exe, mode] = GetParam();
  const std::string path = testsupport::windowsBuildDir() + "/" + exe;
  // Skips rather than fails when the Windows build is absent, so Linux-only runs stay green.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not built (make windows)";

  auto env = testsupport::wineEnvironment();
  env["MARAVEL_NOBROWSER"] = "1";
  // The test only checks that this value comes back unchanged in "/api/info"; no service is
  // started on that address.
  env["MARAVEL_SERVER"] = "http://127.0.0.1:9";
  testsupport::ChildProgram program(testsupport::wineCommand(path), env);
  // The first start of the Wine prefix takes a while.
  const auto line = program.readLine(180s);
  ASSERT_TRUE(line) << "no page address from " << exe;
  testsupport::PageAddress address;
  ASSERT_TRUE(testsupport::parsePageAddress(*line, address)) << *line;
  // The key handed out in the page address must be 32 characters long.
  EXPECT_EQ(address.key.size(), 32u);

  // The key goes in the "X-K" header here and in the "k" query parameter below, so both ways of
  // passing it are exercised.
  const auto info = testsupport::httpRequest(address.hostPort, "GET", "/api/info", "", {{"X-K", address.key}});
  EXPECT_EQ(info.status, 200);
  EXPECT_NE(info.body.find(std::string(R"("mode":")") + mode + "\""), std::string::npos) << info.body;
  EXPECT_NE(info.body.find(R"("server":"http://127.0.0.1:9")"), std::string::npos) << info.body;

  // A wrong key in the query must be refused with 403 and the exact body "forbidden\n".
  const auto refused = testsupport::httpRequest(address.hostPort, "GET", "/api/info?k=wrong");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "forbidden\n");
  const auto page = testsupport::httpRequest(address.hostPort, "GET", "/?k=" + address.key);
  EXPECT_EQ(page.status, 200);
}

// Names each instance after its mode, so the two cases read as "Both/WindowsFlavour...customer"
// and "...tech".
INSTANTIATE_TEST_SUITE_P(Both, WindowsFlavour,
                         ::testing::Values(Flavour{"ardentix-connect.exe", "customer"},
                                           Flavour{"ardentix-connect-tech.exe", "tech"}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
