/*
 * Linux tests that run sh through runAndCollect, startProcess and startDetached and read /proc to
 * check exact output bytes, argument passing, the standard handles each child gets, exit and
 * signal reports, and waiting.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(RunAndCollect, Table) {
  struct Case {
    std::string what;
    std::string program;
    std::vector<std::string> args;
    std::string output;
    Error error;
  };
  // Each row gives a program, its arguments, the exact output on success and the exact error text;
  // the word after a sh -c script is its $0, so in the second row the empty string is the first
  // argument and the output starts with "|".
  const std::vector<Case> cases = {
      {"standard output byte for byte, standard error left out",
       "sh",
       {"-c", "printf 'a\\0b\\r\\n\\357\\273\\277'; echo noise >&2"},
       std::string("a\0b\r\n\xEF\xBB\xBF", 8),
       std::nullopt},
      {"every argument arrives as it was given",
       "sh",
       {"-c", "printf '%s|' \"$@\"", "sh", "", "two words", "\"q\"", "back\\slash\\", "\xC3\xBC"},
       "|two words|\"q\"|back\\slash\\|\xC3\xBC|",
       std::nullopt},
      {"standard input is the null device", "sh", {"-c", "readlink /proc/self/fd/0; cat"}, "/dev/null\n", std::nullopt},
      {"a path with a folder part", "/bin/sh", {"-c", "echo ok"}, "ok\n", std::nullopt},
      {"non-zero exit status fails, output dropped",
       "sh",
       {"-c", "echo out; exit 3"},
       "",
       "\"sh\" exited with status 3"},
      {"not on PATH", "no-such-program-ardentix", {}, "", "\"no-such-program-ardentix\" not found on PATH"},
      {"ended by a signal", "sh", {"-c", "kill -TERM $$"}, "", "\"sh\" ended by signal 15"},
  };
  for (const auto& c : cases) {
    // Starting from a non-empty value shows that a successful run replaces the output rather than
    // appending to it.
    std::string output = "stale";
    const Error error = platform::runAndCollect(c.program, c.args, output);
    EXPECT_EQ(error, c.error) << c.what;
    // Output is compared only when no error is expected, so the empty outputs in failing rows go
    // unchecked.
    if (!c.error) {
      EXPECT_EQ(output, c.output) << c.what;
    }
  }
}

TEST(RunAndCollect, ChildInheritsNoOtherOpenFiles) {
  const int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  // Descriptors 0 to 2 are the standard ones, so the file must land at 3 or above to test that
  // other files are not inherited.
  ASSERT_GE(fd, 3);
  std::string output;
  const Error error = platform::runAndCollect(
      "sh", {"-c", "test -e /proc/self/fd/" + std::to_string(fd) + " && echo open || echo closed"}, output);
  close(fd);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(output, "closed\n");
}

TEST(StartProcess, WaitsForTheChild) {
  char folder[] = "/tmp/process-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string marker = std::string(folder) + "/done";
  platform::ChildProcess child;
  // The child writes the marker only after sleeping, so the marker existing after waitForExit
  // shows that the wait lasted until the child ended.
  ASSERT_EQ(platform::startProcess("sh", {"-c", "sleep 0.2; : > \"$1\"", "sh", marker}, child), std::nullopt);
  EXPECT_NE(child.handle, 0);
  platform::waitForExit(child);
  EXPECT_EQ(child.handle, 0);
  EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "waitForExit returned before the child ended";
  platform::waitForExit(child);  // a second wait returns at once
  unlink(marker.c_str());
  rmdir(folder);

  // A failed start leaves the child with handle 0.
  platform::ChildProcess none;
  EXPECT_EQ(platform::startProcess("no-such-program-ardentix", {}, none),
            "\"no-such-program-ardentix\" not found on PATH");
  EXPECT_EQ(none.handle, 0);
}

TEST(StartDetached, ReportsOnlyStartFailures) {
  // Exit status 7 is not reported, since nothing waits on a detached child's status here.
  EXPECT_EQ(platform::startDetached("sh", {"-c", "exit 7"}), std::nullopt);
  EXPECT_EQ(platform::startDetached("no-such-program-ardentix", {}), "\"no-such-program-ardentix\" not found on PATH");
}

}  // namespace
