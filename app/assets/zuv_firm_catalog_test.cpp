/*
 * Checks the firm list parser on literal texts and the file reader on a temporary installation
 * folder. Refusals go through failureOf, which turns the thrown message into a string, so that the
 * reason and the row number are both compared.
 */
#include "app/assets/zuv_firm_catalog.h"

#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Returns the message of the AppError that the text provokes, or an empty string when parsing
// succeeds. Another kind of exception passes through and fails the test.
QString failureOf(const QString& text)
{
    try {
        parseZuvFirmCatalog(text);
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(FirmCatalog, ReadsNamesOfFirmLinesSortedByCode)
{
    // Mixes \r\n, \n and a lone \r as line ends, lists 002 before 001 to show the sorting, and
    // adds further quoted fields and trailing comments that must be dropped. The blanks inside the
    // third name belong to it and are kept.
    const QString text = QStringLiteral("\xFEFF[FIRME]\r\n; stari spisak\n# komentar\n\n"
                                        "  002 = { \"Drugi \"\"Promet\"\" d.o.o.\" , \"Beograd\", \"x\" }  # druga\r"
                                        "001={\"Firma\"} ; prva\n"
                                        "003 = {\"  Treća  \"}\n");
    const QList<ZuvFirmEntry> entries = parseZuvFirmCatalog(text);
    const QList<ZuvFirmEntry> expected{{"001", "Firma"}, {"002", "Drugi \"Promet\" d.o.o."}, {"003", "  Treća  "}};
    EXPECT_EQ(entries, expected);
}

TEST(FirmCatalog, AFirmWithoutANameAddsNothingButKeepsItsCode)
{
    EXPECT_EQ(parseZuvFirmCatalog(QStringLiteral("004 = {\"   \"}\n005 = {\"Peta\"}")),
              (QList<ZuvFirmEntry>{{"005", "Peta"}}));
    EXPECT_EQ(failureOf(QStringLiteral("001 = {\"\"}\n002 = {\"B\"}\n001 = {\"A\"}")),
              QStringLiteral("FIRME.INI: oznaka 001 je navedena više puta."));
}

TEST(FirmCatalog, RefusesLinesThatDoNotRead)
{
    // Rows count from 1 and include blank and comment lines, so the third case names row 3
    // although that is its second firm line.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"01 = {\"Firma\"}", "FIRME.INI: neispravan zapis u redu 1."},
        {"; a\n001 = {\"Firma}", "FIRME.INI: neispravan zapis u redu 2."},
        {"001 = {\"A\"}\n\n002 = \"B\"", "FIRME.INI: neispravan zapis u redu 3."},
        {"001 = {\"A\"} trailing", "FIRME.INI: neispravan zapis u redu 1."},
        {"0011 = {\"A\"}", "FIRME.INI: neispravan zapis u redu 1."},
        {"001 = {\"A\"}\n001 = {\"B\"}", "FIRME.INI: oznaka 001 je navedena više puta."},
        {"[FIRME]\n; samo komentari\n# i sekcije\n", "FIRME.INI ne sadrži firme sa nazivom."},
        {"", "FIRME.INI ne sadrži firme sa nazivom."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.message)) << c.text;
}

TEST(FirmCatalog, ReadsTheFileOfTheInstallationInEitherEncoding)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("SYS")));
    const QString path = dir.filePath(QStringLiteral("SYS/FIRME.INI"));
    try {
        readZuvFirmCatalog(dir.path());
        FAIL() << "a missing file was read";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nije pronađen fajl ") + path + QLatin1Char('.'));
    }
    {
        // The inner block closes the file, and so flushes it, before the reader opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("001 = {\"\x8A" "abac \x9A" "ljunak\"}\r\n"); // Windows-1250: Š and š
    }
    EXPECT_EQ(readZuvFirmCatalog(dir.path()), (QList<ZuvFirmEntry>{{"001", QStringLiteral("Šabac šljunak")}}));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" "002 = {\"Ćuprija\"}\n");
    }
    EXPECT_EQ(readZuvFirmCatalog(dir.path()), (QList<ZuvFirmEntry>{{"002", QStringLiteral("Ćuprija")}}));
}
