// Writing a new, empty database: the header of a table without records, then
// its schema block.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/pdb_types.h"
#include "engine/rebuild_journal.h"
#include "platform/core/cstring.h"
#include "platform/core/file.h"

// One column of a table being designed.
struct NewColumnMetaData {
  char16_t szColumnName[260] = {};
  char16_t szDataType[260] = {};  // "TEXT", "NUMBER", "TRUE/FALSE", "DATE", "TIME" or "DATE/TIME"
};

struct DesignColumn {
  CString name;
  CString designType;  // as above
};

// The type code, size and scale stored for a design type name (exact case);
// nullopt for any other name.
std::optional<PDBFieldDef> DesignTypeDef(const CString& designType);

struct SchemaBlockResult {
  std::vector<BYTE> block;
  CString error;  // set when the block cannot be built; block is then empty
};

// The first character of name that a file cannot store (above U+00FF).
std::optional<char16_t> FirstBeyondLatin1(const CString& name);

// The schema block of the named columns in order; columns with an empty name
// are left out. Refuses a name over 255 characters or with a character above
// U+00FF, an unknown design type and
// a block of 65,536 bytes or more. An empty block (no named column) is not an
// error: the caller reports that.
SchemaBlockResult BuildSchemaBlock(const std::vector<DesignColumn>& columns);

class CNewPDBGenerator {
 public:
  CNewPDBGenerator() = default;
  virtual ~CNewPDBGenerator();
  CNewPDBGenerator(const CNewPDBGenerator&) = delete;
  CNewPDBGenerator& operator=(const CNewPDBGenerator&) = delete;

  // The database name goes into the header (cut to 31 characters there). The
  // file is path, or "\My Documents\" + name + ".pdb" when path is empty.
  void SetDatabase(const CString& name, const CString& path = CString()) {
    m_strName = name;
    m_strPath = path;
  }

  // Begins the new file beside the database's place and writes the header.
  // TRUE when it was begun; FALSE (GetError says why) leaves nothing behind.
  // The database appears, replacing any file of its name, only when Close
  // succeeds, so the old file survives every failure before that. Holds the
  // RebuildLock until Close, so that no change to the old file comes between.
  BOOL CreateDatabase();
  // Writes the block right after the header. Returns n.
  int WriteSchema(const BYTE* block, int n);
  // Flushes the new file to storage and renames it over the database's place,
  // once an interrupted change to the old file is finished or void. Raises
  // CFileException when it cannot (also when another opener holds the file it
  // would replace, or the new file's name no longer leads to the file
  // written); the new file is then removed and the old one whole.
  BOOL Close();
  // Why CreateDatabase returned FALSE: the host path and the system's reason.
  const std::string& GetError() const { return m_strError; }

  std::vector<NewColumnMetaData> m_columns;

 private:
  void WriteHeader();
  void Discard();

  CFile m_file;
  platform::FileId m_newId;  // what m_file is
  std::unique_ptr<pdb::RebuildLock> m_lock;
  BOOL m_bOpen = FALSE;
  CString m_strName;
  CString m_strPath;
  CString m_strTarget;   // the database's path
  CString m_strNewFile;  // the file being written beside it
  std::string m_strError;
};

// Seconds since 1 January 1904 now, as the header's dates count.
DWORD PdbTimeNow();
