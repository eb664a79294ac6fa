#pragma once
// The alert history "canh-bao.csv": an append-only log of alert events from
// which the alerts are rebuilt at start-up. The running program only loads
// it here; its later lines are made by alertEventLine and appended by the
// background writer (with fsx::appendRecord, so a torn tail is dropped, not
// completed into a record).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/alert.h"

namespace vl {

class Clock;
class Logger;

// The format version this program writes.
constexpr std::int32_t kAlertFileVersion = 1;
// A file above this size is not read; load() sets it aside.
constexpr std::size_t kAlertFileMaxBytes = 16u * 1024u * 1024u;
// Ids a line may carry; a larger one reads back as a bad line.
constexpr std::uint32_t kAlertIdMax = 2000000000u;

// One event as a file line, without its line feed; empty for an unknown type.
std::string alertEventLine(const AlertEvent& event);
// "# vl-canh-bao 1\n# t,sk,id,loai,cap,bang_chung\n" (46 bytes).
std::string alertFileHeader();

struct AlertStore {
  std::string path;
  std::vector<Alert> alerts;  // file order
  std::uint32_t nextId = 1;
  std::int32_t version = 0;  // 0: no file
  bool newer = false;        // version above kAlertFileVersion
  bool damagedTail = false;  // the content did not end with a line feed
  std::int32_t badLines = 0;
  // Two counters owned by the caller: [0] consecutive failed writes,
  // [1] all failed writes. Null: not counted.
  std::int32_t* failures = nullptr;
  Logger* logger = nullptr;
  // Stamps log records when set; without one they carry time 0.
  const Clock* clock = nullptr;
  // The file exists but could not be read (permission, I/O error, not a
  // regular file): it is never written, so nothing in it is lost.
  bool readFailed = false;
  // Of those, a file whose content was the problem (too large, or all torn
  // tail) and that could not be moved aside: it could be read.
  bool keptDamaged = false;

  // Whether lines may be added to the file (not newer, not unreadable).
  bool writable() const { return !newer && !readFailed; }

  // Rebuilds the alerts and the flags from the file. A file over
  // kAlertFileMaxBytes is moved to "<path>.bad" and the store starts empty,
  // as for a missing file.
  void load();
  // The same from bytes already read; the state is as after a load of a
  // file holding exactly these bytes.
  void parse(std::string_view bytes);

  Alert* find(std::uint32_t id);

  // The store's own writes; the running program calls none of them.
  std::uint32_t open(std::int64_t t, AlertKind kind, Severity severity, std::string_view evidence);
  bool raise(std::int64_t t, std::uint32_t id, Severity severity, std::string_view evidence);
  bool close(std::int64_t t, std::uint32_t id);
  bool markAllSeen(std::int64_t t);
  bool appendEvent(const std::string& line);
  bool compact(std::int64_t now, std::int32_t keepDays);

 private:
  void countWrite(bool ok);
};

}  // namespace vl
