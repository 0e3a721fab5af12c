// Started by the launcher tests: writes its arguments and the targets of its
// open descriptors, one per line, to $LAUNCH_PROBE_OUT, then exits with
// $LAUNCH_PROBE_STATUS (default 0).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("LAUNCH_PROBE_OUT");
  if (!out) return 99;
  FILE* f = std::fopen(out, "w");
  if (!f) return 98;
  std::fprintf(f, "argc %d\n", argc);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "arg %s\n", argv[i]);
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      char target[4096];
      ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
      if (n < 0) continue;
      target[n] = 0;
      std::fprintf(f, "fd %s %s\n", e->d_name, target);
    }
    closedir(d);
  }
  std::fclose(f);
  const char* status = std::getenv("LAUNCH_PROBE_STATUS");
  return status ? std::atoi(status) : 0;
}
