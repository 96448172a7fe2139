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
#include "logscan/log_regions.h"
#include "platform/platform.h"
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
// - ReleaseLogBuffer(reader) gives the line buffer back; the log stays open.
// For the log scan (logscan/scan_loop.h), also:
// - reader.lines is its line buffer (logscan/line_buffer.h),
//   reader.logFile its log and Reader::endBytes its line ends as the buffer
//   marks them. Right after AtLogEnd returned false, the buffer's next byte
//   is the next line's first, and the scan may move it on to a later line
//   start that the marks show.
// - TakeLogLine(reader, line) is ReadLogLine without the copy: `line` shows
//   the text where it lies, in the buffer or in a string of the reader's.
//   False when the reads of a region of the split pass stopped (a failure
//   or a break) while the line was taken; the line is then not examined.
// - StartRegionScan(reader, reads, start, limit) makes the reader read its
//   blocks through `reads` from the region's first byte `start` on, and puts
//   it at the first line that starts there or later: bytes before a line
//   start belong to the line that runs into the region and are skipped, but
//   not from `limit` on, where the next region begins.
template <typename Reader>
concept LineSource = requires(Reader& reader, const std::string& logFileName, ShortString& text,
                              LogLine& line, LogRegionReads& reads, uint64_t start,
                              uint64_t limit) {
  PrepareLog(reader, logFileName);
  OpenLog(reader);
  { AtLogEnd(reader) } -> std::same_as<bool>;
  { ReadLogLine(reader, text) } -> std::same_as<uint64_t>;
  ReleaseLogBuffer(reader);
  { reader.lines } -> std::same_as<LineBuffer&>;
  { reader.logFile } -> std::same_as<PlatformFile&>;
  { Reader::endBytes } -> std::convertible_to<LineEndBytes>;
  { TakeLogLine(reader, line) } -> std::same_as<bool>;
  StartRegionScan(reader, reads, start, limit);
};
