// SQLite's interface, for code built both into the program and into the
// loadable extension: the extension reaches SQLite through the routines the
// loading connection hands it, the program links SQLite itself.
#pragma once

#ifdef QUORVA_SQLITE_LOADABLE
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif
