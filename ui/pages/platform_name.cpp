/*
 * Turns the system and architecture identifiers Qt reports into display text, by looking each up
 * in a small table and joining the results through a catalogue pattern.
 */
#include "ui/pages/platform_name.h"

#include <QSysInfo>

#include "ui/common/texts.h"

namespace vl {
namespace {

struct Name {
    const char* reported;
    const char* shown;
};

// Proper names, the same in both languages.
const Name kSystems[] = {
    {"linux", "Linux"},     {"darwin", "macOS"},   {"winnt", "Windows"},
    {"freebsd", "FreeBSD"}, {"netbsd", "NetBSD"}, {"openbsd", "OpenBSD"},
};
const Name kArchitectures[] = {
    {"x86_64", "x86-64"}, {"i386", "x86"}, {"arm64", "ARM64"}, {"arm", "ARM"}, {"riscv64", "RISC-V"},
};

// The match is exact and case-sensitive after trimming; blank input returns an empty string, which
// platformName tests for.
template <std::size_t N>
QString nameOf(const Name (&names)[N], const QString& reported) {
    const QString key = reported.trimmed();
    for (const Name& n : names) {
        if (key == QLatin1String(n.reported)) return QString::fromLatin1(n.shown);
    }
    return key;
}

}  // namespace

PlatformFacts currentPlatform() { return {QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture()}; }

QString platformName(const PlatformFacts& facts) {
    QString system = nameOf(kSystems, facts.kernelType);
    if (system.isEmpty()) system = T("up.plat.other");
    const QString arch = nameOf(kArchitectures, facts.cpuArch);
    if (arch.isEmpty()) return system;
    // This pattern serves all systems, whatever its key says. Passing both names in one arg() call
    // keeps a %2 inside the first from being replaced.
    return T("up.plat.mac.x64").arg(system, arch);
}

}  // namespace vl
