// A data package run as the supervisor meets it, against the real zuv_server: AOP forms exported
// from one firm into a package file (the suggested name, the extension added, a replaced file kept
// as .bak), then added to another firm after the preview; a package of another kind is refused in
// its check before the server is asked.

#include "admin/data/zuv_transfer.h"
#include "admin/data/zuv_transfer_codec.h"

#include "admin/data/zuv_database_dialog_test_support.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTableWidget>
#include <QTemporaryDir>

namespace zuv::admin {
namespace {

using namespace zuv::test;
using namespace zuv::admin::test;

class TransferRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ZuvServerProcess();
        if (!s_server->isRunning())
            return;
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        // The suite's own forms in place of the demo firm's statements.
        db.execute(QStringLiteral("DELETE FROM s_aop"), {});
        db.execute(QStringLiteral("INSERT INTO s_aop(sifra, naziv) VALUES('1     ', 'Bilans stanja'), ('2     ', 'Bilans uspeha')"), {});
        sql::Database other(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00125/2026.db")));
        other.execute(QStringLiteral("INSERT INTO s_aop(sifra, naziv) VALUES('2     ', 'Bilans uspeha')"), {});
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        setZuvTransferDirectory(m_dir.path());
        setZuvTransferFileChooser([this](QWidget*, const ZuvTransferFileRequest& r) {
            m_requests.append(r);
            return m_nextFile;
        });
        m_window = shownWindow();
    }
    void TearDown() override
    {
        setZuvTransferDirectory({});
        setZuvTransferFileChooser({});
        m_window.reset();
    }
    AppSession session(const QString& firm) const
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = QStringLiteral("00");
        s.token = server::test::login(*s_server);
        s.masterServerUrl = s_server->url();
        s.workServerUrl = s_server->url();
        s.storedFirmId = firm;
        s.posGod = QStringLiteral("2026");
        return s;
    }
    QString texts() { return topmostTexts(m_window.get()); }
    QPushButton* button(const QString& text) { return topmostButton(m_window.get(), text); }
    static QStringList codes(const QString& firm)
    {
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(firm)), sql::Database::Mode::ReadOnly);
        QStringList out;
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra) FROM s_aop ORDER BY sifra"), {}))
            out.append(r.value(0));
        return out;
    }

    static inline ZuvServerProcess* s_server = nullptr;
    TempFolders m_folders;
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window;
    QString m_nextFile;
    QList<ZuvTransferFileRequest> m_requests;
};

TEST_F(TransferRun, AopFormsGoFromOneFirmIntoAnotherThroughAPackage)
{
    // Export: an older package of the name stays as .bak.
    const QString path = m_dir.filePath(QStringLiteral("obrasci"));
    QFile old(path + QStringLiteral(".ZS"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stari");
    old.close();
    m_nextFile = path;
    int imported = 0;
    QCoro::Task<void> exporting = showZuvTransfer(m_window.get(), session(QStringLiteral("00123")), false, QStringLiteral("sif"), {});
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Izdvajanje AOP obrazaca")), 10000);
    QTRY_VERIFY(topmostChild<QCheckBox>(m_window.get(), QStringLiteral("form-1")));
    topmostChild<QCheckBox>(m_window.get(), QStringLiteral("form-2"))->click();
    click(button(QStringLiteral("Nastavi")));
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Izdvajanje je završeno")), 20000);
    EXPECT_TRUE(texts().contains(QDir::toNativeSeparators(path + QStringLiteral(".ZS"))));
    ASSERT_EQ(m_requests.size(), 1);
    EXPECT_EQ(m_requests[0].suggested, QStringLiteral("AOP_2026.ZS"));
    EXPECT_EQ(m_requests[0].filter, QStringLiteral("ZUV ZS (*.zs)"));
    click(button(QStringLiteral("Zatvori")));
    QTRY_VERIFY(exporting.isReady());
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("obrasci.ZS.*.bak")}, QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    QFile written(path + QStringLiteral(".ZS"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const ZuvTransferTables package = ZuvTransferCodec::decode(QStringLiteral("sif"), written.readAll());
    ASSERT_EQ(package.size(), 1);
    EXPECT_EQ(package[0].rows.size(), 1) << "only the chosen form";

    // Import into the other firm: no parameters for AOP forms; the preview, then the addition.
    m_nextFile = path + QStringLiteral(".ZS");
    QCoro::Task<void> importing = showZuvTransfer(m_window.get(), session(QStringLiteral("00125")), true, QStringLiteral("sif"),
                                                  [&imported]() -> QCoro::Task<void> {
                                                      ++imported;
                                                      co_return;
                                                  });
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Pregled pre dodavanja")), 20000);
    QTableWidget* tables = topmostChild<QTableWidget>(m_window.get(), QStringLiteral("previewTables"));
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->rowCount(), 1);
    EXPECT_EQ(tables->item(0, 0)->text(), QStringLiteral("s_aop"));
    EXPECT_EQ(tables->item(0, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(tables->item(0, 2)->text(), QStringLiteral("0"));
    saveScreenshot(m_window.get(), QStringLiteral("transfer_package_preview"));
    click(button(QStringLiteral("Dodaj podatke")));
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Dodavanje je završeno")), 20000);
    EXPECT_TRUE(texts().contains(QStringLiteral("Dodato redova: 1")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Rezervna kopija: backups/2026_paket_")));
    EXPECT_EQ(imported, 1);
    click(button(QStringLiteral("Zatvori")));
    QTRY_VERIFY(importing.isReady());
    EXPECT_EQ(codes(QStringLiteral("00125")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(TransferRun, APackageOfAnotherKindIsRefusedInItsCheck)
{
    const QString path = m_dir.filePath(QStringLiteral("roba.ZS"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ZuvTransferCodec::encode(QStringLiteral("rob"), {{QStringLiteral("s_pp"), QJsonArray() << QJsonArray{"SIFRA", "C", 5, 0}, {}}}));
    f.close();
    m_nextFile = path;
    QCoro::Task<void> importing = showZuvTransfer(m_window.get(), session(QStringLiteral("00125")), true, QStringLiteral("sif"), {});
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Provera ZUV paketa: Nepoznata ili ponovljena tabela: PS_PP.DBF")), 20000);
    EXPECT_FALSE(texts().contains(QStringLiteral("Pregled pre dodavanja")));
    click(button(QStringLiteral("Nastavi")));
    QTRY_VERIFY(importing.isReady());
    EXPECT_THROW(runTask(std::move(importing)), ZuvError);
}

} // namespace
} // namespace zuv::admin
