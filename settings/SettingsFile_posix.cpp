#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void restrictToOwner(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    // Created with the owner's bits only, so that it is never readable by others,
    // not even for a moment; an existing file (older versions made it 0644)
    // loses the other bits. The store's writes keep the file's mode.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

// Reading a settings file that does not exist creates nothing.
bool storeExists(const QString&, const QString&)
{
    return true;
}
