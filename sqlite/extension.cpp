// The `pdb` module as a loadable SQLite extension: `.load libquorva` in the
// sqlite3 shell, or load_extension() from any program that links SQLite.
// SQLite derives the entry point's name from the file name libquorva.so.
#include <clocale>
#include <memory>

#include "platform/core/device.h"
#include "sqlite/pdb_module.h"
#include "sqlite/sqlite_api.h"

SQLITE_EXTENSION_INIT1

extern "C" __attribute__((visibility("default"))) int sqlite3_quorva_init(sqlite3* sql, char**,
                                                                          const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  // The host program is the extension's start: it gets the real device
  // (the state folder holds a change's temporary file and journal) once.
  if (!platform::ServiceSlot<platform::Device>::Installed()) {
    static platform::Device device = platform::Device::FromEnvironment();
    static platform::ScopedDevice scope(device);
  }
  return qsql::RegisterPdbModule(sql);
}
