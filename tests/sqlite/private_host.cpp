// A program that loads SQLite privately (RTLD_LOCAL), as Python's sqlite3
// module does, then an extension into it, and runs SQL:
//   private_host LIBSQLITE3 EXTENSION SQL
// Each row printed as its values joined by '|'; exit 1 with the message on failure.
#include <dlfcn.h>

#include <cstdio>

namespace {

struct sqlite3;
using Callback = int (*)(void*, int, char**, char**);

int Print(void*, int n, char** values, char**) {
  for (int i = 0; i < n; ++i) std::printf("%s%s", i ? "|" : "", values[i] ? values[i] : "NULL");
  std::printf("\n");
  return 0;
}

template <typename F>
F Find(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::printf("%s\n", dlerror());
    return 1;
  }
  auto open = Find<int (*)(const char*, sqlite3**)>(lib, "sqlite3_open");
  auto enable = Find<int (*)(sqlite3*, int)>(lib, "sqlite3_enable_load_extension");
  auto load = Find<int (*)(sqlite3*, const char*, const char*, char**)>(lib, "sqlite3_load_extension");
  auto exec = Find<int (*)(sqlite3*, const char*, Callback, void*, char**)>(lib, "sqlite3_exec");
  sqlite3* db = nullptr;
  char* error = nullptr;
  if (open(":memory:", &db) != 0 || enable(db, 1) != 0 || load(db, argv[2], nullptr, &error) != 0 ||
      exec(db, argv[3], Print, nullptr, &error) != 0) {
    std::printf("%s\n", error ? error : "failed");
    return 1;
  }
  return 0;
}
