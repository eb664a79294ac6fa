#include "platform/maintenance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/data_file.h"
#include "core/fsx.h"
#include "core/numfmt.h"

namespace vl {

namespace {

const char* kindWord(MaintKind kind) {
  switch (kind) {
    case MaintKind::Check: return "check";
    case MaintKind::Memory: return "memory";
    default: return "optimize";
  }
}

const char* resultWord(MaintResult result) {
  switch (result) {
    case MaintResult::Ok: return "ok";
    case MaintResult::Issues: return "issues";
    case MaintResult::Done: return "done";
    case MaintResult::Cancelled: return "cancelled";
    default: return "failed";
  }
}

// The whole field as a decimal int64; no blanks, no '+' (parseInt64 would
// take one, the log never writes one).
bool wholeInt64(const QString& field, qint64& out) {
  const QByteArray bytes = field.toLatin1();
  if (bytes.startsWith('+')) return false;
  std::int64_t v = 0;
  if (!parseInt64(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), v)) return false;
  out = v;
  return true;
}

// Tool output as text, cut at the first NUL byte.
QString outputText(QProcess* p) {
  QByteArray bytes = p->readAll();
  const int nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  return QString::fromUtf8(bytes);
}

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace

Maintenance::Options Maintenance::defaults() {
  Options o;
  o.check = {QStringLiteral("/usr/sbin/diskutil"), {QStringLiteral("verifyVolume"), QStringLiteral("/")}};
  return o;
}

Maintenance::Maintenance(QObject* parent) : Maintenance(defaults(), parent) {}

Maintenance::Maintenance(Options options, QObject* parent)
    : QObject(parent), check_(std::move(options.check)), logPath_(std::move(options.logPath)) {
  if (logPath_.isEmpty()) logPath_ = QString::fromStdString(dataDir()) + QStringLiteral("/maintenance.log");
  load();
}

Maintenance::~Maintenance() {
  // A task cut short by the owner going away is not recorded: detach every
  // process first so no end handler runs during the wait.
  const auto children = findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly);
  for (QProcess* p : children) disconnect(p, nullptr, this, nullptr);
  if (proc && proc->state() != QProcess::NotRunning) {
    proc->kill();
    proc->waitForFinished(500);
  }
}

void Maintenance::load() {
  entries.clear();
  const DataFile file = loadDataFile(logPath_.toStdString(), kMaxLogBytes, nullptr);
  logUnreadable = file.state == DataFile::Unreadable;
  if (file.state != DataFile::Read) return;
  // Bad lines are skipped and stay in the file: records are only added.
  const QByteArray bytes = QByteArray::fromRawData(file.bytes.data(), static_cast<int>(file.bytes.size()));
  for (const QByteArray& line : bytes.split('\n')) {
    MaintEntry e;
    if (decodeEntry(QString::fromUtf8(line), e)) entries.prepend(e);
  }
  while (entries.size() > kMaxEntries) entries.removeLast();
}

bool Maintenance::supported(MaintKind kind) { return kind == MaintKind::Check; }

void Maintenance::start(MaintKind kind) {
  if (kind != MaintKind::Check || running) return;
  current = MaintKind::Check;
  running = true;
  emit progress(-1);
  emit changed();

  auto* p = new QProcess(this);
  proc = p;
  p->setProcessChannelMode(QProcess::MergedChannels);
  // Each handler carries its own process: a cancelled run that ends late
  // must not end the run started after it.
  connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          [this, p](int exitCode, QProcess::ExitStatus status) {
            onProcessFinished(p, exitCode, status == QProcess::CrashExit);
          });
  connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) onProcessFailedToStart(p);
  });
  p->start(check_.program, check_.arguments);
}

void Maintenance::onProcessFinished(QProcess* p, int exitCode, bool crashed) {
  const QString output = outputText(p);
  p->deleteLater();
  if (p != proc) return;  // cancelled earlier; its end records nothing
  proc = nullptr;
  if (!running) return;
  MaintResult result;
  if (crashed)
    result = MaintResult::Failed;
  else
    result = parseDiskutilVerify(exitCode, output);
  endTask(result);
}

void Maintenance::onProcessFailedToStart(QProcess* p) {
  p->deleteLater();
  if (p != proc) return;
  proc = nullptr;
  if (!running) return;
  endTask(MaintResult::Failed);
}

void Maintenance::endTask(MaintResult result) {
  running = false;
  append({now(), current, result, 0});
  emit changed();
}

void Maintenance::cancel() {
  if (!running) return;
  running = false;
  if (proc) {
    QProcess* p = proc;
    proc = nullptr;  // no longer the running task; its end is only cleaned up
    p->kill();
  }
  append({now(), current, MaintResult::Cancelled, 0});
  emit changed();
}

