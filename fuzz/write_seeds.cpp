// Writes the seed inputs of the fuzzers: write_seeds READ_DIR MODIFY_DIR IMPORT_DIR.
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/entries/fuzz_entries.h"

namespace {

// Files are named by position, seed-0, seed-1 and so on. A file left by an earlier run is
// overwritten, but one numbered beyond the present seeds stays. The folder must exist, since
// ofstream makes none.
bool WriteAll(const std::string& dir, const std::vector<std::vector<uint8_t>>& seeds) {
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(dir + "/seed-" + std::to_string(i), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_seeds READ_DIR MODIFY_DIR IMPORT_DIR\n");
    return 1;
  }
  // && stops at the first set that fails, leaving later folders untouched.
  return WriteAll(argv[1], quorva_fuzz::ReadSeeds()) && WriteAll(argv[2], quorva_fuzz::ModifySeeds()) &&
                 WriteAll(argv[3], quorva_fuzz::ImportSeeds())
             ? 0
             : 1;
}
