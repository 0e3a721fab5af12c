#include "engine/journal_file.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace pdb {

namespace {

// Version 2 gives the database path a byte count, so any byte may occur in it;
// version 3 adds the device and inode of the file the change was made to.
constexpr std::string_view kMagic = "quorva-journal 3";

uint32_t Fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

std::string Trailer(std::string_view body) { return "\nend " + std::to_string(Fnv1a(body)) + "\n"; }

// Next "\n"-ended line of text from *pos; nullopt at the end.
std::optional<std::string_view> Line(std::string_view text, size_t* pos) {
  size_t nl = text.find('\n', *pos);
  if (nl == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(*pos, nl - *pos);
  *pos = nl + 1;
  return line;
}

std::optional<uint64_t> Number(const std::optional<std::string_view>& line, uint64_t max = 0xFFFFFFFFu) {
  if (!line || line->empty() || line->size() > 20 || line->find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string digits(*line);
  errno = 0;
  unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
  if (errno == ERANGE || v > max) return std::nullopt;
  return v;
}

}  // namespace

std::string EncodeJournal(const RebuildJournal& j) {
  // magic, kind, length, offset, byte count, device, inode, path length,
  // path, the bytes, then "end" and a checksum of all before it: a torn
  // journal never passes for a whole one.
  std::string body = std::string(kMagic) + "\n" + (j.inPlace ? "patch" : "copy") + "\n" + std::to_string(j.length) +
                     "\n" + std::to_string(j.offset) + "\n" + std::to_string(j.bytes.size()) + "\n" +
                     std::to_string(j.file.device) + "\n" + std::to_string(j.file.inode) + "\n" +
                     std::to_string(j.database.size()) + "\n" + j.database + "\n";
  body.append(j.bytes.begin(), j.bytes.end());
  return body + Trailer(body);
}

JournalRead DecodeJournal(std::string_view text) {
  JournalRead torn;
  torn.state = JournalState::kTorn;
  if (text.size() > kMaxJournalBytes) return torn;
  size_t pos = 0;
  std::optional<std::string_view> magic = Line(text, &pos), kind = Line(text, &pos);
  std::optional<uint64_t> length = Number(Line(text, &pos)), offset = Number(Line(text, &pos)),
                          count = Number(Line(text, &pos)), device = Number(Line(text, &pos), UINT64_MAX),
                          inode = Number(Line(text, &pos), UINT64_MAX), pathBytes = Number(Line(text, &pos));
  if (magic != kMagic || !kind || (*kind != "copy" && *kind != "patch") || !length || !offset || !count || !device ||
      !inode || !pathBytes || *pathBytes > text.size() - pos || text.compare(pos + *pathBytes, 1, "\n") != 0) {
    return torn;
  }
  JournalRead read;
  read.state = JournalState::kWhole;
  RebuildJournal& j = read.journal;
  j.file = {*device, *inode};
  j.database = text.substr(pos, *pathBytes);
  pos += *pathBytes + 1;
  if (*count > text.size() - pos) return torn;
  const size_t bodyEnd = pos + *count;
  if (text.substr(bodyEnd) != Trailer(text.substr(0, bodyEnd))) return torn;
  j.inPlace = *kind == "patch";
  j.length = static_cast<DWORD>(*length);
  j.offset = static_cast<DWORD>(*offset);
  j.bytes.assign(text.begin() + static_cast<long>(pos), text.begin() + static_cast<long>(bodyEnd));
  return read;
}

}  // namespace pdb
