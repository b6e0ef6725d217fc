#pragma once

// For tests: whether a file's name was ever missing from its folder while a write replaced it.
// The kernel reports a removal of the name separately from a rename over it, so a replace that
// deletes first is seen even when the new file is in place a moment later.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace zuv::admin::test {

class DeletionWatch
{
public:
    explicit DeletionWatch(const QString& file)
        : m_name(QFileInfo(file).fileName().toLocal8Bit())
        , m_fd(inotify_init1(IN_NONBLOCK))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(file).absolutePath()).constData(), IN_DELETE | IN_MOVED_FROM);
    }
    ~DeletionWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeletionWatch(const DeletionWatch&) = delete;
    DeletionWatch& operator=(const DeletionWatch&) = delete;

    bool watching() const { return m_fd >= 0; }
    // True when the name was removed or moved away since the watch began.
    bool removed()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return m_removed;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::strcmp(event->name, m_name.constData()) == 0)
                    m_removed = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_removed = false;
};

} // namespace zuv::admin::test
