// Test support: a file of the platform layer opened as the language and log
// phases open theirs, or as the history phase does, for the tests of each
// host layer and personality.
#pragma once

#include <string>

#include "platform/platform.h"

// `name` bound and opened with OpenShared.
inline PlatformFile SharedFile(const std::string& name) {
  PlatformFile file;
  BindFile(file, name);
  OpenShared(file);
  return file;
}

// `name` bound and opened as the history phase opens it, in either
// personality, after a shared open left DefaultOpenMode at 0x40 (deny none)
// and PrepareUpdateMode added write access.
inline PlatformFile UpdateFile(const std::string& name) {
  PlatformFile file;
  BindFile(file, name);
  DefaultOpenMode = 0x42;
  OpenForUpdate(file);
  return file;
}
