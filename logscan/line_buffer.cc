// The line buffer: its bytes from the heap, its line-end index built at each
// fill with the run's index builder, or through the fill's hook, and the
// fill's start.
#include "logscan/line_buffer.h"

#include "platform/platform.h"

void IndexBytePairFrom(const IndexBuilder& builder, LineEndIndex& index, size_t word,
                       const char* bytes, size_t count, char first, char second) {
  word +=
      builder.indexWords(index.words + word, bytes + word * 64, count - word * 64, first, second);
  // The last bytes that fill no whole word, one at a time.
  const size_t at = word * 64;
  if (at < count) {
    uint64_t bits = 0;
    for (size_t i = at; i < count; ++i)
      if (bytes[i] == first || bytes[i] == second) bits |= uint64_t{1} << (i - at);
    index.words[word++] = bits;
  }
  // NearMarkedByte reads up to five words from the one holding `count`.
  for (size_t clear = 0; clear <= NearReach / 64; ++clear) index.words[word + clear] = 0;
  index.count = count;
}

void IndexBytePairWith(const IndexBuilder& builder, LineEndIndex& index, const char* bytes,
                       size_t count, char first, char second) {
  IndexBytePairFrom(builder, index, 0, bytes, count, first, second);
}

void TakeLineBuffer(LineBuffer& buffer) {
  buffer.bytes = static_cast<char*>(GetMemoryBlock(LogBufferSize));
}

bool TryTakeLineBuffer(LineBuffer& buffer) {
  buffer.bytes = static_cast<char*>(TryGetMemoryBlock(LogBufferSize));
  return buffer.bytes != nullptr;
}

void GiveLineBufferBack(LineBuffer& buffer) {
  ReleaseMemoryBlock(buffer.bytes);
  buffer.bytes = nullptr;
}

namespace {

// Indexes the buffer's bytes: their line ends, through the hook when one is
// set.
void IndexFill(LineBuffer& buffer, const LineEndBytes& ends) {
  if (buffer.hook.indexFill != nullptr)
    buffer.hook.indexFill(buffer.hook.owner, buffer, ends);
  else
    IndexBytePairWith(RunIndexBuilder(), buffer.lineEnds, buffer.bytes, buffer.end, ends.first,
                      ends.second);
}

}  // namespace

void SetFillHook(LineBuffer& buffer, const FillHook& hook, const LineEndBytes& ends) {
  buffer.hook = hook;
  if (buffer.pos < buffer.end) IndexFill(buffer, ends);
}

void StartFill(LineBuffer& buffer, size_t count, uint64_t startOffset, const LineEndBytes& ends) {
  buffer.pos = 0;
  buffer.end = count;
  buffer.startOffset = startOffset;
  IndexFill(buffer, ends);
  ++buffer.fills;
}
