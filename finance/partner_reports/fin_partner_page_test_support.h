#pragma once

// What the partner report pages' tests share: the demo server, a window to place a page in, the
// show button pressed by its key, and waits for what the user sees.

#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_row_picker.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "finance/partner_reports/fin_partner_code_choice.h"
#include "finance/reports/fin_report_pages.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace zuv::test {

inline bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

// A code typed over a code field's text (none: the field emptied) and taken by Enter, as the
// operator does; true once the field holds it.
inline bool chooseCode(FinCodeChoice* choice, const QString& code)
{
    QLineEdit* edit = choice->edit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, code);
    QTest::keyClick(edit, Qt::Key_Return);
    return waitFor([choice, code] { return choice->code() == code.trimmed() && choice->edit()->text() == code.trimmed(); });
}

// The code list a field's F2 opened over `window`, once it shows; none when none does.
inline ZuvSifarnikRowsDialog* openedPicker(QWidget* window)
{
    ZuvSifarnikRowsDialog* picker = nullptr;
    waitFor([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window);
        picker = surface ? surface->findChild<ZuvSifarnikRowsDialog*>() : nullptr;
        return picker && picker->isVisible();
    });
    return picker;
}

class PartnerPageSuite : public DemoServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("LOCALAPPDATA", m_dir.filePath(QStringLiteral("local")).toUtf8());
        m_session = demoSession({.firmName = kDemoFirmName});
        m_window = shownWindow(QSize(1500, 900));
        new QVBoxLayout(m_window.get());
        // The cards opened from the reports leave the test window's size.
        m_sizing = new ZuvServices(m_window.get());
        m_sizing->provide(FinLedgerWindowSizing{[](FinLedgerPage*) {}});
    }
    void TearDown() override
    {
        m_window.reset();
    }
    // Where the window's reports are saved, in place of the platform's save dialog (none: the dialog).
    void saveReportsTo(FinSaveLocationProvider where)
    {
        if (!m_files)
            m_files = new ZuvServices(m_window.get());
        m_files->provide(FinReportFiles{std::move(where)});
    }
    // The page in the window, once its start has ended.
    template <typename Page>
    Page* place(Page* page)
    {
        m_window->layout()->addWidget(page);
        page->show();
        EXPECT_TRUE(waitFor([page] { return page->startLoaded() && !page->loading(); })) << page->message().toStdString();
        return page;
    }
    // The show button pressed by the key the user presses on it, the parameters unfolded first.
    static void runByKeys(FinLedgerPage* page)
    {
        const int before = page->runsEnded();
        if (!page->parametersOpen())
            QTest::mouseClick(page->parametersToggle(), Qt::LeftButton);
        page->showButton()->setFocus();
        QTest::keyClick(page->showButton(), Qt::Key_Space);
        ASSERT_TRUE(waitFor([page, before] { return page->runsEnded() > before && !page->loading(); })) << page->message().toStdString();
    }
    // The find dialog on screen, or none.
    static QWidget* visibleFindDialog()
    {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == u"finFindDialog" && w->isVisible())
                return w;
        return nullptr;
    }
    // "Pronađi" pressed by its key, the text typed into the find dialog and Enter; the window in
    // front again afterwards, as the window manager brings it back.
    void findByKeys(FinLedgerPage* page, const QString& typed)
    {
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        page->findButton()->setFocus();
        QTest::keyClick(page->findButton(), Qt::Key_Space);
        QWidget* dialog = nullptr;
        EXPECT_TRUE(waitFor([&dialog] { return (dialog = visibleFindDialog()) != nullptr; }));
        if (!dialog)
            return;
        auto* text = dialog->findChild<QLineEdit*>(QStringLiteral("finFindText"));
        QTest::keyClicks(text, typed);
        QTest::keyClick(text, Qt::Key_Return);
        EXPECT_TRUE(waitFor([held = QPointer<QWidget>(dialog)] { return !held || !held->isVisible(); }));
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }
    QTemporaryDir m_dir;
    AppSession m_session;
    std::unique_ptr<QWidget> m_window;
    QPointer<ZuvServices> m_files;
    QPointer<ZuvServices> m_sizing;
};

} // namespace zuv::test
