// tools_time find FILE TEXT | stats FILE FIELD | filter FILE TEXT | counts
// FILE FIELD: one Find over all fields (as Find then Find Next until the
// end), one column's statistics, the records a filter on TEXT over all
// fields keeps, or one column's value counts, timed from the outside like
// `quorva dump`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/column_stats.h"
#include "engine/record_filter.h"
#include "engine/value_counts.h"
#include "engine/search.h"
#include "platform/core/device.h"

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "find" && mode != "stats" && mode != "filter" && mode != "counts") {
    std::fprintf(stderr, "usage: tools_time find|filter FILE TEXT | stats|counts FILE FIELD\n");
    return 1;
  }
  platform::Device device = platform::Device::FromEnvironment();
  platform::ScopedDevice scope(device);
  CPDBDatabase db;
  if (!db.OpenDatabase(CString::FromUtf8(argv[2]), CFile::modeRead) || !db.HasSchema()) {
    std::fprintf(stderr, "tools_time: cannot open %s\n", argv[2]);
    return 1;
  }
  if (mode == "filter") {
    FilterCondition condition;
    condition.options.strText = CString::FromUtf8(argv[3]);
    std::printf("%zu records\n", FilterRecords(db, {condition}).size());
  } else if (mode == "counts") {
    const int field = std::atoi(argv[3]);
    if (field < 0 || field >= db.m_nFieldCount) {
      std::fprintf(stderr, "tools_time: no field %d\n", field);
      return 1;
    }
    std::printf("%zu values\n", TallyValues(db, static_cast<WORD>(field)).size());
  } else if (mode == "find") {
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
