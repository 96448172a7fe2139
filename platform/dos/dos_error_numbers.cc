// The DOS numbers for the host's failures.
#include "platform/dos/dos_error_numbers.h"

// Several failures share a number, so the result cannot be turned back into a HostFailure: 3 may
// be PathNotFound or NameTooLong.
ErrorNumber DosErrorNumber(HostFailure failure) {
  switch (failure) {
    case HostFailure::FileNotFound:
      return ErrorFileNotFound;
    case HostFailure::PathNotFound:
    case HostFailure::NameTooLong:
      return ErrorPathNotFound;
    case HostFailure::TooManyOpenFiles:
      return 4;
    case HostFailure::AccessDenied:
    case HostFailure::SharingViolation:
    case HostFailure::LockViolation:
      return 5;
    case HostFailure::BadHandle:
      return 6;
    case HostFailure::ReadOnlyMedium:
      return 150;
    case HostFailure::NoDevice:
      return 152;
    case HostFailure::WriteIncomplete:
    case HostFailure::BrokenPipe:
      return ErrorDiskWrite;
    case HostFailure::Other:
      break;
  }
  // Other breaks out to here, as does a value with no case, so every input gets a number.
  return 162;
}
