// Scratch directories under one root per test process, removed at its end.
#include "tests/scratch_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gtest/gtest.h"

namespace {

// The scratch root, made once per test process. It is never freed, so the
// exit handler that removes it can still read its name; a death test's child
// ends through _exit and leaves it.
const std::string& ScratchRoot() {
  static const std::string* root = [] {
    std::string pattern = testing::TempDir() + "brel-scratch-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Let an unprivileged run reach the fixtures.
    chmod(pattern.c_str(), 0755);
    std::atexit([] { std::filesystem::remove_all(*root); });
    return new std::string(pattern);
  }();
  return *root;
}

}  // namespace

std::string MakeScratchDirectory() {
  static int serial = 0;
  std::string path = ScratchRoot() + "/" + std::to_string(++serial);
  std::filesystem::create_directory(path);
  chmod(path.c_str(), 0777);
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  chmod(path.c_str(), 0666);
}
