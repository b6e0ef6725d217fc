/*
 * Starts a server process for each test, opens the local database against it and shows a window in
 * which a test places one editor. The editor's message and question hooks are swapped for
 * coroutines that finish at once and record what was shown, so no test waits for a click. Hooks
 * and polling limits are static state shared by the whole process, so SetUp sets them and TearDown
 * puts them back. The helpers build on open(): a test opens the editor, fills it, and may attach
 * files or save.
 */
#pragma once

// The note editor's tests share one fixture: the editor opened over a zuv_server of its own, with its
// messages and questions answered through the editor's hooks.

#include "zeva/zeva_edit_dialog.h"
#include "zeva/zeva_lookup_dialogs.h"
#include "zeva/zeva_drafts.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "app/session/zuv_device_config.h"
#include "code_lists/common/sef_unit_picker.h"
#include "code_lists/sifarnici_home.h"
#include "ui/desktop/zuv_services.h"
#include "code_lists/sifarnik_list_page.h"
#include "platform/sef_units.h"
#include "ui/table/zuv_table.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_row.h"
#include "zeva/zeva_tabs_page.h"
#include "zeva/zeva_test_support.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include "platform/app_error.h"
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace zuv::zeva_editor_test {

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;

class ZevaEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs,
        // so it must cope with a null window and editor.
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        zeva::test::openLocalDb(session());
        ZevaRepository repo(session());
        repo.setEserv(QStringLiteral("D"));
        repo.syncFromServer().waitForFinished();
        ZevaEditor::pollIntervalMs() = 30;
        // The hook captures this fixture, so it must not outlive the test; TearDown clears it.
        ZevaEditor::dialogs().message = [this](QWidget*, QString title, QString text) -> QCoro::Task<void> {
            m_titles.append(title);
            m_messages.append(text);
            co_return;
        };
        // Every question is answered yes and only its title is kept. A test that needs a refusal
        // has to replace this hook after SetUp.
        ZevaEditor::dialogs().confirm = [this](QWidget*, QString title, QString) -> QCoro::Task<bool> {
            m_questions.append(title);
            co_return true;
        };
        m_window = test::shownWindow(QSize(1100, 760));
        // open() adds the editor through the window's layout, which would be null without this
        // line.
        new QVBoxLayout(m_window.get());
        // The partner's F2 opens the code lists' own page, as the program's windows have it.
        (new ZuvServices(m_window.get()))->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
    }
    void TearDown() override
    {
        // The editor goes before its parent window. If a test has already destroyed it, the
        // QPointer is null and the delete does nothing.
        delete m_editor;
        m_window.reset();
        ZevaEditor::dialogs() = {};
        ZevaEditor::pollIntervalMs() = 3000;
        // SetUp leaves this limit alone; it is restored here for tests that change it.
        ZevaEditor::maxPolls() = ZevaEditor::kMaxPolls;
        ZevaTabsPage::questions() = {};
        LocalDb::instance().close().waitForFinished();
    }

    // Created on first use, which is in SetUp once the server runs, then reused so that all
    // callers in a test share one session.
    AppSession session() const
    {
        if (!m_session)
            m_session = zeva::test::demoSession(*m_server);
        return *m_session;
    }

    ZevaEditor* open()
    {
        m_editor = new ZevaEditor(session(), {{"odrediste", QVariantMap{{"sifra_objekta_otpreme", "1"}, {"ulica_otpreme", "Magacinska"}}}});
        m_window->layout()->addWidget(m_editor);
        m_editor->show();
        // The number field starts empty and is filled asynchronously, so the editor is returned
        // only once it has text. A timeout records a failure but still returns the editor.
        EXPECT_TRUE(waitUntil([this] { return !m_editor->field(QStringLiteral("broj_otpremnice"))->text().isEmpty(); }));
        return m_editor;
    }

    // A note filled for the third partner and saved as a prepared draft on the server; the editor
    // is hidden afterwards. False (with the messages shown meanwhile) when the save did not succeed.
    ::testing::AssertionResult saveDraftNote()
    {
        ZevaEditor* e = open();
        fill(e, partnerPib(3));
        std::optional<ZevaEditResult> result;
        // Set before the save starts, so that the outcome cannot be missed.
        e->onFinished = [&](ZevaEditResult r) { result = r; };
        test::runTask(e->saveDocument());
        e->hide();
        // An empty optional also differs from Saved, so a save that never reports a result counts
        // as a failure.
        if (result != ZevaEditResult::Saved)
            return ::testing::AssertionFailure() << m_messages.join(u'|').toStdString();
        return ::testing::AssertionSuccess();
    }

    // The index counts from 1 in order of sifra: partnerPib(3) uses OFFSET 2 and gives the third
    // row. It reads the server's own database file, not the local one.
    QString partnerPib(int index) const
    {
        sql::Database db(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        return db.scalar(QStringLiteral("SELECT pib FROM s_pp ORDER BY sifra LIMIT 1 OFFSET ?"), {index - 1});
    }

    // A PDF without an extension and a text file beside it.
    void attach(ZevaEditor* e)
    {
        QFile pdf(m_files.filePath(QStringLiteral("ugovor")));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
        // Closing flushes the content to disk before the editor is given the path.
        pdf.close();
        QFile txt(m_files.filePath(QStringLiteral("napomena.txt")));
        ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
        txt.write("Lomljivo, ne slagati.\n");
        txt.close();
        e->addAttachment(pdf.fileName());
        e->addAttachment(txt.fileName());
    }

    // Only the first goods row is filled, and its four cells must already exist, since item()
    // returns null for a cell without one. The note's number is left as open() found it.
    void fill(ZevaEditor* e, const QString& pib)
    {
        e->field(QStringLiteral("primalac.naziv"))->setText(QStringLiteral("Kupac d.o.o."));
        e->field(QStringLiteral("primalac.pib"))->setText(pib);
        e->field(QStringLiteral("primalac.ulica"))->setText(QStringLiteral("Kupčeva 2"));
        e->field(QStringLiteral("primalac.mesto"))->setText(QStringLiteral("Beograd"));
        e->field(QStringLiteral("odrediste.ulica"))->setText(QStringLiteral("Kupčeva 2"));
        e->field(QStringLiteral("odrediste.mesto"))->setText(QStringLiteral("Beograd"));
        e->field(QStringLiteral("vozilo.registracija"))->setText(QStringLiteral("NS-123-AB"));
        e->field(QStringLiteral("vozac.ime"))->setText(QStringLiteral("Pera"));
        e->field(QStringLiteral("vozac.prezime"))->setText(QStringLiteral("Perić"));
        e->goods()->item(0, 0)->setText(QStringLiteral("1001"));
        e->goods()->item(0, 1)->setText(QStringLiteral("Hleb"));
        e->goods()->item(0, 2)->setText(QStringLiteral("kom"));
        e->goods()->item(0, 3)->setText(QStringLiteral("10,5"));
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    // Mutable because the const session() fills it on first call.
    mutable std::optional<AppSession> m_session;
    QTemporaryDir m_files;
    test::TempFolders m_folders;
    std::unique_ptr<QWidget> m_window;
    QPointer<ZevaEditor> m_editor;
    // Titles and messages are appended together, so equal indexes belong to the same message;
    // questions are kept apart.
    QStringList m_titles;
    QStringList m_messages;
    QStringList m_questions;
};

} // namespace zuv::zeva_editor_test
