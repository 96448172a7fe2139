// Scratch directories under one root per test process, removed at its end.
#include "tests/scratch_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "gtest/gtest.h"

namespace {

// The variable through which a test process hands its scratch root to the
// processes it starts as itself: GoogleTest's death tests on Windows start
// the test binary again, whose test then makes the same scratch names in the
// same order.
constexpr const char* ScratchRootVariable = "BREL_SCRATCH_ROOT";

// The scratch root, made once per test process (or taken from the process
// that started it). It is never freed, so the exit handler that removes it
// can still read its name; a death test's child ends through _exit and
// leaves it, and a child that took it from its parent leaves it too.
const std::string& ScratchRoot() {
  static const std::string* root = [] {
    if (const char* given = std::getenv(ScratchRootVariable)) return new std::string(given);
    // A name nobody has taken, made here, as mkdtemp makes one.
    std::random_device seed;
    std::string path;
    do {
      path = testing::TempDir() + "brel-scratch-" + std::to_string(seed());
    } while (!std::filesystem::create_directory(path));
    // Let an unprivileged run reach the fixtures.
    std::filesystem::permissions(path, std::filesystem::perms(0755));
    std::atexit([] { std::filesystem::remove_all(*root); });
    // The environment keeps the text it is given: it lives as long as the
    // process, held here.
    static std::string* const assignment =
        new std::string(std::string(ScratchRootVariable) + "=" + path);
    putenv(assignment->data());
    return new std::string(path);
  }();
  return *root;
}

}  // namespace

std::string MakeScratchDirectory() {
  static int serial = 0;
  std::string path = ScratchRoot() + "/" + std::to_string(++serial);
  std::filesystem::create_directory(path);
  std::filesystem::permissions(path, std::filesystem::perms::all);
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
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::owner_read | perms::owner_write | perms::group_read |
                                         perms::group_write | perms::others_read |
                                         perms::others_write);
}
