// The error-message table, in full.
#include "platform/error_messages.h"

namespace {

// One row of the table. The view points at a string literal, which lives as long as the program,
// so a message handed out by FindErrorMessage never dangles.
struct ErrorMessageRow {
  ErrorNumber number;
  std::string_view message;
};

// The messages written after "Error N: ".
constexpr ErrorMessageRow ErrorMessageTable[] = {
    {1, "Invalid function number"},
    {2, "File not found - "},
    {3, "Path not found (unable to open file "},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Bad language file"},
    {9, "No records found"},
    {10, "Bad history file"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Bad drive request struct length"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
};

}  // namespace

// Searches the rows from the top and stops at the first match, so the lookup does not depend on
// their ascending order, and of two rows with one number the later would never be found. For 162
// it gives "Hardware failure".
bool FindErrorMessage(ErrorNumber number, std::string_view& message) {
  for (const ErrorMessageRow& row : ErrorMessageTable) {
    if (row.number == number) {
      message = row.message;
      return true;
    }
  }
  // Reached for numbers in the gaps, such as 7 or 11, and for zero and negative ones. `message`
  // then still holds what the caller put there, so the result must be tested before it is used.
  return false;
}
