// What the host hands the process at its start: the standard descriptors
// and the signals, set up before anything else runs; and the words for an
// errno that a message shows.
#pragma once

#include <string>

namespace platform {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so the
// first file the program opens cannot become its standard error (and take
// its messages). REQUIRES: nothing else has opened a file yet.
void OpenClosedStandardDescriptors();

// Ignores SIGXFSZ: a write past the file-size limit then fails with EFBIG,
// which the writer reports and cleans up after, instead of killing the process.
void IgnoreFileSizeSignal();

// The system's words for err; for EFBIG also the limit that was met.
std::string ErrorText(int err);

}  // namespace platform
