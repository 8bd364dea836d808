// The program's start: which mode its arguments choose and how it fails.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tallyroot_version.hpp"

namespace {

struct Outcome {
  int status;
  std::string output;  // standard output and standard error
};

// Runs one command line through the shell and blocks until it has ended, so it suits only starts
// that stop by themselves. The display variables are removed first. Since the text follows env's
// own options, a leading "DISPLAY=:9999 " is an assignment that env makes after the removal.
// Nothing is quoted: the shell splits the arguments at spaces.
Outcome run(const std::string& env_and_args) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + env_and_args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  // pclose gives a wait status, not an exit code. It has to be unpacked, and -1 stands for an end
  // other than a normal exit.
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The path comes from the build as a macro. It is used in shell commands and also given to execv,
// which does not search PATH.
const std::string program = TALLYROOT_BINARY;

TEST(ProgramStart, FailsClearlyWithoutADisplayOrWithBadArguments) {
  // No arguments means window mode. Without a display that is a failed start, status 1, while
  // refused arguments give status 2 below.
  Outcome window = run(program);
  EXPECT_EQ(window.status, 1);
  // rfind with position 0 can match only at the very start, so this also checks that nothing was
  // printed before the message.
  EXPECT_EQ(window.output.rfind("tallyroot: cannot start: no display", 0), 0u) << window.output;
  EXPECT_NE(window.output.find("tallyroot --serve"), std::string::npos);

  Outcome broken_display = run("DISPLAY=:9999 " + program);
  EXPECT_EQ(broken_display.status, 1);
  EXPECT_EQ(broken_display.output.rfind("tallyroot: cannot start: cannot open the display :9999", 0), 0u)
      << broken_display.output;

  // Each row starts with a space because it is appended directly to the program's path. Port,
  // folder and file are also checked in serve mode, before any server starts: such a server would
  // keep run() waiting.
  const std::pair<const char*, const char*> refused[] = {
      {" --serve --port x", "--port wants a number from 0 to 65535, not \"x\""},
      {" --serve --port 70000", "--port wants a number from 0 to 65535, not \"70000\""},
      {" --serve --port", "usage: tallyroot"},
      {" --serve --verbose", "usage: tallyroot"},
      {" --bogus", "usage: tallyroot"},
      {" /nonexistent-tallyroot", "tallyroot: not a folder: /nonexistent-tallyroot"},
      {" /etc/hostname", "tallyroot: not a folder: /etc/hostname"},
      {" --serve --port 0 /nonexistent-tallyroot", "tallyroot: not a folder: /nonexistent-tallyroot"},
      {" --serve /tmp /tmp", "usage: tallyroot"},
      {" --open /nonexistent-tallyroot.json", "tallyroot: not a file: /nonexistent-tallyroot.json"},
      {" --open /tmp", "tallyroot: not a file: /tmp"},
      {" --serve --port 0 --open /tmp", "tallyroot: not a file: /tmp"},
  };
  for (auto [args, text] : refused) {
    Outcome r = run(program + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.output.find(text), std::string::npos) << args << r.output;
  }

  Outcome version = run(program + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("Tallyroot ") + tallyroot::kVersionNumber + "\n");  // project()'s, as CMake wrote it
}

TEST(ProgramStart, ServeReportsAPortInUse) {
  // This socket occupies a port for the program to collide with. sin_port stays 0, so the system
  // picks a free one, and getsockname reads back which.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(s, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  Outcome r = run(program + " --serve --port " + std::to_string(ntohs(addr.sin_port)));
  // Closed only after run() has returned. With the port free, the program would start serving and
  // run() would not come back.
  close(s);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output.rfind("tallyroot: cannot start: cannot listen on 127.0.0.1:", 0), 0u) << r.output;
}

// `tallyroot --serve --port PORT` as a child, its output read up to the address line.
struct ServeChild {
  // -1 means there is no child left to reap. The destructor relies on this, as kill(-1, ...) would
  // signal every process the user may signal.
  pid_t pid = -1;
  // Stays 0 when the output held no address, which is why the tests assert a port above 0 before
  // they connect.
  int port = 0;
  std::string token;
  // The first line without its newline, or all the output if the child ended before finishing a
  // line.
  std::string printed;

