#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/web_processes.hpp"

namespace tallyroot::host {

namespace {

// Reads "pid (comm) state ppid ..." from /proc/PID/stat. The kernel cuts comm
// to 15 bytes, so "WebKitNetworkProcess" shows as "WebKitNetworkPr".
bool is_running_network_child(const char* pid, pid_t self) {
  std::string path = std::string("/proc/") + pid + "/stat";
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return false;
  char line[512];
  size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  const char* open = std::strchr(line, '(');
  const char* close = std::strrchr(line, ')');
  if (!open || !close || close < open) return false;
  std::string comm(open + 1, close);
  char state = 0;
  int ppid = 0;
  if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2) return false;
  // A zombie has ended; only its exit status waits to be collected.
  return ppid == self && state != 'Z' && state != 'X' && comm.rfind("WebKitNetwork", 0) == 0;
}

}  // namespace

bool network_process_running() {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  const pid_t self = getpid();
  bool found = false;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    if (is_running_network_child(e->d_name, self)) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace tallyroot::host
