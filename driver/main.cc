// Entry point of both programs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/run_sequence.h"
#include "logscan/index_builders.h"

int main(int argc, char** argv) {
  // A developer's choice of the line buffer's index builder for the whole
  // run; one this processor lacks is refused before the banner.
  if (const char* name = std::getenv(IndexBuilderVariable)) {
    const std::string refusal = ChooseIndexBuilder(name);
    if (!refusal.empty()) {
      std::fprintf(stderr, "%s: %s\n", IndexBuilderVariable, refusal.c_str());
      return 1;
    }
  }
  RunSequence(argc, argv);
}
