/*
 * Pins how start-up arguments become window options. dropLaunchArgs filters a raw argument list,
 * and parseCommandLine turns a list into a CommandLine holding flags, a page name and the help
 * text. Input it cannot use is ignored, and the other options on the line still take effect.
 */
#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "ui/window/command_line.h"

namespace vl {
namespace {

TEST(CommandLine, LaunchArgumentsStartingWithPsnAreDropped) {
  const QStringList in{"velmora", "-psn_0_123", "x-psn_1", "--trang", "-psn", "pin"};
  // The match is on the start of the argument, so "x-psn_1" stays although it contains the text.
  // The bare "-psn" goes too, and what remains keeps its order.
  EXPECT_EQ(dropLaunchArgs(in), (QStringList{"velmora", "x-psn_1", "--trang", "pin"}));
  // Case-sensitive: "-PSN" is not the platform's argument.
  EXPECT_EQ(dropLaunchArgs({"velmora", "-PSN_1"}), (QStringList{"velmora", "-PSN_1"}));
}

struct Case {
  const char* name;
  QStringList args;
  // pageSet tells an empty page from none at all: page is "" both for "--trang" with an empty
  // value and for a line without the option, but only the first sets the flag.
  bool help, version, throttle, background, pageSet;
  const char* page;
};

TEST(CommandLine, ParsesWithoutFailing) {
  test::ensureApp();
  const Case cases[] = {
      {"nothing", {"velmora"}, false, false, false, false, false, ""},
      {"page", {"velmora", "--trang", "canh-bao"}, false, false, false, false, true, "canh-bao"},
      {"page with equals", {"velmora", "--trang=pin"}, false, false, false, false, true, "pin"},
      {"empty page", {"velmora", "--trang", ""}, false, false, false, false, true, ""},
      {"background", {"velmora", "--nen"}, false, false, false, true, false, ""},
      {"help and version", {"velmora", "--help", "--version"}, true, true, false, false, false, ""},
      {"throttle test with nen", {"velmora", "--throttle-test", "--nen"}, false, false, true, true, false, ""},
      {"unknown option ignored", {"velmora", "--bogus", "--nen"}, false, false, false, true, false, ""},
      {"missing value ignored", {"velmora", "--nen", "--trang"}, false, false, false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.help, c.help);
    EXPECT_EQ(cl.version, c.version);
    EXPECT_EQ(cl.throttleTest, c.throttle);
    EXPECT_EQ(cl.background, c.background);
    EXPECT_EQ(cl.pageSet, c.pageSet);
    EXPECT_EQ(cl.page, QString::fromUtf8(c.page));
  }
}

TEST(CommandLine, HelpNamesTheOptionsWithTheirTexts) {
  test::ensureApp();
  const QString help = parseCommandLine({"velmora"}).helpText;
  EXPECT_TRUE(help.contains("--trang <trang>"));
  // The parser wraps long descriptions; look at the words, not the breaks.
  const QString flat = help.simplified();
  // The escapes are UTF-8 bytes, hence fromUtf8. A hex escape runs on while hex digits follow, so
  // the space and the colon after them are what end them here.
  EXPECT_TRUE(flat.contains(QString::fromUtf8(
      "tong-quan | may | pin | canh-bao | cai-dat (b\xC3\xAD danh c\xC5\xA9: ung-dung, nhac-viec, cau-hinh)")))
      << flat.toStdString();
  EXPECT_TRUE(help.contains("--nen"));
  EXPECT_TRUE(help.contains("background"));
  EXPECT_TRUE(help.contains("--throttle-test"));
}

}  // namespace
}  // namespace vl
