// Runs the fuzzers' seeds and every saved input (fuzz/corpus/TARGET, the
// inputs that once found a fault) through the same entry functions as the
// fuzzers. A broken invariant aborts with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"

namespace {

struct Input {
  std::string target;  // "read", "modify" or "import"
  std::string name;
  std::vector<uint8_t> bytes;
};

// Gathers the built-in seeds first, then the saved files of each target. The tests are made from
// this list, so a newly saved input joins at the next run without a rebuild.
std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  auto seeds = [&](const std::string& target, const std::vector<std::vector<uint8_t>>& all) {
    for (size_t i = 0; i < all.size(); ++i) inputs.push_back({target, "seed" + std::to_string(i), all[i]});
  };
  seeds("read", quorva_fuzz::ReadSeeds());
  seeds("modify", quorva_fuzz::ModifySeeds());
  seeds("import", quorva_fuzz::ImportSeeds());
  for (const std::string target : {"read", "modify", "import"}) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With ec given, a target that has no folder yet yields an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUORVA_FUZZ_CORPUS) + "/" + target, ec)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the order of the tests stable.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      inputs.push_back(
          {target, file.filename().string(), std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
  }
  return inputs;
}

// GoogleTest finds this by its name and parameter type and prints the short label instead of the
// input's bytes.
void PrintTo(const Input& input, std::ostream* os) { *os << input.target << "/" << input.name; }

class FuzzReplay : public testing::TestWithParam<Input> {};

// There is nothing to compare: returning is the pass, and an abort ends the whole test program,
// including the inputs still to come.
TEST_P(FuzzReplay, HoldsEveryInvariant) {
  const Input& input = GetParam();
  if (input.target == "read") {
    quorva_fuzz::ReadDatabase(input.bytes.data(), input.bytes.size());
  } else if (input.target == "modify") {
    quorva_fuzz::ModifyDatabase(input.bytes.data(), input.bytes.size());
  } else {
    quorva_fuzz::ImportCsv(input.bytes.data(), input.bytes.size());
  }
}

// GoogleTest accepts only letters, digits and underscores here, so a file a-1.bin for read becomes
// read_a_1_bin. Names must also be unique, so two files of one target must not differ in
// punctuation alone.
std::string TestName(const testing::TestParamInfo<Input>& info) {
  std::string name = info.param.target + "_" + info.param.name;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzReplay, testing::ValuesIn(Inputs()), TestName);

}  // namespace
