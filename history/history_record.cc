// The history file's layout: the signature test. The record fields are read
// and written by the inline accessors of the header.
#include "history/history_record.h"

#include "platform/end_path.h"

void CheckHistorySignature(PlatformFile& file) {
  uint8_t word[2];
  ReadExact(file, word, sizeof word);
  if ((word[0] | word[1] << 8) != HistorySignature) FailRun(ErrorBadHistoryFile);
}
