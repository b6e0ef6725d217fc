#pragma once

// What every libFuzzer harness of a reader of outside files shares. A reader's refusal (one of the
// program's own errors, carrying its text) is a correct answer; anything else that escapes (a
// foreign exception, a crash, a sanitizer report, a hang) is what the harness is there to find.

#include "platform/app_error.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace zuv::fuzz {

// The input as bytes, without a copy.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input written to a file of that name in the run's own folder, for a reader that takes a path.
inline QString inputFile(const std::uint8_t* data, std::size_t size, const QString& name)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytesOf(data, size)) != qint64(size))
        std::terminate();
    return path;
}

// Runs one reading; the readers' error types are given as the ones expected.
template<typename... Expected, typename Read>
void expectRefusalsOnly(Read&& read)
{
    try {
        read();
    } catch (const AppError&) {
        // The reader said why it refused.
    } catch (const std::exception& error) {
        if (!(... || (dynamic_cast<const Expected*>(&error) != nullptr)))
            std::terminate();
    }
}

} // namespace zuv::fuzz
