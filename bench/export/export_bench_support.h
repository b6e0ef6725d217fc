#pragma once

// Peak memory of one benchmark run: the process's high-water mark is reset before the run and read
// after it (Linux /proc), and reported as the counter "peak_MiB".

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>

namespace zuv::bench {

inline void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

inline double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Rows of a code list: a code, a name and further columns of numbers, dates and texts.
inline QStringList benchRow(qsizetype index, int columns)
{
    QStringList row;
    row.reserve(columns);
    row.append(QString::number(100000 + index));
    if (columns > 1)
        row.append(QStringLiteral("Artikal broj %1 pakovanje").arg(index));
    for (int c = 2; c < columns; ++c) {
        switch (c % 3) {
        case 0: row.append(QString::number(double(index % 997) * 1.25 + c, 'f', 2)); break;
        case 1: row.append(QStringLiteral("%1.%2.2026").arg(index % 28 + 1, 2, 10, QChar(u'0')).arg(c % 12 + 1, 2, 10, QChar(u'0'))); break;
        default: row.append(QStringLiteral("Opis %1").arg(index % 501)); break;
        }
    }
    return row;
}

} // namespace zuv::bench
