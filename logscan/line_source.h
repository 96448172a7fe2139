// The line-reader interface of the log scan, stated as a concept. Two readers
// offer it, each as functions over its own struct, so that one program may
// link both: the block line reader (logscan/block_line_reader.h, brellin's)
// and the text line reader (logscan/text_line_reader.h, brel-2's). Calling
// order: PrepareLog, OpenLog, then AtLogEnd before every ReadLogLine, then
// ReleaseLogBuffer.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "logscan/line_buffer.h"
#include "platform/short_string.h"

// For a reader `reader`:
// - PrepareLog(reader, name) takes the line buffer (203 when it cannot be
//   had) and binds the log's name. Nothing is opened.
// - OpenLog(reader) opens the log for reading and puts the reader at its
//   first byte.
// - AtLogEnd(reader) is true when no line is left.
// - ReadLogLine(reader, text) delivers the next line's text without its line
//   end, cut to 255 bytes, and returns the log offset of its first byte.
//   Bytes skipped past the 255th and line-end bytes still count in later
//   offsets. The offset is 64 bits wide so that the log phase can refuse
//   lines past 4 GiB. Called only right after AtLogEnd returned false.
// - reader.lines is its line buffer (logscan/line_buffer.h). Right after
//   AtLogEnd returned false, its next byte is the next line's first.
// - ReleaseLogBuffer(reader) gives the line buffer back; the log stays open.
template <typename Reader>
concept LineSource = requires(Reader& reader, const std::string& logFileName, ShortString& text) {
  PrepareLog(reader, logFileName);
  OpenLog(reader);
  { AtLogEnd(reader) } -> std::same_as<bool>;
  { ReadLogLine(reader, text) } -> std::same_as<uint64_t>;
  { reader.lines } -> std::same_as<LineBuffer&>;
  ReleaseLogBuffer(reader);
};
