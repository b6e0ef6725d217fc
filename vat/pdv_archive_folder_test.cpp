/*
 * Checks the folder names of periods and then the writing of files, on a real temporary folder.
 * The second test sets the firm's export root first, since the folder, the versioned writes and
 * the prepared reports that follow all land under it. Results are read back from disk and compared
 * byte by byte, so the key order of the side file is checked too.
 */
#include "vat/pdv_archive_folder.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The result of opening is not looked at: a missing file reads as empty bytes, and the comparison
// in the caller then fails.
QByteArray read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(PdvArchiveFolderTest, PeriodFolders)
{
    EXPECT_EQ(pdvPeriodFolderName(QDate(2025, 3, 1), QDate(2025, 3, 31)), s("M03"));
    EXPECT_EQ(pdvPeriodFolderName(QDate(2025, 4, 1), QDate(2025, 6, 30)), s("K2"));
    // Any other period is the quarter of its start month; only the months are compared.
    const struct
    {
        // Two rows show that years play no part in the name: July 2024 to July 2025 has equal
        // months and gives M07, while December 2025 to January 2026 gives K4 from its start month.
        QDate from, to;
        const char* folder;
    } cases[] = {
        {QDate(2025, 1, 15), QDate(2025, 2, 14), "K1"},
        {QDate(2025, 3, 1), QDate(2025, 3, 15), "M03"},
        {QDate(2025, 2, 1), QDate(2025, 4, 30), "K1"},
        {QDate(2025, 12, 1), QDate(2026, 1, 31), "K4"},
        {QDate(2025, 10, 1), QDate(2025, 12, 31), "K4"},
        {QDate(2024, 7, 1), QDate(2025, 7, 31), "M07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdvPeriodFolderName(c.from, c.to), s(c.folder)) << c.from.toString(Qt::ISODate).toStdString();
    // An id that is not made of digits is refused with an exception, before it can become part of
    // a path.
    EXPECT_THROW(pdvCalculationFolder(s("../x"), QDate(2025, 3, 1), QDate(2025, 3, 31)), AppError);
}

TEST(PdvArchiveFolderTest, VersionedWritesAndPreparedReports)
{
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), home.filePath(s("export"))));
    const QString folder = pdvCalculationFolder(s("00123"), QDate(2026, 3, 1), QDate(2026, 3, 31));
    EXPECT_EQ(folder, home.filePath(s("export/PDF_BOOK/00123/2026/M03")));

    const QString target = folder + s("/a.txt");
    pdvWriteVersionedFile(target, "one");
    // Writing the same bytes again must return early. The folder for earlier versions is made only
    // when content differs, so its absence proves that nothing was kept.
    pdvWriteVersionedFile(target, "one");
    EXPECT_FALSE(QDir(folder + s("/prethodne_verzije")).exists());
    pdvWriteVersionedFile(target, "two");
    EXPECT_EQ(read(target), QByteArray("two"));
    const QStringList versions = QDir(folder + s("/prethodne_verzije")).entryList(QDir::Files);
    // Three writes leave one kept version: "one" was set aside when "two" came. Its name begins
    // with the time in microseconds, so only the ending can be compared.
    ASSERT_EQ(versions.size(), 1);
    EXPECT_TRUE(versions[0].endsWith(s("_a.txt")));
    EXPECT_EQ(read(folder + s("/prethodne_verzije/") + versions[0]), QByteArray("one"));

    // The name carries a folder part on purpose: the files below are found directly in
    // "pripremljeni", without "x".
    pdvStorePreparedReport(s("00123"), QDate(2026, 3, 1), QDate(2026, 3, 31), s("x/Rekapitulacija.pdf"), "%PDF-1",
                           s("abc"), s("src"), ZuvJsonValue(ZuvJsonMap().set(s("UBL:1"), ZuvJsonValue(s("p")))));
    EXPECT_EQ(read(folder + s("/pripremljeni/Rekapitulacija.pdf")), QByteArray("%PDF-1"));
    EXPECT_EQ(read(folder + s("/pripremljeni/Rekapitulacija.pdf.json")),
              QByteArray(R"({"calculation_sha256":"abc","sha256":"21af8e71c8703196df7fe1ff901869a88fe64c07bbaa83d838efb45a52b4f303",)"
                         R"("source_sha256":"src","source_documents":{"UBL:1":"p"}})"));
    // The recapitulation's side file names what its run took.
    ZuvJsonMap ran;
    ran.set(s("options"), ZuvJsonValue(ZuvJsonList{ZuvJsonValue(true), ZuvJsonValue(false)}));
    // A value without content stays in the side file as null, unlike an optional that was not
    // given, whose key is missing.
    ran.set(s("return_id"), ZuvJsonValue());
    pdvStorePreparedReport(s("00123"), QDate(2026, 3, 1), QDate(2026, 3, 31), s("Rekapitulacija.pdf"), "%PDF-1", s("abc"), s("src"),
                           ZuvJsonValue(ZuvJsonMap()), ran);
    EXPECT_EQ(read(folder + s("/pripremljeni/Rekapitulacija.pdf.json")),
              QByteArray(R"({"calculation_sha256":"abc","sha256":"21af8e71c8703196df7fe1ff901869a88fe64c07bbaa83d838efb45a52b4f303",)"
                         R"("source_sha256":"src","source_documents":{},"recapitulation":{"options":[true,false],"return_id":null}})"));
    qunsetenv("APPDATA");
}

} // namespace
