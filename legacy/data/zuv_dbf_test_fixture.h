/*
 * Builds small DBF tables as bytes and gives each test a runtime with the table driver set up over
 * a temporary folder. A test can write the bytes of sampleTable() under path(), work on them with
 * run(), and check the outcome through eval(), naziv() or readAll(). structure() and sampleTable()
 * describe the same three fields, one as a program's array and one as driver fields, so a change
 * to either belongs in both.
 */
#pragma once

// The table driver's tests share a runtime over a temporary root and a few small tables.

#include "legacy/data/zuv_dbf.h"

#include "legacy/data/data_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>
#include <thread>


namespace zuv::dbf_test {

using test::errorOf;

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    // Opening for writing creates the file but not its folders, so these come first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline ZuvValue arr(ZuvList items)
{
    return zuvNewArray(std::move(items));
}

inline ZuvValue structure()
{
    return arr({arr({QStringLiteral("SIFRA"), QStringLiteral("C"), 5, 0}),
                arr({QStringLiteral("NAZIV"), QStringLiteral("C"), 10, 0}),
                arr({QStringLiteral("CENA"), QStringLiteral("N"), 9, 2})});
}

// Rows count from 1: names {"A", "B"} give SIFRA "1" with CENA 10, then SIFRA "2" with CENA 20.
inline QByteArray sampleTable(const QStringList& names)
{
    QList<ZuvField> fields{ZuvField::from(QStringLiteral("SIFRA"), QStringLiteral("C"), 5, 0),
                           ZuvField::from(QStringLiteral("NAZIV"), QStringLiteral("C"), 10, 0),
                           ZuvField::from(QStringLiteral("CENA"), QStringLiteral("N"), 9, 2)};
    std::vector<ZuvRecord> rows;
    int i = 1;
    for (const QString& n : names) {
        rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), QString::number(i)},
                                     {QStringLiteral("NAZIV"), n},
                                     {QStringLiteral("CENA"), ZuvNumber::fromInt(i * 10)}}));
        ++i;
    }
    return ZuvDbfFile::encode(fields, rows);
}

class ZuvDbfTest : public ::testing::Test
{
protected:
    ZuvDbfTest()
        : dbf(rt, dir.path())
    {}
    QString path(const QString& rel) const { return dir.filePath(rel); }
    ZuvValue eval(const char* expression) { return rt.expression(QString::fromUtf8(expression)); }
    void run(const char* program) { rt.run(QStringLiteral("TEST.CMD"), {}, QString::fromUtf8(program)); }
    QString naziv() { return eval("NAZIV").text().trimmed(); }

    // The order of these members matters: dbf is built from the two above it, and destruction runs
    // backwards, so the driver goes first and the folder last.
    QTemporaryDir dir;
    ZuvRuntime rt;
    ZuvDbf dbf;
};


} // namespace zuv::dbf_test
