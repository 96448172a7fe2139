// The line-reader interface of the log scan. Two implementations exist, one
// linked into each program: the block line reader (brellin) and the text line
// reader (brel-2). Calling order: PrepareLog, OpenLog, then AtLogEnd before
// every ReadLogLine, then ReleaseLogBuffer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/short_string.h"

// The size of the reader's line buffer.
constexpr size_t LogBufferSize = 65520;

// Takes the line buffer (203 when it cannot be had) and binds the log's name.
// Nothing is opened.
void PrepareLog(const std::string& logFileName);

// Opens the log for reading and puts the reader at its first byte.
void OpenLog();

// True when no line is left.
bool AtLogEnd();

// Delivers the next line's text without its line end, cut to 255 bytes, and
// returns the log offset of its first byte. Bytes skipped past the 255th and
// line-end bytes still count in later offsets. The offset is 64 bits wide so
// that the log phase can refuse lines past 4 GiB. Called only right after
// AtLogEnd returned false.
uint64_t ReadLogLine(ShortString& text);

// The log offset of the first `byte` that the buffer holds from the next
// line's first byte on, or the offset just past the buffer's bytes when it
// holds none there: no log byte from the next line's start up to the result is
// `byte`. One search of the buffer serves every line up to that byte, so the
// log phase looks for a fragment only in the lines that can hold its first
// byte. Called only right after AtLogEnd returned false.
uint64_t NextLogOffsetOf(char byte);

// Gives the line buffer back; the log stays open.
void ReleaseLogBuffer();
