// Writes one chain of nested folders for the deep-tree measurements:
//   make_chain DIR LEVELS [NAME_LENGTH]
// DIR/d/d/.../d, LEVELS folders deep (each name NAME_LENGTH bytes, default 1),
// with one 5-byte file at the bottom. Every level is made relative to the one
// above it, so the depth is limited only by the file system.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: make_chain DIR LEVELS [NAME_LENGTH]\n", stderr);
    return 2;
  }
  const long levels = std::strtol(argv[2], nullptr, 10);
  const long length = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1;
  if (levels < 0 || length < 1 || length > 255) {
    std::fputs("make_chain: LEVELS must be 0 or more, NAME_LENGTH 1 to 255\n", stderr);
    return 2;
  }
  const std::string name(static_cast<std::size_t>(length), 'd');
  ::mkdir(argv[1], 0755);
  int fd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  for (long i = 0; i < levels; ++i) {
    if (::mkdirat(fd, name.c_str(), 0755) != 0) {
      std::perror("mkdirat");
      return 1;
    }
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) {
      std::perror("openat");
      return 1;
    }
    fd = next;
  }
  const int f = ::openat(fd, "bottom.mp4", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (f < 0 || ::write(f, "12345", 5) != 5) {
    std::perror("bottom.mp4");
    return 1;
  }
  ::close(f);
  ::close(fd);
  return 0;
}
