#pragma once
// The program's command line: the standard help and version options, then
// `trang` (a page code), `nen` (start hidden) and `throttle-test`.

#include <QString>
#include <QStringList>

namespace vl {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool throttleTest = false;
  bool background = false;  // `nen`
  bool pageSet = false;
  QString page;             // the value of `trang`
  QString helpText;         // the parser's help, for printing
};

// Drops every argument that starts with "-psn" (the platform's launch adds
// one); other arguments stay, in order.
QStringList dropLaunchArgs(const QStringList& args);

// Parses without failing: unknown options and a missing value are ignored.
// args[0] is the program.
CommandLine parseCommandLine(const QStringList& args);

}  // namespace vl
