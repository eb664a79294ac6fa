#pragma once
// The program's entry: application set-up, the one-time settings migration,
// the command line, the single-instance hand-over and the event loop.

namespace vl {

// Exit codes: 0 after help, version or a hand-over; 0 or 1 after the
// CPU-limit test; 1 when a running instance would not take the hand-over;
// otherwise the event loop's result.
int runApp(int argc, char** argv);

}  // namespace vl
