// Reads a data folder with the program's own loaders and says whether every
// file is whole: each loads without a bad line (a torn last line, which the
// next write repairs, aside), no alert id is opened twice, "may.ini" is a
// complete file, and the companion status is whole JSON. With --no-tmp a
// temporary file left in either folder is a fault too.
//   vl_bb_datacheck <data folder> <status folder> [--no-tmp]

#include <dirent.h>
#include <sys/stat.h>

#include <QString>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/alert_store.h"
#include "core/battery_history.h"
#include "core/fsx.h"
#include "core/json.h"
#include "core/kv_file.h"
#include "core/record_lines.h"
#include "engine/noise.h"
#include "platform/maintenance.h"

namespace {

int faults = 0;

void bad(const std::string& file, const std::string& why) {
  std::printf("bad: %s: %s\n", file.c_str(), why.c_str());
  ++faults;
}

// Only a regular file is read: what stands in a file's place (a pipe, a
// folder, a link to a device) is the sweep's to look at, and must not stop
// this check.
bool read(const std::string& folder, const char* name, std::string& out) {
  const std::string path = vl::fsx::join(folder, name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!vl::fsx::readAll(path, out)) {
    bad(name, "cannot be read");
    return false;
  }
  return true;
}

// An empty file is whole too, except "may.ini", which the program always
// writes in full.
void checkKv(const std::string& folder, const char* file, const char* name, bool written) {
  std::string text;
  if (!read(folder, file, text)) return;
  if (text.empty() && !written) return;
  vl::KvFile kv(name, 1);
  const vl::Status s = kv.parse(text);
  if (!s.ok()) return bad(file, "does not load");
  if (kv.badLines() != 0) bad(file, std::to_string(kv.badLines()) + " bad lines");
  const std::string header = std::string("# vl-") + name + " 1\n";
  if (text.compare(0, header.size(), header) != 0) bad(file, "no header");
  if (text.empty() || text.back() != '\n') bad(file, "cut short");
}

// Every line but a torn last one must be a record.
template <typename Valid>
void checkLines(const std::string& folder, const char* file, Valid valid) {
  std::string text;
  if (!read(folder, file, text)) return;
  std::string_view rest(text);
  vl::dropTornTail(rest);
  vl::RecordLines lines(rest);
  std::string_view line;
  int n = 0;
  while (lines.next(line)) {
    if (!valid(std::string(line))) ++n;
  }
  if (n) bad(file, std::to_string(n) + " bad lines");
}

void checkAlerts(const std::string& folder) {
  std::string text;
  if (!read(folder, "canh-bao.csv", text)) return;
  vl::AlertStore store;
  store.parse(text);
  if (store.badLines) bad("canh-bao.csv", std::to_string(store.badLines) + " bad lines");
  std::string_view rest(text);
  vl::dropTornTail(rest);
  vl::RecordLines lines(rest);
  std::string_view line;
  std::set<std::string> opened;
  while (lines.next(line)) {
    const std::size_t a = line.find(',');
    if (a == std::string_view::npos || line.substr(a + 1, 3) != "mo,") continue;
    const std::size_t b = line.find(',', a + 4);
    const std::string id(line.substr(a + 4, b == std::string_view::npos ? line.npos : b - a - 4));
    if (!opened.insert(id).second) bad("canh-bao.csv", "alert id " + id + " opened twice");
  }
}

void checkHistory(const std::string& folder) {
  std::string text;
  if (!read(folder, "pin.csv", text)) return;
  const vl::HistoryData h = vl::History::parseData(text);
  if (h.badLines) bad("pin.csv", std::to_string(h.badLines) + " bad lines");
}

void checkStatus(const std::string& folder) {
  std::string text;
  if (!read(folder, "velmora.json", text)) return;
  vl::JsonValue v;
  if (!vl::parseJson(text, v) || v.type != vl::JsonValue::kObject) bad("velmora.json", "not whole JSON");
}

void listTmp(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) bad(name, "left behind");
  }
  ::closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <data folder> <status folder> [--no-tmp]\n", argv[0]);
    return 2;
  }
  const std::string data = argv[1];
  const std::string status = argv[2];
  const bool noTmp = argc > 3 && std::string(argv[3]) == "--no-tmp";

  checkKv(data, "may.ini", "may", true);
  std::string may;
  if (read(data, "may.ini", may) && (may.find("\nrun.start=") == std::string::npos ||
                                     may.find("\nrun.clean=") == std::string::npos))
    bad("may.ini", "no run record");
  checkKv(data, "cau-hinh.ini", "cau-hinh", false);
  checkKv(data, "noise.ini", "noise", false);
  checkKv(data, "alerts.ini", "alerts", false);
  checkAlerts(data);
  checkHistory(data);
  checkLines(data, "noise.csv", [](const std::string& l) {
    vl::NoiseResult r;
    return vl::NoiseStore::parseLine(l, r);
  });
  checkLines(data, "maintenance.log", [](const std::string& l) {
    vl::MaintEntry e;
    return vl::decodeEntry(QString::fromUtf8(l.data(), static_cast<int>(l.size())), e);
  });
  checkStatus(status);
  if (noTmp) {
    listTmp(data);
    listTmp(status);
  }
  if (faults == 0) std::printf("ok: every file whole\n");
  return faults == 0 ? 0 : 1;
}
