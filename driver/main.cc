// Entry point of both programs.
#include "driver/run_sequence.h"

int main(int argc, char** argv) {
  RunSequence(argc, argv);
}
