#pragma once
// The program's entry: application set-up, the one-time settings migration,
// the command line, the single-instance hand-over and the event loop.

#include <QString>

namespace vl {

class Logger;

// Exit codes: 0 after help, version or a hand-over; 0 or 1 after the
// CPU-limit test; 1 when a running instance would not take the hand-over;
// otherwise the event loop's result.
int runApp(int argc, char** argv);

// The per-user settings files the settings store reads for this
// organisation and application under `configHome`. When one is there but is
// not a readable regular file (a pipe would block the first read forever,
// one that cannot be read would be replaced by defaults on the first save),
// the store is pointed at `runFolder` for this run, the file is left as it
// is, and the reason goes to `logger` (null: the diagnostic log): true then.
// Call before the first settings object exists.
bool divertUnreadableSettings(const QString& configHome, const QString& runFolder,
                              Logger* logger = nullptr);

}  // namespace vl
