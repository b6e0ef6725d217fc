#pragma once

// The peak memory of a benchmark: reset before it runs, read from /proc afterwards.

#include <QByteArray>
#include <QFile>

#include <fstream>
#include <string>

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

// The same peak in KiB, read without Qt (the workload runner links only what a run needs).
inline long peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

} // namespace zuv::bench
