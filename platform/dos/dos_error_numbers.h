// The DOS numbers for the host's failures: DOS's own code for a refused call
// (a sharing or lock conflict is access denied, as DOS's open and transfers
// report it), and 150 plus the critical-error code for a hard error of the
// device. Every one of them has a row in the error-message table. brellin
// reports them, and brel-inspect names its failures with them.
#pragma once

#include "platform/personality.h"

// The DOS error number for `failure`.
ErrorNumber DosErrorNumber(HostFailure failure);
