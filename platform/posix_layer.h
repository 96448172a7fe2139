// Internal to the POSIX layer (platform/posix_layer.cc): what it gives beside
// the services every host layer gives (platform/personality.h), for its tests.
#pragma once

#include "platform/end_path.h"
#include "platform/personality.h"

// The error number the personality reports for the host error `error` (an
// errno value). `path` is the name an open asked for, or null for any other
// operation; it tells a missing file (its directory exists) from a missing
// path. The classes, one per row of the host's error table:
//   FileNotFound      ENOENT, the name's directory exists
//   PathNotFound      ENOENT with a missing directory, ENOTDIR, ELOOP
//   NameTooLong       ENAMETOOLONG
//   TooManyOpenFiles  EMFILE, ENFILE
//   AccessDenied      EACCES, EPERM, EISDIR, ETXTBSY, EBUSY, a directory
//   BadHandle         EBADF
//   ReadOnlyMedium    EROFS
//   NoDevice          ENXIO, ENODEV, ENOMEDIUM
//   WriteIncomplete   ENOSPC, EDQUOT, EFBIG, or a write that took no bytes
//   BrokenPipe        EPIPE on a write
//   Other             EIO and anything else
// (SharingViolation and LockViolation: never on this host.)
ErrorNumber HostErrorNumber(int error, const char* path);
