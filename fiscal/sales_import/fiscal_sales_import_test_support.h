#pragma once

// What the fiscal sales screens' tests share: the real zuv_server with its demo firm, the local
// code lists opened and synchronised as opening a firm does, a shown main window, and server calls
// through the screens' own repository.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "code_lists/sifarnici_home.h"
#include "fiscal/sales_import/fiscal_sales_repository.h"
#include "platform/app_error.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_reader.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv::test {

class FiscalSalesScreenSuite : public server::test::ServerSuite
{
protected:
    void SetUp() override
    {
        // Enter presses the focused button, as the program-wide widget rules have it.
        ZuvWidgetRules::ensureInstalled();
        m_folders = std::make_unique<TempFolders>();
        m_session = session();
        ASSERT_NO_FATAL_FAILURE(openFirmLocalLists(m_session, {"r_vnal", "s_mag", "s_roba", "s_pp", "s_tbr"}));
        m_window = shownWindow(QSize(1500, 1000));
        // The code lists' F2 opens their own list page, as the program's windows have it.
        (new ZuvServices(m_window.get()))->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
    }
    void TearDown() override
    {
        m_window.reset();
        closeFirmLocalLists();
        ServerSuite::TearDown();
    }

    static AppSession session()
    {
        return demoAppSession(*s_server, s_token,
                              {.firmName = QStringLiteral("Demo firma d.o.o."), .firmPib = QStringLiteral("101234569")});
    }

    // The reply, with a test failure carrying the server's text when the call fails: a task that
    // throws must not reach QCoro::waitFor.
    ZuvJsonMap call(const QString& operation, ZuvJsonMap arguments = {})
    {
        QString error;
        ZuvJsonMap reply = ZUV_WAIT(callOf(FiscalSalesRepository(m_session), operation, std::move(arguments), &error));
        EXPECT_EQ(error, QString()) << operation.toStdString();
        return reply;
    }

    std::unique_ptr<TempFolders> m_folders;
    AppSession m_session;
    std::unique_ptr<QWidget> m_window;

private:
    static QCoro::Task<ZuvJsonMap> callOf(FiscalSalesRepository repo, QString operation, ZuvJsonMap arguments, QString* error)
    {
        try {
            co_return co_await repo.call(operation, std::move(arguments));
        } catch (const AppError& e) {
            *error = e.message();
        }
        co_return ZuvJsonMap();
    }
};

// F1 pressed at the widget, as a user presses it: the help window of the import's topic, once
// shown over the widget's dialog (nullptr when none came). The window says no text is stored.
inline QWidget* fiscalSalesHelpAfterF1(QWidget* at)
{
    // Signed in, without a local help folder: the reader opens and says so.
    QWidget* dialog = at->window();
    auto* services = new ZuvServices(dialog);
    services->setObjectName(QStringLiteral("fiscalSalesTestHelp"));
    ZuvHelp::give(*services, {[] { return true; }, {}, {}, {}});
    QApplication::setActiveWindow(dialog);
    at->setFocus();
    QTest::keyClick(at, Qt::Key_F1);
    ZuvHelpReader* help = nullptr;
    const bool shown = QTest::qWaitFor([&] { return (help = dialog->findChild<ZuvHelpReader*>()) && !help->loading(); }, 15000);
    if (!shown)
        return nullptr;
    EXPECT_EQ(help->heading(), "Pomoć — RI-ZUZ — fiskalna prodaja");
    EXPECT_EQ(help->errorText(), "Lokalni DOC nije dostupan.");
    return help;
}

// Closed by the key, the dialog under it still open.
inline bool fiscalSalesHelpClosedBy(QWidget* help, Qt::Key key)
{
    QWidget* dialog = help->window();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && help->isAncestorOf(focus) ? focus : help, key);
    const bool closed = QTest::qWaitFor([&] { return !dialog->findChild<ZuvHelpReader*>(); }, 15000) && dialog->isVisible();
    delete dialog->findChild<ZuvServices*>(QStringLiteral("fiscalSalesTestHelp"), Qt::FindDirectChildrenOnly);
    return closed;
}

// Every shown button of the dialog as a user meets it at the dialog's width: inside the dialog,
// at least as wide as its text needs, and over no other button.
inline void expectButtonsWholeAndApart(QWidget* dialog)
{
    QList<QPair<QString, QRect>> seen;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(dialog) || b->window() != dialog)
            continue;
        const QRect at(b->mapTo(dialog, QPoint()), b->size());
        EXPECT_TRUE(dialog->rect().contains(at)) << b->text().toStdString() << " stands outside the dialog";
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " is cut";
        for (const auto& [text, other] : seen)
            EXPECT_FALSE(at.intersects(other)) << b->text().toStdString() << " covers " << text.toStdString();
        seen.append({b->text(), at});
    }
}

} // namespace zuv::test
