#include "code_lists/common/zuv_browse_export.h"

#include "app/export/zuv_export_test_support.h"
#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace zuv {
namespace {

// The folder is removed with the fixture, so the tests leave no files behind.
class BrowseExportTest : public ::testing::Test
{
protected:
    // The window's save dialog answers `path`; records what it was offered.
    void chooseLocation(const QString& path)
    {
        (new ZuvServices(&m_window))->provide(ZuvExportSaveServices{[this, path](QWidget*, const QString& suggested, bool xlsx) {
            // Kept so that a test can check the suggested name and the type after the export has
            // ended.
            m_offered = suggested;
            m_offeredXlsx = xlsx;
            return path;
        }});
    }

    QWidget m_window;
    QTemporaryDir m_dir;
    QString m_offered;
    bool m_offeredXlsx = false;
    const QStringList m_headers{QStringLiteral("Šifra"), QStringLiteral("Naziv")};
    const QList<QStringList> m_rows{{QStringLiteral("1"), QStringLiteral("Kupac A")}, {QStringLiteral("2"), QStringLiteral("Kupac B")}};
};

TEST_F(BrowseExportTest, SpreadsheetGoesWhereTheUserChoseWithItsExtension)
{
    chooseLocation(m_dir.filePath(QStringLiteral("lista")));
    test::runTask(exportZuvBrowse(&m_window, QStringLiteral("Kupci 2025/1"), m_headers, m_rows, true));
    // The blank and the slash of the title both become underscores, as a slash would name a
    // folder.
    EXPECT_EQ(m_offered, QStringLiteral("Kupci_2025_1.xlsx"));
    EXPECT_TRUE(m_offeredXlsx);
    QFile file(m_dir.filePath(QStringLiteral("lista.xlsx")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto entries = test::zipEntries(file.readAll());
    // The archive is checked by its number of entries; the last one, at index 5, holds the rows.
    ASSERT_EQ(entries.size(), 6);
    EXPECT_TRUE(entries[5].second.contains("Kupac B"));
}

TEST_F(BrowseExportTest, PdfKeepsAChosenNameThatHasItsExtension)
{
    chooseLocation(m_dir.filePath(QStringLiteral("LISTA.PDF")));
    test::runTask(exportZuvBrowse(&m_window, QStringLiteral("Kupci"), m_headers, m_rows, false));
    QFile file(m_dir.filePath(QStringLiteral("LISTA.PDF")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    // The extension is recognised whatever its case, so no second one is appended.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("LISTA.PDF.pdf"))));
}

TEST_F(BrowseExportTest, CancelledChoiceWritesNothing)
{
    chooseLocation(QString());
    test::runTask(exportZuvBrowse(&m_window, QStringLiteral("Kupci"), m_headers, m_rows, true));
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
}

TEST_F(BrowseExportTest, WriteFailureReachesTheCaller)
{
    // The folder "nema" does not exist, so writing fails on the worker, and the exception has to
    // travel through the future to the caller.
    chooseLocation(m_dir.filePath(QStringLiteral("nema/lista.xlsx")));
    EXPECT_THROW(test::runTask(exportZuvBrowse(&m_window, QStringLiteral("Kupci"), m_headers, m_rows, true)), AppError);
}

} // namespace
} // namespace zuv
