// The alert history "canh-bao.csv". Beyond not crashing: ids are unique and
// in range, the next id is above all of them, evidence is clean, and the
// event lines the writer makes for the loaded alerts read back as the same
// alerts.

#include <string>
#include <string_view>

#include "core/alert_store.h"
#include "fuzz_check.h"

namespace {

vl::AlertEvent event(std::uint8_t type, std::int64_t t, const vl::Alert& a) {
  vl::AlertEvent e;
  e.type = type;
  e.t = t;
  e.id = a.id;
  e.kind = a.kind;
  e.severity = a.severity;
  e.evidence = a.evidence;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vl::AlertStore store;
  store.parse(bytes);

  VL_FUZZ_CHECK(store.badLines >= 0);
  VL_FUZZ_CHECK(store.newer == (store.version > vl::kAlertFileVersion));
  for (std::size_t i = 0; i < store.alerts.size(); ++i) {
    const vl::Alert& a = store.alerts[i];
    VL_FUZZ_CHECK(a.id >= 1 && a.id <= vl::kAlertIdMax);
    VL_FUZZ_CHECK(store.nextId > a.id);
    VL_FUZZ_CHECK(vl::sanitizeEvidence(a.evidence) == a.evidence);
    for (std::size_t j = 0; j < i; ++j) VL_FUZZ_CHECK(store.alerts[j].id != a.id);
  }

  std::string text = vl::alertFileHeader();
  for (const vl::Alert& a : store.alerts) {
    text += vl::alertEventLine(event(vl::AlertEvent::kOpen, a.openedAt, a)) + "\n";
    if (!a.isOpen()) text += vl::alertEventLine(event(vl::AlertEvent::kClose, a.closedAt, a)) + "\n";
    if (a.seen) text += vl::alertEventLine(event(vl::AlertEvent::kSeen, a.updatedAt, a)) + "\n";
  }
  vl::AlertStore again;
  again.parse(text);
  VL_FUZZ_CHECK(again.badLines == 0 && !again.damagedTail);
  VL_FUZZ_CHECK(again.alerts.size() == store.alerts.size());
  for (std::size_t i = 0; i < store.alerts.size(); ++i) {
    const vl::Alert& a = store.alerts[i];
    const vl::Alert& b = again.alerts[i];
    VL_FUZZ_CHECK(a.id == b.id && a.kind == b.kind && a.severity == b.severity);
    VL_FUZZ_CHECK(a.openedAt == b.openedAt && a.closedAt == b.closedAt && a.seen == b.seen);
    VL_FUZZ_CHECK(a.evidence == b.evidence);
  }
  return 0;
}
