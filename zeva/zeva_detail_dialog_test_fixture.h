#pragma once

// The e-dispatch detail's tests share one fixture: the dialog opened over a zuv_server of its own,
// its questions, PDF choosers and messages answered through the dialog's hooks.

#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_receipt_editor.h"

#include "app/server/server_test_support.h"
#include "app/session/zuv_storage_archive.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_reply_gate.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/zeva_detail_widgets.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_tabs_page.h"
#include "zeva/zeva_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QToolButton>
#include <QRegularExpression>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace zuv::zeva_detail_test {

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;

inline const QByteArray kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";

class ZevaDetailDialogTest : public ::testing::Test
{
protected:
    // A register page opened here leaves the test's window at its size.
    const ZuvScopedOverride m_sizes = ZevaTabsPage::setSizesMainWindow(false);
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        ASSERT_TRUE(m_files.isValid());
        m_session = zeva::test::demoSession(*m_server);
        m_session.zevaXmlDir = m_files.filePath(QStringLiteral("xml"));
        auto& d = ZevaXmlDetailDialog::dialogs();
        d.message = [this](QWidget*, QString title, QString text) -> QCoro::Task<void> {
            m_messages.append(title + QStringLiteral(": ") + text);
            co_return;
        };
        d.confirm = [this](QWidget*, QString title, QString) -> QCoro::Task<bool> {
            m_questions.append(title);
            co_return m_answer;
        };
        d.choosePdf = [this](QWidget*, QString, QString title) -> QCoro::Task<std::optional<QString>> {
            m_questions.append(QStringLiteral("PDF: ") + title);
            const std::optional<QString> chosen = m_pdf;
            co_return chosen;
        };
        d.reason = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> typed = m_reason;
            co_return typed;
        };
        d.showPdf = [this](QWidget*, QByteArray pdf, QString title, QString fileName) -> QCoro::Task<void> {
            m_shownPdfs.append(title + u'|' + fileName + u'|' + QString::number(pdf.startsWith("%PDF")));
            co_return;
        };
        d.openLocalFile = [this](QString path) {
            m_opened.append(path);
            return true;
        };
        d.autoCloseMessage = [this](QWidget*, QString text) -> QCoro::Task<void> {
            m_messages.append(QStringLiteral("auto: ") + text);
            co_return;
        };
        ZevaXmlDetailDialog::receiptPollIntervalMs() = 20;
        ZuvStorageArchive::outboxRoot() = m_files.filePath(QStringLiteral("outbox"));
        QFile pdf(m_files.filePath(QStringLiteral("potpisano.pdf")));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write(kPdf);
        pdf.close();
        m_pdf = pdf.fileName();
        m_window = test::shownWindow(QSize(1300, 820));
        new QVBoxLayout(m_window.get());
    }
    void TearDown() override
    {
        delete m_dialog;
        m_window.reset();
        ZevaXmlDetailDialog::dialogs() = {};
        ZevaXmlDetailDialog::receiptPollIntervalMs() = 3000;
        ZuvStorageArchive::outboxRoot().clear();
    }

    // The firm's archived documents on the server, and what waits in the outbox.
    QStringList archived() const
    {
        QStringList files;
        QDirIterator it(QDir(m_server->dataDir()).filePath(QStringLiteral("storage/%1/DOCUMENTS").arg(ZuvServerProcess::demoFirmId())),
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QFileInfo(it.next()).fileName());
        files.sort();
        return files;
    }
    QStringList outbox() const { return QDir(ZuvStorageArchive::outboxFolder(m_session)).entryList(QDir::Files, QDir::Name); }

    // The server route the dialog reads a document's detail from.
    QString detailPath(const QString& id, const QString& box) const
    {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("firm_id"), m_session.firmId());
        q.addQueryItem(QStringLiteral("pos_god"), QStringLiteral("2026"));
        q.addQueryItem(QStringLiteral("id"), id);
        q.addQueryItem(QStringLiteral("box"), box);
        return QStringLiteral("/zeva/xml-detail?") + q.toString();
    }

    // The register row of a demo document, as the list page passes it.
    ZevaDetailParams params(const QString& id, const QString& box) const
    {
        const auto answer = test::call(m_server->url(), "GET", detailPath(id, box), {}, m_session.token);
        EXPECT_EQ(answer.status, 200) << answer.detail().toStdString();
        const QJsonObject zeva = answer.body.value(QStringLiteral("zeva")).toObject();
        const QString status = box.endsWith(u'P') ? zeva.value(QStringLiteral("p_stat")).toString() : zeva.value(QStringLiteral("o_stat")).toString();
        return {m_server->url(), m_session.firmId(), QStringLiteral("2026"), zeva.value(QStringLiteral("auto")).toString(), id, box,
                QStringLiteral("D"), status, status};
    }

    ZevaXmlDetailDialog* open(const QString& id, const QString& box, const AppSession* session = nullptr, bool wait = true)
    {
        return open(params(id, box), session, wait);
    }
    // The register row read beforehand: asking for it calls the detail route, which would take a
    // fault meant for the dialog's own load.
    // The register page on its received receipts ("Ulazne prijemnice"), once its own first checks
    // have ended (the missing period offered and declined, so no automatic check follows), so that
    // a reload after a detail is the last. None when it does not get there.
    ZevaTabsPage* openReceivedReceipts()
    {
        zeva::test::openLocalDb(m_session);
        if (HasFatalFailure())
            return nullptr;
        // Shared: the hook outlives the test when a wait fails.
        const auto offered = std::make_shared<bool>(false);
        ZevaTabsPage::questions().confirm = [offered](QWidget*, QString, QString, QString, QString) -> QCoro::Task<bool> {
            *offered = true;
            co_return false;
        };
        auto* page = new ZevaTabsPage(m_session);
        m_window->layout()->addWidget(page);
        page->show();
        if (!waitUntil([&] {
                return *offered && !page->loading() && page->envReady() && !page->syncing() && !page->autoCheckRunning()
                       && !page->rows(QStringLiteral("UP")).isEmpty();
            }, 30000)) {
            ADD_FAILURE() << zeva::test::pageState(*page);
            return nullptr;
        }
        test::settle();
        page->tabs()->setCurrentIndex(3);
        test::settle();
        return page;
    }
    ZevaXmlDetailDialog* open(const ZevaDetailParams& row, const AppSession* session = nullptr, bool wait = true)
    {
        delete m_dialog;
        m_dialog = new ZevaXmlDetailDialog(session ? *session : m_session, row);
        m_dialog->onFinished = [this](bool result) { m_finished = result ? 1 : 0; };
        m_window->layout()->addWidget(m_dialog);
        m_dialog->show();
        if (wait) {
            EXPECT_TRUE(waitUntil([this] { return m_dialog->fresh() || !m_dialog->errorText().isEmpty(); }));
        }
        return m_dialog;
    }

    // The local replica of the demo register, downloaded; close it with closeReplica().
    ZevaRepository openReplica() const
    {
        zeva::test::openLocalDb(m_session);
        ZevaRepository repo(m_session);
        repo.setEserv(QStringLiteral("D"));
        repo.syncFromServer().waitForFinished();
        return repo;
    }

    // "Kreiraj prijemnicu" clicked; the editor once it shows, nothing when it does not.
    ZevaReceiptEditor* openReceiptEditor(ZevaXmlDetailDialog* d) const
    {
        QPushButton* create = d->actionButton(QStringLiteral("Kreiraj prijemnicu"));
        if (!create)
            return nullptr;
        QTest::mouseClick(create, Qt::LeftButton);
        ZevaReceiptEditor* editor = nullptr;
        waitUntil([&] {
            editor = m_window->findChild<ZevaReceiptEditor*>();
            return editor != nullptr;
        });
        return editor;
    }

    void setSefAnswer(const char* mode)
    {
        sql::Database db(QDir(m_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        db.execute(QStringLiteral("INSERT INTO _zeva_meta(key, value) VALUES('sef_test_answer', ?) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   {QString::fromLatin1(mode)});
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    // The local replica of each test in a folder of its own: tests of this program run in parallel,
    // and another one's download or cleanup must not rewrite the register this one reads.
    test::TempFolders m_folders;
    QTemporaryDir m_files;
    AppSession m_session;
    std::unique_ptr<QWidget> m_window;
    QPointer<ZevaXmlDetailDialog> m_dialog;
    QStringList m_messages;
    QStringList m_questions;
    QStringList m_shownPdfs;
    QStringList m_opened;
    bool m_answer = true;
    std::optional<QString> m_pdf;
    std::optional<QString> m_reason;
    int m_finished = -1;
};

} // namespace zuv::zeva_detail_test
