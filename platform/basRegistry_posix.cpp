#include "basRegistry.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace basRegistry {

std::string GetRegistryValue(RegistryRoot root, const std::string& keyPath,
                             const std::string& valueName)
{
    if (root != hkeyLocalMachine || valueName.empty())
        return notFound;

    // "SOFTWARE\<organisation>\<group>..." maps to the organisation's
    // system-wide file, as Qt maps HKLM\SOFTWARE\<organisation> on Windows.
    QStringList groups = QString::fromStdString(keyPath).split(u'\\', Qt::SkipEmptyParts);
    if (groups.size() < 2 || groups.front().compare(u"SOFTWARE", Qt::CaseInsensitive) != 0)
        return notFound;
    groups.removeFirst();
    const QString organisation = groups.takeFirst();

    QSettings settings(QSettings::IniFormat, QSettings::SystemScope, organisation);
    if (!groups.isEmpty())
        settings.beginGroup(groups.join(u'/'));

    const QString key = QString::fromStdString(valueName);
    if (!settings.contains(key))
        return notFound;
    const QVariant value = settings.value(key);
    // An unquoted comma makes Qt read a list; give back the text it came from.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ").toStdString();
    return value.toString().toStdString();
}

} // namespace basRegistry
