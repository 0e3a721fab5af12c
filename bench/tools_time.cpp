// tools_time find FILE TEXT | stats FILE FIELD: one Find over all fields (as
// Find then Find Next until the end) or one column's statistics, timed from
// the outside like `quorva dump`.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/column_stats.h"
#include "engine/search.h"
#include "platform/core/device.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "find") != 0 && std::strcmp(argv[1], "stats") != 0)) {
    std::fprintf(stderr, "usage: tools_time find FILE TEXT | stats FILE FIELD\n");
    return 1;
  }
  platform::Device device = platform::Device::FromEnvironment();
  platform::ScopedDevice scope(device);
  CPDBDatabase db;
  if (!db.OpenDatabase(CString::FromUtf8(argv[2]), CFile::modeRead) || !db.HasSchema()) {
    std::fprintf(stderr, "tools_time: cannot open %s\n", argv[2]);
    return 1;
  }
  if (std::strcmp(argv[1], "find") == 0) {
    SearchState options;
    options.Reset();
    options.strText = CString::FromUtf8(argv[3]);
    std::printf("%zu matches\n", FindAllMatches(db, options).size());
  } else {
    const ColumnStatistics s = ComputeColumnStatistics(db, std::atoi(argv[3]));
    std::printf("max %s min %s sum %s average %s\n", s.maximum.ToUtf8().c_str(), s.minimum.ToUtf8().c_str(),
                s.sum.ToUtf8().c_str(), s.average.ToUtf8().c_str());
  }
  return 0;
}
