// A request line from the single-instance channel, as the running instance
// reads it: parsed, then its page code mapped to a page. Beyond not
// crashing: only a line starting with "mo" opens, a line the program sends
// reads back as sent, and any page code lands on a page or on none.

#include <QByteArray>
#include <QString>

#include "fuzz_check.h"
#include "ui/window/main_window.h"
#include "ui/window/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray line(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const vl::instance::Request r = vl::instance::parseRequest(line);

  QByteArray head = line;
  if (head.indexOf('\0') >= 0) head.truncate(head.indexOf('\0'));
  VL_FUZZ_CHECK(r.open == QString::fromUtf8(head).trimmed().startsWith(QLatin1String("mo")));
  if (!r.open) VL_FUZZ_CHECK(r.page.isEmpty());
  const int index = vl::stackIndexForCode(r.page);
  VL_FUZZ_CHECK(index >= -1 && index < 8);

  // A page code the other start could send (no line break, no NUL, no blank
  // at its ends) comes back whole.
  const QString page = QString::fromUtf8(head);
  if (!page.contains(QLatin1Char('\n')) && page == page.trimmed()) {
    const vl::instance::Request sent = vl::instance::parseRequest(vl::instance::requestLine(false, page));
    VL_FUZZ_CHECK(sent.open);
    if (!page.isEmpty()) VL_FUZZ_CHECK(sent.page == page);
    VL_FUZZ_CHECK(!vl::instance::parseRequest(vl::instance::requestLine(true, page)).open);
  }
  return 0;
}