  // With `errors`, standard error goes to that file instead, to be read later.
  explicit ServeChild(int wanted_port, const std::vector<std::string>& extra = {}, const char* errors = nullptr) {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    // In the child, failures leave through _exit, so the test program's exit handlers and copied
    // stdio buffers do not run a second time.
    if (pid == 0) {
      dup2(out[1], 1);
      if (errors) {
        // O_CLOEXEC closes this descriptor at execv. The copy that dup2 makes on 2 does not
        // inherit the flag and stays open for the program.
        const int fd = open(errors, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) _exit(126);
        dup2(fd, 2);
      } else {
        dup2(out[1], 2);
      }
      close(out[0]);
      std::string p = std::to_string(wanted_port);
      // The array only borrows its strings, so p and extra have to live until execv. The closing
      // null pointer marks the end for execv.
      std::vector<const char*> argv = {program.c_str(), "--serve", "--port", p.c_str()};
      for (const std::string& e : extra) argv.push_back(e.c_str());
      argv.push_back(nullptr);
      execv(program.c_str(), const_cast<char* const*>(argv.data()));
      // Reached only when execv failed, as it does not return otherwise.
      _exit(127);
    }
    // The parent has to drop its write end. Otherwise a child that exits without printing a
    // newline would leave the read below waiting forever.
    close(out[1]);
    // Reading single bytes stops exactly at the first newline. A running server keeps its end
    // open, so waiting for the end of the output would hang.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') printed += c;
    close(out[0]);
    auto at = printed.find("127.0.0.1:");
    if (at != std::string::npos) port = std::atoi(printed.c_str() + at + 10);
    auto token_at = printed.find("token=");
    // 6 is the length of "token=". The rest of the line is taken, so the token has to come last on
    // it.
    if (token_at != std::string::npos) token = printed.substr(token_at + 6);
  }
  // The exit status, or -signal when a signal ended it; -1000 when it has
  // not ended after `limit`.
  int wait_for(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      // pid is kept here, so the destructor still kills and reaps the child.
      if (std::chrono::steady_clock::now() > end) return -1000;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After reaping, the system may give this number to another process. Clearing it keeps the
    // destructor from killing that one.
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  // The exit status, or -signal when a signal ended it.
  int wait() {
    // Waits without a limit; wait_for is the choice where a server might hang.
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  // Cleans up after a test that returned early on a failed ASSERT. SIGKILL cannot be ignored, and
  // waitpid then leaves no zombie.
  ~ServeChild() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(ProgramStart, ServeStopsCleanlyOnTermIntAndHup) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ServeChild serve(0);
    // The constructor returned after the address line, so the signal meets a server that has
    // already started.
    ASSERT_GT(serve.port, 0) << serve.printed;
    kill(serve.pid, sig);
    // 0 shows that the program handled the signal. Death by the default action would give, for
    // SIGTERM, -15.
    EXPECT_EQ(serve.wait(), 0) << strsignal(sig);
  }
}

TEST(ProgramStart, ASecondServeOnTheSamePortFails) {
  ServeChild first(0);
  ASSERT_GT(first.port, 0) << first.printed;
  // Standard error shares the pipe here, so the refusal ends up in printed.
  ServeChild second(first.port);
  EXPECT_EQ(second.wait(), 1) << second.printed;
  EXPECT_EQ(second.printed.rfind("tallyroot: cannot start: cannot listen on 127.0.0.1:", 0), 0u)
      << second.printed;
  kill(first.pid, SIGTERM);
  EXPECT_EQ(first.wait(), 0);
}

// `--open FILE`: the page asks for the file once, then opens it read-only.
TEST(ProgramStart, ServeHandsTheOpenedFileToThePageOnce) {
  // mkstemp overwrites the six X's in place, so this has to be a writable array.
  char path[] = "/tmp/tallyroot-open-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string saved = "[1,2,{},\n[{\"name\":\"/saved\"},{\"name\":\"a\",\"asize\":10,\"dsize\":4096}]]\n";
  ASSERT_EQ(write(fd, saved.data(), saved.size()), static_cast<ssize_t>(saved.size()));
  close(fd);
  ServeChild serve(0, {"--open", path});
  ASSERT_GT(serve.port, 0) << serve.printed;
  httplib::Client client("127.0.0.1", serve.port);
  const httplib::Headers headers = {{"Host", "127.0.0.1:" + std::to_string(serve.port)},
                                    {"X-Tallyroot-Token", serve.token}};
  // No answer gives a null JSON value, which fails the comparison instead of dereferencing an
  // empty result.
  auto invoke = [&](const std::string& body) {
    auto res = client.Post("/bridge/invoke", headers, body, "application/json");
    return res ? nlohmann::json::parse(res->body) : nlohmann::json();
  };
  // The first request hands over the path and the second gets null, so the answer is used up by
  // asking.
  EXPECT_EQ(invoke(R"({"command":"get_start_file"})"), (nlohmann::json{{"ok", true}, {"value", path}}));
  EXPECT_EQ(invoke(R"({"command":"get_start_file"})"), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke(R"({"command":"get_start_folder"})"), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  // The path is pasted into the JSON unescaped. That works because this template and mkstemp's
  // letters and digits need no escaping.
  const auto opened = invoke(std::string(R"({"command":"open_scan","args":{"path":")") + path + "\"}}");
  EXPECT_EQ(opened["value"]["readOnly"], true) << opened;
  // The size is the child's dsize, 4096, and not its asize, 10.
  EXPECT_EQ(opened["value"]["size"], 4096) << opened;
  kill(serve.pid, SIGTERM);
  EXPECT_EQ(serve.wait(), 0);
  unlink(path);
}

// A saved scan named on the command line that cannot be read: the page gets
// the bridge's text, the person at the terminal the same failure in English.
TEST(ProgramStart, ServeTellsTheTerminalInEnglishWhyTheNamedFileDidNotOpen) {
  char folder[] = "/tmp/tallyroot-badopen-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string saved = std::string(folder) + "/bad.json", errors = std::string(folder) + "/stderr";
  {
    FILE* f = std::fopen(saved.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[1,2,{},\n[{\"name\" \"/r\"}]]", f);
    std::fclose(f);
  }
  // Standard error goes to the file, so the address line has to arrive through standard output.
  ServeChild serve(0, {"--open", saved}, errors.c_str());
  ASSERT_GT(serve.port, 0) << serve.printed;
  httplib::Client client("127.0.0.1", serve.port);
  const httplib::Headers headers = {{"Host", "127.0.0.1:" + std::to_string(serve.port)},
                                    {"X-Tallyroot-Token", serve.token}};
  auto invoke = [&](const nlohmann::json& body) {
    auto res = client.Post("/bridge/invoke", headers, body.dump(), "application/json");
    return res ? nlohmann::json::parse(res->body) : nlohmann::json();
  };
  EXPECT_EQ(invoke({{"command", "open_scan"}, {"args", {{"path", saved}}}}),
            (nlohmann::json{{"ok", false}, {"error", "import:expected_colon:2:10"}}));
  kill(serve.pid, SIGTERM);
  // The program has to end before its error file is read, or the text could be incomplete.
  EXPECT_EQ(serve.wait_for(std::chrono::seconds(20)), 0);
  std::string printed;
  if (FILE* f = std::fopen(errors.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) printed.append(buffer, n);
    std::fclose(f);
  }
  // Equality also rules out a second message or any other text on standard error.
  EXPECT_EQ(printed, "tallyroot: cannot open " + saved + ": line 2, column 10: expected ':'\n");
  unlink(saved.c_str());
  unlink(errors.c_str());
  rmdir(folder);
}

// A FIFO given to open_scan is refused at once; the other commands and a
// stop signal find the server free.
TEST(ProgramStart, ServeRefusesAFifoToOpenAndStillStopsOnTerm) {
  char folder[] = "/tmp/tallyroot-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/pipe.json";
  // Nothing opens this pipe for writing, so an ordinary blocking open for reading would wait
  // without end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ServeChild serve(0);
  ASSERT_GT(serve.port, 0) << serve.printed;
  httplib::Client client("127.0.0.1", serve.port);
  client.set_read_timeout(20, 0);
  const httplib::Headers headers = {{"Host", "127.0.0.1:" + std::to_string(serve.port)},
                                    {"X-Tallyroot-Token", serve.token}};
  auto invoke = [&](const nlohmann::json& body) {
    auto res = client.Post("/bridge/invoke", headers, body.dump(), "application/json");
    return res ? nlohmann::json::parse(res->body) : nlohmann::json();
  };
  EXPECT_EQ(invoke({{"command", "open_scan"}, {"args", {{"path", fifo}}}}),
            (nlohmann::json{{"ok", false}, {"error", "import:not_a_file:0:0"}}));
  // Shows that the refused pipe did not leave the server stuck.
  EXPECT_EQ(invoke({{"command", "get_start_file"}})["ok"], true);
  kill(serve.pid, SIGTERM);
  // A limited wait turns a server that hangs on the pipe into a failed test instead of a hanging
  // one.
  EXPECT_EQ(serve.wait_for(std::chrono::seconds(20)), 0);
  // rmdir removes only an empty folder, so the pipe goes first.
  unlink(fifo.c_str());
  rmdir(folder);
}

}  // namespace
