# Writes the manual page of one program from man/brel.1.in.
#   cmake -DPROGRAM=brellin|brel-2 -DSOURCE=brel.1.in -DPAGE=out.1 -P page.cmake
# A line of the source that begins with "@dos@ " belongs to brellin's page
# only, one that begins with "@os2@ " to brel-2's page only; the tag is
# removed from the lines kept.
if(PROGRAM STREQUAL "brellin")
  set(own dos)
  set(other os2)
  set(NAME "brellin")
  set(TITLE "BRELLIN")
  set(OTHER "brel\\-2")
elseif(PROGRAM STREQUAL "brel-2")
  set(own os2)
  set(other dos)
  set(NAME "brel\\-2")
  set(TITLE "BREL-2")
  set(OTHER "brellin")
else()
  message(FATAL_ERROR "PROGRAM must be brellin or brel-2, not '${PROGRAM}'")
endif()

file(READ "${SOURCE}" text)
string(REGEX REPLACE "\n@${other}@ [^\n]*" "" text "${text}")
string(REPLACE "\n@${own}@ " "\n" text "${text}")
if(text MATCHES "\n@(dos|os2)@")
  message(FATAL_ERROR "${SOURCE}: a tag without its blank")
endif()
string(CONFIGURE "${text}" text @ONLY)
file(WRITE "${PAGE}" "${text}")
