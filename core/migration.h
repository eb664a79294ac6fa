#pragma once
// One-time copy of the keys an earlier version kept in the platform's
// settings store into "cau-hinh.ini" and "may.ini".

#include <map>
#include <string>

#include "core/kv_file.h"

namespace vl {

// Loads both files from the data folder, migrates, saves. True only when
// something was migrated and both files were saved. Never touches a file
// that could not be read; one moved aside on load is written fresh.
bool migrateLegacyAtStartup(const std::string& dataFolder,
                            const std::map<std::string, std::string>& keys);

// False (and nothing changed) when already migrated or `keys` is empty.
// Values already present in a target file win.
bool migrateFromLegacy(const std::map<std::string, std::string>& keys, KvFile& config,
                       KvFile& machine);

}  // namespace vl
