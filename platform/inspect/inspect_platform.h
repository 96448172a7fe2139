// brel-inspect's platform personality: the host layer over a host that can
// only read. From the process's start an open
// that asks for anything but reading fails as access denied and every write
// through the layer is refused, so no path of the program can change a file;
// the history phase's update open is not even there to call. Host failures
// get brellin's numbers, every one of which has a message. brel-inspect
// writes its own output through the C library, not through this layer.
#pragma once

#include "platform/platform.h"

// Today's local date as the host tells it: the year, the month (1-12) and the
// day (1-31); false when it cannot.
bool HostLocalDate(int& year, int& month, int& day);

// The error a run's open of the history file `name` would end with, found
// without opening the file, or 0. First the refusal of RefusalBeforeUpdate,
// which sets `refusal` and `readName`: 5. Then the read-and-write open's
// failure for want of write access (permission bits or access list, a file
// system mounted read only), asked of the host with the effective ids an open
// is checked with; `refusal` is then None. Ends the program as that open
// would when the name cannot be looked at.
ErrorNumber HistoryOpenError(const std::string& name, UpdateRefusal& refusal,
                             std::string& readName);
