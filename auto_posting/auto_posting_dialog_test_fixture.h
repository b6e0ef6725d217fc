#pragma once

// The posting window's tests share this fixture: the window on a real zuv_server, shown on its own
// or in its inner window of the desktop, the list drawn, its columns and dialogs found, and one
// received invoice written as a batch of its own.

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "testing/auto_posting_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace zuv::auto_posting_dialog_test {

using zuv::test::ZuvServerProcess;

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

class AutoPostingWindow : public test::AutoPostingServerSuite
{
protected:
    // The desktop in the test's window, as the program shows it.
    ZuvDesktopWorkspace* showDesktop() { return test::showDemoDesktop(m_window.get()); }
    // eKnjiženje in its inner window, as its strip button opens it, once its list has loaded;
    // none when it did not load.
    AutoPostingApp* openInInnerWindow(ZuvDesktopWorkspace* desktop)
    {
        QPointer<AutoPostingApp> app;
        desktop->openPage(QStringLiteral("eknjizenje"), QStringLiteral("eKnjiženje"), [&](QWidget* parent) {
            app = new AutoPostingApp(session(), parent);
            return app.data();
        });
        const bool loaded = waitUntil([&] { return app && app->isVisible() && app->loadCount() > 0 && !app->isBusy(); }, 15000);
        return loaded ? app.data() : nullptr;
    }
    AutoPostingApp* open(const QString& letters = QStringLiteral("RFx")) { return open(session(letters)); }
    AutoPostingApp* open(const AppSession& s)
    {
        auto* app = new AutoPostingApp(s, m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > 0 || (!app->isBusy() && !app->errorText().isEmpty()); }, 15000));
        EXPECT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
        return app;
    }
    static QString labelText(QWidget* root, const char* name)
    {
        auto* label = root->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    }
    // The list drawn with every shown row, a few at least (the demo firm has them).
    static bool shownList(AutoPostingApp* app, ZuvTable* table)
    {
        return waitUntil([&] { return table->displayedCount() == app->shownRows().size() && table->displayedCount() > 2; }, 15000);
    }
    static QHash<QString, int> columnIndexes(const ZuvTable* table)
    {
        QHash<QString, int> at;
        for (int c = 0; c < table->config().columns.size(); ++c)
            at.insert(table->config().columns[c].key, c);
        return at;
    }
    static QDialog* shownDialog(const char* name) { return test::shownDialogNamed(name); }
    static QPushButton* button(QWidget* root, const QString& textStart) { return test::buttonStarting(root, textStart); }

    // One received invoice written by the service as a batch of its own, the way a posting from the
    // window leaves it: prepared here, its target from the server's preview.
    static QString postOneInvoice()
    {
        const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
        const ZuvRecord rules = ZUV_WAIT(repo.call(QStringLiteral("rules/read")));
        const QString pib = QString::fromStdString(test::textAt(rules, "effective/0/partner")).section(u':', 0, 0);
        const QString id = QStringLiteral("90030003");
        ZuvRecord input = test::xmlInput(
            test::storedInvoiceXml(s_server->url(), s_token, ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), id));
        input->set(QStringLiteral("invoice_id"), id);
        input->set(QStringLiteral("eserv"), QStringLiteral("M"));
        input->set(QStringLiteral("apl"), QStringLiteral("eF"));
        const auto entry = [](const char* account, const char* side, const char* amount, const char* mode) {
            return ZuvValue(apMap({{"account", account}, {"side", side}, {"amount", amount}, {"mode", mode}}));
        };
        input->set(QStringLiteral("rules"),
                   apList({ZuvValue(apMap({{"id", "1"}, {"partner", pib}, {"document_type", "381"},
                                           {"destination", "F"}, {"vnal", "20"},
                                           {"entries", apList({entry("5400", "D", "nIzn - nRab", "L"), entry("2700", "D", "nPor", "S"),
                                                               entry("4350", "P", "nIzn - nRab + nPor", "L")})}}))}));
        ZuvList chart;
        for (const char* account : {"5400", "2700", "4350"})
            chart.emplace_back(apMap({{"SIFRA", account}, {"FAX", account[0] == '4' ? "4" : ""}}));
        input->set(QStringLiteral("tables"), ZuvValue(apMap({{"S_KP", apList(std::move(chart))},
                                                             {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", "20"}}))})}})));
        const ZuvRecord proposal = prepareAutoPostingLocally(input, apMap(), [] { return qint64(7); });
        if (!apGet(proposal, u"can_post").logical())
            return QStringLiteral("the proposal cannot be posted");
        const ZuvRecord preview = ZUV_WAIT(repo.call(
            QStringLiteral("post/preview"),
            apMap({{"documents", apList({ZuvValue(apMap({{"destination", "F"}, {"vnal", "20"}, {"datum", "2026-03-09"},
                                                          {"document_date", "2026-03-09"}, {"order_method", "last"}}))})}})));
        const ZuvRecord item = apMap({{"proposal", ZuvValue(proposal)},
                                      {"proposal_revision", apGet(proposal, u"proposal_revision")},
                                      {"target", apGet(apItems(apGet(preview, u"results")).at(0), u"target")}});
        const ZuvRecord written = ZUV_WAIT(repo.call(QStringLiteral("post/batch"), apMap({{"items", apList({ZuvValue(item)})}})));
        return QString::fromStdString(test::textAt(written, "results/0/ok"));
    }

};

} // namespace zuv::auto_posting_dialog_test
