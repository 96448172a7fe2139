// The run sequence of both programs: banner, usage, the three phases in order
// and the summary counts.
#pragma once

// Runs the whole job for the process's command line; never returns.
[[noreturn]] void RunSequence(int argc, char** argv);
