// The test kit's scratch files on the real host: fresh directories under the
// test temporary directory, all removed when the test process ends, and whole
// files read and written in one call. Unit tests, whole-program tests and the
// fault-injection runs make their files here.
#pragma once

#include <string>
#include <string_view>

// A fresh, empty directory that every user may read and write in (a program
// run as another user reaches its files); removed, with all in it, when the
// test process ends. Made in a death test's child, it would be neither seen
// by the test nor removed: make it in the test itself.
std::string MakeScratchDirectory();

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// Makes the file at `path` hold exactly `bytes`, readable and writable by
// every user.
void WriteBytes(const std::string& path, std::string_view bytes);
