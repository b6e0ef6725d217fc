#pragma once

// The peak memory of a benchmark: reset before it runs, read from /proc afterwards.

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

// mimalloc's, when the program links it (see cmake/zuv.cmake).
extern "C" [[gnu::weak]] void mi_collect(bool force);

namespace zuv::bench {

// Freed memory the allocators still hold goes back to the system.
inline void releaseFreedMemory()
{
    if (mi_collect)
        mi_collect(true);
    ::malloc_trim(0);
}

// Lets the peak that /proc reports start again from what the process holds now (memory the
// allocator keeps from an earlier benchmark is handed back first).
inline void resetPeak()
{
    releaseFreedMemory();
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
}

// The process's peak resident memory since the last reset, in MiB.
inline double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The same peak in KiB, read with one read(2): no Qt and no stream or locale start-up in a
// runner's process, whose start is measured with this in it.
inline long peakRssKb()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[4096];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return 0;
    text[size] = '\0';
    const char* line = std::strstr(text, "\nVmHWM:");
    return line ? std::strtol(line + 7, nullptr, 10) : 0;
}

} // namespace zuv::bench
