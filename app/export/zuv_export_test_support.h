#pragma once

// Helpers of the export tests: read back what an export wrote with the tools a user's other
// programs would use (a ZIP reader, a spreadsheet library, the office suite, the poppler utilities).

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <zip.h>

#include <utility>

namespace zuv::test {

// The entries of a ZIP archive in their stored order, with their contents.
inline QList<std::pair<QString, QByteArray>> zipEntries(const QByteArray& bytes)
{
    QList<std::pair<QString, QByteArray>> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        QByteArray content(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (file) {
            zip_fread(file, content.data(), st.size);
            zip_fclose(file);
        }
        entries.append({QString::fromUtf8(st.name), content});
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

// Runs a program to its end and gives its standard output; the exit code goes to `code`, what it
// wrote to its error output to `errors`.
inline QString runTool(const QString& program, const QStringList& arguments, int* code = nullptr,
                       QString* errors = nullptr, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    if (code)
        *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The Debian python, which carries the system's spreadsheet library.
inline QString systemPython()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// The first sheet of a workbook as LibreOffice reads it, converted to UTF-8 CSV by the headless
// office suite under a profile of its own (so parallel tests do not share one); empty when the
// conversion fails.
inline QString officeCsv(const QString& workbook)
{
    QTemporaryDir work;
    const QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                                QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"), work.path(), workbook};
    QProcess process;
    process.start(QStringLiteral("soffice"), arguments);
    process.waitForFinished(120000);
    QFile csv(work.filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".csv")));
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(csv.readAll());
}

// Writes the bytes into the folder under the name and gives the path.
inline QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace zuv::test
