// Linked into the Windows build's tests only: every file the C library opens
// is binary unless it says otherwise. GoogleTest reads a death test's
// standard error back through such a file, and in text mode would turn the
// CR LF line ends the tests look for into LF.
#include <fcntl.h>

#include <cstdlib>

namespace {

const bool binaryFiles = [] {
  _fmode = _O_BINARY;
  return true;
}();

}  // namespace
