// brel-inspect's own looks at files and its own writes, past the layer's
// read-only host-call table: the length and kind of a named file, a few bytes
// of a regular file, which file a standard stream is, the picture file it
// writes, and its lines on standard error. Every host call of inspect/ goes
// through here or through the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the host tells of a named file, without opening it.
struct FileLook {
  bool found = false;    // the name could be looked at
  bool regular = false;  // it names a regular file
  uint64_t size = 0;     // its length, for a regular file
};
FileLook LookAtFile(const std::string& name);

// Up to `count` bytes of the regular file `name` from `offset` on (fewer
// where it ends before), and its length; false where it is no regular file
// or cannot be opened. A FIFO is never opened: its bytes are the run's, and
// an open could wait. Read past the platform layer, which would note the
// file as one the run reads and then refuse it as the history.
bool ReadRegularFileBytes(const std::string& name, uint64_t offset, size_t count,
                          std::vector<char>& bytes, uint64_t& size);

enum class StandardStream { Output, Error };

// The name among `names` of the file `stream` writes into, when that is a
// regular file; null when none names it.
const std::string* NameOfStreamFile(StandardStream stream, const std::vector<std::string>& names);

// Points standard error at standard output, or with `ontoOutput` false at the
// null device, so that nothing more reaches the file it wrote into. False
// when it cannot.
bool MoveStandardError(bool ontoOutput);

// A file brel-inspect writes into, open for writing.
struct OutputFile {
  intptr_t handle = -1;  // a descriptor, or a Win32 handle
  bool regular = false;
  uint64_t device = 0;  // which file it is: the file system's number
  uint64_t index = 0;   // and the file's number on it
};

// Opens `name` for writing, made when it does not exist, its bytes kept for
// now; false with the host's words for why in `error`.
bool OpenOutputFile(const std::string& name, OutputFile& file, std::string& error);

// True when the name `name` leads to the open `file`.
bool NamesOutputFile(const OutputFile& file, const std::string& name);

// Empties `file` when it is a regular file, writes all of `bytes` into it and
// closes it; false with the host's words for why in `error`.
bool FillOutputFile(OutputFile& file, std::string_view bytes, std::string& error);

// The program's arguments, its name first, in UTF-8: argv as the host gave
// it on POSIX; on Windows from the program's wide command line, by the
// usual rules, since the C runtime's argv holds the ANSI code page, which
// may not hold a name that Windows allows.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes the pieces one after the other on standard error, in one write
// where the host takes them so. What cannot be written is left out: there is
// nowhere else to tell of it.
void WriteToStandardError(std::span<const std::string_view> pieces);
