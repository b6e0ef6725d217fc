/*
 * Runs one program text in an interpreter set up over a folder and prints its result with the
 * time, the counters and the peak memory. fileOption takes the paths from the command line,
 * readText loads the text, and runFile hands it to a FolderRun, whose runtime reads called
 * programs from the same folder. An exception in the run becomes text and a flag, which runFile
 * turns into its exit code.
 */
#include "bench/interpreter/zuv_workload_run.h"

#include "legacy/interpreter/zuv_xbase_binary.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>

namespace zuv::bench {

// Read without a QFile: its first one makes the thread's Qt object data, which nothing else in a
// runner's start needs.
std::optional<QString> readText(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char chunk[16384];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, got);
    ::close(fd);
    // A read error drops the part already collected. An empty file is no error: it gives an empty
    // text, which runFile still runs.
    if (got < 0)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

BenchRuntime::BenchRuntime(ZuvRuntime::ProgramReader reader)
    : rt(std::move(reader))
    , helpers(rt)
{
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
}

// The reader captures dir by value because the runtime calls it long after the constructor's
// argument may be gone.
FolderRun::FolderRun(const QDir& dir)
    : b([dir](const QString& name) {
        QFile called(dir.filePath(name));
        if (!called.open(QIODevice::ReadOnly))
            throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
        return QString::fromUtf8(called.readAll());
    })
#ifdef ZUV_BENCH_WITH_DBF
    , dbf(b.rt, dir.absolutePath())
#endif
{
    b.rt.context().setPublic(QStringLiteral("CDIR"), ZuvValue(dir.absolutePath()));
    registerZuvXbaseBinary(b.rt);
}

// failed is only ever set to true here, so the caller must start it at false.
QString FolderRun::run(const QString& name, const QString& text, bool& failed)
{
    QString shown;
    try {
        shown = QStringLiteral("rezultat: ") + zuvDisplayText(b.rt.run(name, {}, text));
    } catch (const std::exception& e) {
        shown = QStringLiteral("greška: ") + QString::fromUtf8(e.what());
        failed = true;
    }
#ifdef ZUV_BENCH_WITH_DBF
    // Closing has its own try, so the tables are closed after a failed run too, and a closing
    // error is added to the result instead of replacing it.
    try {
        dbf.close();
    } catch (const std::exception& e) {
        shown += QStringLiteral("\ngreška pri zatvaranju tabela: ") + QString::fromUtf8(e.what());
        failed = true;
    }
#endif
    return shown;
}

int runFile(const QString& path, const QString& folder)
{
    const std::optional<QString> text = readText(path);
    if (!text) {
        std::fprintf(stderr, "Ne mogu da otvorim %s\n", qPrintable(path));
        return 2;
    }
    const QDir dir(folder.isEmpty() ? QFileInfo(path).absolutePath() : folder);
    // The peak is the whole process's (its libraries included), as a firm's machine sees it.
    QElapsedTimer timer;
    timer.start();
    bool failed = false;
    FolderRun run(dir);
    const QString shown = run.run(QFileInfo(path).fileName(), *text, failed);
    std::printf("%s\n", qPrintable(shown));
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // 2,000 steps in 4 ms print as 500,000 per second; a time of zero prints 0 instead of dividing
    // by it.
    std::printf("vreme: %.3f ms\nnaredbe: %lld\nizrazi: %lld\nnaredbi u sekundi: %.0f\nvršna memorija: %ld KiB\n", ms,
                static_cast<long long>(run.b.rt.stepCount), static_cast<long long>(run.b.rt.expressionCount),
                ms > 0 ? static_cast<double>(run.b.rt.stepCount) / (ms / 1000.0) : 0.0, peakRssKb());
    return failed ? 1 : 0;
}

std::optional<std::pair<QString, QString>> fileOption(int argc, char** argv)
{
    QString file;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        // The value is consumed with its option. An option standing last has no value and is
        // skipped, and a repeated one keeps its last value.
        if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc)
            file = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            folder = QString::fromLocal8Bit(argv[++i]);
    }
    if (file.isEmpty())
        return std::nullopt;
    return std::make_pair(file, folder);
}

} // namespace zuv::bench
