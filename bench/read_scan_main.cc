// bench_read_scan: the speed of reading, as a yardstick for the log scan.
// Counts the LF bytes of a file with memchr over blocks of 65520 bytes (the
// programs' log buffer) and does nothing else.
//
//   bench_read_scan FILE [THREADS]
//
// With one thread (the default when the process may run on one processor)
// it reads the file front to back with read(); with more (the default: one
// per processor it may run on) it cuts the file into that many runs of whole
// blocks and a thread reads each with pread(). Prints the count.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t BlockSize = 65520;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

uint64_t CountLineEnds(const char* data, size_t size) {
  uint64_t count = 0;
  const char* end = data + size;
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
    count += 1;
  return count;
}

// The whole file through read(), one block at a time.
uint64_t ScanSequential(int fd) {
  std::vector<char> block(BlockSize);
  uint64_t count = 0;
  for (;;) {
    ssize_t n = read(fd, block.data(), BlockSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read");
    if (n == 0) return count;
    count += CountLineEnds(block.data(), static_cast<size_t>(n));
  }
}

// Blocks [first, last) of the file through pread().
uint64_t ScanBlocks(int fd, uint64_t first, uint64_t last) {
  std::vector<char> block(BlockSize);
  uint64_t count = 0;
  for (uint64_t k = first; k < last; ++k) {
    ssize_t n = pread(fd, block.data(), BlockSize, static_cast<off_t>(k * BlockSize));
    if (n < 0 && errno == EINTR) {
      --k;
      continue;
    }
    if (n < 0) Fail("pread");
    count += CountLineEnds(block.data(), static_cast<size_t>(n));
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_read_scan FILE [THREADS]\n");
    return 2;
  }
  cpu_set_t cpus;
  unsigned threads = 1;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) threads = CPU_COUNT(&cpus);
  if (argc == 3) threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  if (threads == 0) threads = 1;

  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(argv[1]);
  uint64_t count = 0;
  if (threads == 1) {
    count = ScanSequential(fd);
  } else {
    struct stat facts;
    if (fstat(fd, &facts) != 0) Fail("fstat");
    const uint64_t blocks = (static_cast<uint64_t>(facts.st_size) + BlockSize - 1) / BlockSize;
    std::vector<uint64_t> counts(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back(
          [&, t] { counts[t] = ScanBlocks(fd, blocks * t / threads, blocks * (t + 1) / threads); });
    }
    for (unsigned t = 0; t < threads; ++t) {
      workers[t].join();
      count += counts[t];
    }
  }
  close(fd);
  std::printf("%llu\n", static_cast<unsigned long long>(count));
  return 0;
}
