#include "SettingsFile.h"

#include <windows.h>

// The store is the user's own registry hive, which other users cannot read.
void restrictToOwner(const QString&) { }

bool storeExists(const QString& organisation, const QString& application)
{
    const std::wstring key = (QStringLiteral("Software\\") + organisation + u'\\' + application).toStdWString();
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}
