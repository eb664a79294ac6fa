#pragma once
// The name of the system and processor architecture the program runs on, as
// the updates page shows it: "Linux (x86-64)", "Linux (ARM64)".

#include <QString>

namespace vl {

// The two facts in Qt's words: QSysInfo::kernelType() ("linux", "darwin",
// "winnt", ...) and QSysInfo::currentCpuArchitecture() ("x86_64", "arm64",
// "i386", ...).
struct PlatformFacts {
    QString kernelType;
    QString cpuArch;
};

// The facts of the machine this process runs on.
PlatformFacts currentPlatform();

// "<system> (<architecture>)" in the current language. A system or an
// architecture without a name of ours is shown as reported; no system at all
// is `up.plat.other`, no architecture leaves the parentheses out.
QString platformName(const PlatformFacts& facts);

}  // namespace vl
