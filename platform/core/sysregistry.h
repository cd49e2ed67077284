#pragma once

#include <QString>

#include <optional>

// The operating system's registry of settings, as far as the system reads
// it: string values under a root key and a key path. On this platform the
// values live in "registry.ini" in the program folder, one group per root
// and key path ("HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/Shared Tools/MSINFO")
// with the value names as keys.
namespace his::sysregistry {

inline constexpr char LocalMachine[] = "HKEY_LOCAL_MACHINE";

// The value as text (at most 1024 characters), or nullopt when it cannot be read.
std::optional<QString> GetKeyValue(const QString& root, const QString& keyPath, const QString& valueName);

}  // namespace his::sysregistry
