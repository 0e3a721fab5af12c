/*
 * Keeps one temporary folder per process, with the device's two folders and the CSV in it, and
 * lets the fuzz entries write, read back and inspect files there. The first call of Get builds it.
 * A normal exit removes it, while the abort behind a failed check skips destructors and leaves the
 * folder on disk.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/rebuild_journal.h"
#include "fuzz/entries/internal.h"

namespace quorva_fuzz {
namespace {

std::string MakeScratchDir() {
  std::error_code ec;
  std::string base = std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                         ? std::string("/dev/shm")
                         : std::filesystem::temp_directory_path().string();
  std::string templ = base + "/quorva-fuzz-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so templ then holds the real path.
  if (!mkdtemp(templ.data())) {
    std::perror("quorva fuzz: mkdtemp");
    std::abort();
  }
  return templ;
}

}  // namespace

Scratch& Scratch::Get() {
  static Scratch scratch;
  return scratch;
}

// Members are initialised in declaration order, which matters here: the device needs m_dir and the
// database path needs the device.
Scratch::Scratch()
    : m_dir(MakeScratchDir()),
      m_device(m_dir + "/My Documents", m_dir + "/root"),
      m_scope(m_device),
      m_database(m_device.DocumentsDir() + "/input.pdb"),
      m_csv(m_dir + "/input.csv") {
  std::filesystem::create_directories(m_device.DocumentsDir());
  std::filesystem::create_directories(m_device.RootDir());
}

Scratch::~Scratch() {
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

void Scratch::WriteFile(const std::string& path, const uint8_t* data, size_t size) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  FUZZ_CHECK(out.good());
}

std::vector<uint8_t> Scratch::ReadDatabase() const {
  std::ifstream in(m_database, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool Scratch::RebuildLeftovers() const {
  // A folder that cannot be opened gives an empty loop and so false.
  std::error_code ec;
  // Every database's journal and temporary file start so.
  for (const auto& entry : std::filesystem::directory_iterator(m_device.RootDir(), ec)) {
    if (entry.path().filename().string().starts_with("TempQuorvaFile")) return true;
  }
  return false;
}

}  // namespace quorva_fuzz
