// The program's start: which mode its arguments choose and how it fails.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int status;
  std::string output;  // standard output and standard error
};

// Blocks until the command has ended and collects both output streams in one string. The display
// variables are removed before the text is applied, so a test can put its own "DISPLAY=:9999 " in
// front of the program.
Outcome run(const std::string& env_and_args) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + env_and_args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  int status = pclose(pipe);
  // The wait status from pclose is unpacked into the exit code; -1 marks an end that was not a
  // normal exit.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

const std::string program = TALLYROOT_BINARY;

TEST(ProgramStart, FailsClearlyWithoutADisplayOrWithBadArguments) {
  // Without arguments the program wants a window, and a missing display ends it with status 1.
  Outcome window = run(program);
  EXPECT_EQ(window.status, 1);
  // Position 0 makes rfind a test for the start of the output: the Dutch prefix comes first, then
  // the English cause.
  EXPECT_EQ(window.output.rfind("fout bij het starten van Tallyroot: no display", 0), 0u) << window.output;
  EXPECT_NE(window.output.find("tallyroot --serve"), std::string::npos);

  Outcome broken_display = run("DISPLAY=:9999 " + program);
  EXPECT_EQ(broken_display.status, 1);
  EXPECT_EQ(broken_display.output.rfind("fout bij het starten van Tallyroot: cannot open the display :9999", 0), 0u)
      << broken_display.output;

  // The rows begin with a space because they are appended to the path. 70000 is a number but
  // exceeds 65535, so it gets the same message as x.
  const std::pair<const char*, const char*> refused[] = {
      {" --serve --port x", "--port wants a number from 0 to 65535, not \"x\""},
      {" --serve --port 70000", "--port wants a number from 0 to 65535, not \"70000\""},
      {" --serve --port", "usage: tallyroot"},
      {" --serve --verbose", "usage: tallyroot"},
      {" --bogus", "usage: tallyroot"},
  };
  for (auto [args, text] : refused) {
    Outcome r = run(program + args);
    // Refused arguments give 2, which keeps them apart from a failed start with 1.
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.output.find(text), std::string::npos) << args << r.output;
  }

  Outcome version = run(program + " --version");
  EXPECT_EQ(version.status, 0);
  // The version is written out here, so this line has to change along with the program's number.
  EXPECT_EQ(version.output, "Tallyroot 1.0.1\n");
}

TEST(ProgramStart, ServeReportsAPortInUse) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, and getsockname below tells which one it was.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(s, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  // The listening socket stays open during this run; otherwise the program could take the port and
  // keep serving.
  Outcome r = run(program + " --serve --port " + std::to_string(ntohs(addr.sin_port)));
  close(s);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output.rfind("fout bij het starten van Tallyroot: cannot listen on 127.0.0.1:", 0), 0u) << r.output;
}

}  // namespace
