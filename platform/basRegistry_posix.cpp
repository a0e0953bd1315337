#include "basRegistry.h"

#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string_view>

namespace basRegistry {
namespace {

// Data of at most 2048 bytes with its terminator, as on Windows.
constexpr std::size_t maximumLength = 2047;

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A key path's parts below the organisation, as registry keys compare them:
// letter case aside, "\" and "/" alike.
QStringList pathParts(std::string_view path)
{
    QStringList parts = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))
                            .replace(u'/', u'\\')
                            .split(u'\\', Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.toLower();
    return parts;
}

// The value `name` in the group `groups` of the file's text: lines
// "[group]" and "name=value"; the value is the rest of its line after the
// first '=', byte for byte. "[General]" (and the lines before any group)
// are the organisation's own key. Lines starting with ';' or '#' are
// comments. When a name appears twice in a group, the last one counts.
std::optional<std::string> valueIn(const std::string& text, const QStringList& groups, const QString& name)
{
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    QStringList group;
    std::optional<std::string> found;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == ';' || content.front() == '#')
            continue;
        if (content.front() == '[' && content.back() == ']') {
            group = pathParts(content.substr(1, content.size() - 2));
            if (group.size() == 1 && group.front() == u"general")
                group.clear();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // A name may carry deeper groups ("QJ\Bin=..." below "[General]").
        QStringList path = group + pathParts(trimmed(line.substr(0, equals)));
        if (path.isEmpty() || path.takeLast() != name || path != groups)
            continue;
        found = std::string(line.substr(equals + 1));
    }
    return found;
}

} // namespace

std::string GetRegistryValue(RegistryRoot root, const std::string& keyPath, const std::string& valueName)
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
    for (QString& group : groups)
        group = group.toLower();

    // Qt says where the file is; its text is read here, without Qt's
    // quoting, list and escape rules.
    QFile file(QSettings(QSettings::IniFormat, QSettings::SystemScope, organisation).fileName());
    if (!file.open(QIODevice::ReadOnly))
        return notFound;
    const std::optional<std::string> value =
        valueIn(file.readAll().toStdString(), groups, QString::fromStdString(valueName).toLower());
    if (!value || value->size() > maximumLength)
        return notFound;
    return *value;
}

} // namespace basRegistry
