/*
 * Keeps a last-error code for each thread, ends the program when a service is asked for before one
 * is installed, and translates host errno values into the device's error codes.
 */
#include "platform/core/system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/core/service.h"

namespace {
thread_local DWORD t_lastError = 0;
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace platform {

void MissingService(const char* name) {
  std::fprintf(stderr,
               "quorva: no %s is installed. The program's start installs the real one; a test installs its own "
               "(see platform/core/service.h).\n",
               name);
  std::abort();
}

// Several errno values share one code, so the result cannot be turned back: EACCES, EPERM, EISDIR
// and EROFS all give ERROR_ACCESS_DENIED. Unlisted values become ERROR_GEN_FAILURE. The thread's
// last error is not touched.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG:
    case EINVAL: return ERROR_INVALID_NAME;
    case EBUSY:
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOMEM: return ERROR_OUTOFMEMORY;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace platform
