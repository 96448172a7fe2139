// bench_floor: the floor of the log scan, the cost of looking at every byte
// of a file once. Reads the file in blocks of 65520 bytes (the programs' log
// buffer) and counts its CR and LF bytes with vector compares, with no call
// per line and nothing else done.
//
//   bench_floor FILE [THREADS]
//
// With one thread (the default when the process may run on one processor)
// it reads the file front to back with read(). With more (the default: one
// per processor it may run on) it cuts the file as the programs' split pass
// does, into at most 16 regions of whole blocks, each of at least 16 blocks,
// and a thread reads each with pread(); a file too short for two regions is
// read by one thread. Prints "CR LF", the two counts.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t BlockSize = 65520;

// The split pass's cut: at most this many regions, each of at least this
// many blocks.
constexpr uint64_t MostRegions = 16;
constexpr uint64_t LeastRegionBlocks = 16;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

struct LineEndCounts {
  uint64_t cr = 0;
  uint64_t lf = 0;
};

// The CR and LF bytes of `size` bytes, a vector at a time with one compare
// per value, and the tail byte by byte. Each lane counts one byte value in
// 8 bits, added to the totals before it can pass 255. `Lanes` is 16 bytes
// (SSE2, NEON) in the portable kernel and 32 (AVX2) in the x86-64 one.
template <typename Lanes>
inline void CountLineEndsIn(const char* data, size_t size, LineEndCounts& counts) {
  constexpr size_t Width = sizeof(Lanes);
  size_t at = 0;
  while (size - at >= Width) {
    Lanes cr = {};
    Lanes lf = {};
    const size_t groups = std::min<size_t>((size - at) / Width, 255);
    for (size_t g = 0; g < groups; ++g, at += Width) {
      Lanes bytes;
      std::memcpy(&bytes, data + at, Width);
      cr -= reinterpret_cast<Lanes>(bytes == '\r');
      lf -= reinterpret_cast<Lanes>(bytes == '\n');
    }
    for (size_t k = 0; k < Width; ++k) {
      counts.cr += cr[k];
      counts.lf += lf[k];
    }
  }
  for (; at < size; ++at) {
    counts.cr += data[at] == '\r';
    counts.lf += data[at] == '\n';
  }
}

using Lanes16 = uint8_t __attribute__((vector_size(16)));

void CountLineEndsPortable(const char* data, size_t size, LineEndCounts& counts) {
  CountLineEndsIn<Lanes16>(data, size, counts);
}

#if defined(__x86_64__)
using Lanes32 = uint8_t __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void CountLineEndsAvx2(const char* data, size_t size,
                                                       LineEndCounts& counts) {
  CountLineEndsIn<Lanes32>(data, size, counts);
}
#endif

// The kernel of this processor: AVX2 where it has it (as the programs'
// builders under valgrind, which has no AVX-512), the portable one otherwise.
using CountKernel = void (*)(const char*, size_t, LineEndCounts&);

CountKernel ChooseKernel() {
#if defined(__x86_64__)
  // Runs among the constructors, which may come before the one that reads
  // the processor's features.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return CountLineEndsAvx2;
#endif
  return CountLineEndsPortable;
}

const CountKernel CountLineEnds = ChooseKernel();

// The whole file through read(), one block at a time.
LineEndCounts CountSequential(int fd) {
  std::vector<char> block(BlockSize);
  LineEndCounts counts;
  for (;;) {
    ssize_t n = read(fd, block.data(), BlockSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read");
    if (n == 0) return counts;
    CountLineEnds(block.data(), static_cast<size_t>(n), counts);
  }
}

// Blocks [first, last) of the file through pread().
LineEndCounts CountBlocks(int fd, uint64_t first, uint64_t last) {
  std::vector<char> block(BlockSize);
  LineEndCounts counts;
  for (uint64_t k = first; k < last; ++k) {
    ssize_t n = pread(fd, block.data(), BlockSize, static_cast<off_t>(k * BlockSize));
    if (n < 0 && errno == EINTR) {
      --k;
      continue;
    }
    if (n < 0) Fail("pread");
    CountLineEnds(block.data(), static_cast<size_t>(n), counts);
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_floor FILE [THREADS]\n");
    return 2;
  }
  cpu_set_t cpus;
  uint64_t threads = 1;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) threads = CPU_COUNT(&cpus);
  if (argc == 3) threads = std::strtoull(argv[2], nullptr, 10);

  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(argv[1]);
  struct stat facts;
  if (fstat(fd, &facts) != 0) Fail("fstat");
  const uint64_t blocks = (static_cast<uint64_t>(facts.st_size) + BlockSize - 1) / BlockSize;
  threads = std::min({threads, MostRegions, blocks / LeastRegionBlocks});

  LineEndCounts counts;
  if (threads < 2) {
    counts = CountSequential(fd);
  } else {
    std::vector<LineEndCounts> regions(threads);
    std::vector<std::thread> workers;
    for (uint64_t t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        regions[t] = CountBlocks(fd, blocks * t / threads, blocks * (t + 1) / threads);
      });
    }
    for (uint64_t t = 0; t < threads; ++t) {
      workers[t].join();
      counts.cr += regions[t].cr;
      counts.lf += regions[t].lf;
    }
  }
  close(fd);
  std::printf("%llu %llu\n", static_cast<unsigned long long>(counts.cr),
              static_cast<unsigned long long>(counts.lf));
  return 0;
}
