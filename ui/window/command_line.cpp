/*
 * Turns a raw argument list into a plain struct, so callers never touch the parser. Filtering out
 * launcher arguments and parsing are separate steps: the parse does not filter by itself, so a
 * caller that needs both filters first. Each parse builds its own parser and options, and no state
 * is kept between calls.
 */
#include "ui/window/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace vl {

QStringList dropLaunchArgs(const QStringList& args) {
  QStringList out;
  out.reserve(args.size());
  for (const QString& a : args)
    if (!a.startsWith(QLatin1String("-psn"))) out << a;
  return out;
}

CommandLine parseCommandLine(const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption page(
      QStringList{QStringLiteral("trang")},
      QString::fromUtf8("tong-quan | may | pin | canh-bao | cai-dat "
                        "(b\xC3\xAD danh c\xC5\xA9: ung-dung, nhac-viec, cau-hinh)"),
      QStringLiteral("trang"), QString());
  const QCommandLineOption background(QStringList{QStringLiteral("nen")},
                                      QStringLiteral("background"));
  const QCommandLineOption throttle(
      QStringList{QStringLiteral("throttle-test")},
      QString::fromUtf8("th\xE1\xBB\xAD gi\xE1\xBA\xA3m t\xE1\xBA\xA3i r\xE1\xBB\x93i tr\xE1\xBA\xA3 l\xE1\xBA\xA1i"));
  parser.addOption(page);
  parser.addOption(background);
  parser.addOption(throttle);

  // The parser takes the first element as the program's name, so an empty list is replaced by a
  // one-element one.
  CommandLine cl;
  // parse() rather than process(): errors leave the option as if absent.
  parser.parse(args.isEmpty() ? QStringList{QStringLiteral("velmora")} : args);
  cl.help = parser.isSet(help);
  cl.version = parser.isSet(version);
  cl.throttleTest = parser.isSet(throttle);
  cl.background = parser.isSet(background);
  // A missing value leaves the option absent; an explicit empty one is kept.
  const QStringList pages = parser.values(page);
  cl.pageSet = parser.isSet(page) && !pages.isEmpty();
  // When the option is repeated the last value wins: "may" followed by "pin" gives "pin".
  if (cl.pageSet) cl.page = pages.last();
  cl.helpText = parser.helpText();
  return cl;
}

}  // namespace vl
