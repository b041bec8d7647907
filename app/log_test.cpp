/*
 * Checks verb expansion case by case, and checks that opening the log file empties it and that
 * each later message becomes exactly one dated line.
 */
#include "app/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/files.hpp"

namespace app {
namespace {

TEST(FormatLog, ReplacesTheVerbsInOrder) {
  struct Case {
    std::string got;
    std::string want;
  };
  const Error none;
  const Error failed = std::string("connection refused");
  // The cases cover %% as a literal percent, an absent error printing "<nil>", a verb without a
  // text and a lone trailing percent.
  const Case cases[] = {
      {formatLog("plain text", {}), "plain text"},
      {formatLog("UI at %s", {logText("http://127.0.0.1:5000/")}), "UI at http://127.0.0.1:5000/"},
      {formatLog("%s is %d years", {logText("it"), logText(42)}), "it is 42 years"},
      {formatLog("start: %v", {logText(failed)}), "start: connection refused"},
      {formatLog("start: %v", {logText(none)}), "start: <nil>"},
      {formatLog("100%% sure", {}), "100% sure"},
      {formatLog("negative %d", {logText(-7LL)}), "negative -7"},
      {formatLog("missing %s", {}), "missing %!s(MISSING)"},
      {formatLog("trailing %", {}), "trailing %"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(LogFile, IsEmptiedWhenOpenedAndHoldsOneDatedLinePerMessage) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "log_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ardentix-connect-customer.log").string();
  // readFile and writeFileReplacing report failure with a true result, so ASSERT_FALSE means the
  // step succeeded.
  ASSERT_FALSE(platform::writeFileReplacing(path, "an older run\n"));

  ASSERT_TRUE(openLogFile(path));
  logLine("Ardentix Connect %s (%s) server=%s", "1.1.1", "customer", "https://pair.example");
  // A message that already ends in a line feed must not gain a second one, which would leave an
  // empty line the pattern cannot match.
  writeLogLine("already ends in a line feed\n");
  logLine("code %s", "1234");

  std::string text;
  ASSERT_FALSE(platform::readFile(path, text));
  const std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)\n)");
  std::vector<std::string> messages;
  std::size_t matched = 0;  // every byte of the file belongs to a well-formed line
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    // Each match must start where the previous one ended, so no stray bytes can sit between lines.
    EXPECT_EQ(static_cast<std::size_t>(it->position()), matched);
    matched += it->length();
    messages.push_back((*it)[1]);
  }
  EXPECT_EQ(matched, text.size());
  EXPECT_EQ(messages, (std::vector<std::string>{"Ardentix Connect 1.1.1 (customer) server=https://pair.example",
                                                "already ends in a line feed", "code 1234"}));
  // The earlier run's text is gone, which shows that the file was truncated when it was opened.
  EXPECT_EQ(text.find("older"), std::string::npos);
}

}  // namespace
}  // namespace app
