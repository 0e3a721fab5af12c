/*
 * Hands each fuzzer input unchanged to ImportCsv as raw bytes.
 */
#include "fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorva_fuzz::ImportCsv(data, size);
  return 0;
}