void Maintenance::append(const MaintEntry& entry) {
  entries.prepend(entry);
  while (entries.size() > kMaxEntries) entries.removeLast();

  // A log that is there but could not be read is kept as it is this run.
  if (logUnreadable) return;
  QDir().mkpath(QFileInfo(logPath_).absolutePath());
  // A line torn by an earlier crash is closed first, so the new record
  // starts on its own line instead of being glued to the fragment.
  (void)fsx::appendLine(logPath_.toStdString(), encodeEntry(entry).toStdString(), false);
}

bool Maintenance::lastOf(MaintKind kind, MaintEntry& out) const {
  for (const MaintEntry& e : entries) {
    if (e.kind == kind && e.result != MaintResult::Cancelled) {
      out = e;
      return true;
    }
  }
  return false;
}

void Maintenance::recordMemory(long long megabytes) {
  append({now(), MaintKind::Memory, MaintResult::Done, megabytes > 0 ? megabytes : 0});
  emit changed();
}

void Maintenance::finish(MaintResult result) { endTask(result); }

QString encodeEntry(const MaintEntry& entry) {
  // Only numbers and fixed words go into a line, so no field can hold a
  // separator or a line break.
  QString line = QStringLiteral("%1|%2|%3")
                     .arg(QString::fromStdString(fmtInt(entry.at)), QLatin1String(kindWord(entry.kind)),
                          QLatin1String(resultWord(entry.result)));
  if (entry.kind == MaintKind::Memory) {
    // A negative amount would make the line unreadable and lose the record.
    line += QLatin1Char('|') + QString::fromStdString(fmtInt(entry.value > 0 ? entry.value : 0));
  }
  return line;
}

bool decodeEntry(const QString& line, MaintEntry& out) {
  const QStringList f = line.trimmed().split(QLatin1Char('|'), Qt::KeepEmptyParts);
  if (f.size() != 3 && f.size() != 4) return false;
  MaintEntry e;
  if (!wholeInt64(f[0], e.at) || e.at <= 0) return false;

  if (f[1] == QLatin1String("check"))
    e.kind = MaintKind::Check;
  else if (f[1] == QLatin1String("optimize"))
    e.kind = MaintKind::Optimize;
  else if (f[1] == QLatin1String("memory"))
    e.kind = MaintKind::Memory;
  else
    return false;

  if (f[2] == QLatin1String("ok"))
    e.result = MaintResult::Ok;
  else if (f[2] == QLatin1String("issues"))
    e.result = MaintResult::Issues;
  else if (f[2] == QLatin1String("done"))
    e.result = MaintResult::Done;
  else if (f[2] == QLatin1String("cancelled"))
    e.result = MaintResult::Cancelled;
  else if (f[2] == QLatin1String("failed"))
    e.result = MaintResult::Failed;
  else
    return false;

  if (f.size() == 4 && (!wholeInt64(f[3], e.value) || e.value < 0)) return false;
  out = e;
  return true;
}

MaintResult parseDiskutilVerify(int exitCode, const QString& output) {
  if (exitCode != 0) return MaintResult::Issues;
  return output.contains(QLatin1String("appears to be OK"), Qt::CaseInsensitive) ? MaintResult::Ok
                                                                                 : MaintResult::Failed;
}

int parseWindowsExit(MaintKind kind, int exitCode) {
  if (exitCode < 0) return static_cast<int>(MaintResult::Failed);
  if (kind == MaintKind::Check)
    return static_cast<int>(exitCode == 0 ? MaintResult::Ok : MaintResult::Issues);
  return static_cast<int>(exitCode == 0 ? MaintResult::Done : MaintResult::Failed);
}

int parseExitMarker(const QString& text) {
  static const QRegularExpression re(QStringLiteral("EXITCODE=(-?\\d+)"));
  int value = -1;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    bool ok = false;
    const int v = it.next().captured(1).toInt(&ok);
    value = ok ? v : -1;
  }
  return value;
}

int parsePercent(const QString& text) {
  static const QRegularExpression re(QStringLiteral("(\\d{1,3})\\s*(?:percent|%)"),
                                     QRegularExpression::CaseInsensitiveOption);
  int best = -1;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    const int v = it.next().captured(1).toInt();
    if (v <= 100 && v > best) best = v;
  }
  return best;
}

long long bytesToMb(long long bytes) {
  if (bytes <= 0) return 0;
  // Unsigned so the rounding term cannot overflow near the top of the range.
  return static_cast<long long>((static_cast<unsigned long long>(bytes) + 524288ULL) >> 20);
}

bool memTrimSupported() { return false; }

MemTrimResult trimMemoryNow() { return {false, 0, 0}; }

}  // namespace vl
