// A saved record as the user meets it: a record's header lines and "PDF" opening the viewer under
// the record's kind and id; a return's tabs each ending in "PDF" at the left and "Zatvori" at the
// right.

#include "vat/pdv_sef_saved_form.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The dialog runs as a coroutine while the test turns the event loop. Widgets are found by object
// name or type in the window's tree; the PDF viewer is opened and closed with Escape, and closing
// the form then lets the coroutine finish.
TEST(PdvSefSavedForm, ARecordsPdfIsNamedByItsKindAndId)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(1400, 900));
    const ZuvJsonMap document =
        zuvParseJson(QByteArray(R"({"TaxId": "101234569", "Status": "Sent", "VatPeriodStart": "2026-03-01", "VatPeriodEnd": "2026-03-31"})")).map();
    PdvSavedFormOptions options;
    options.fields = {zuvParseJson(QByteArray(R"({"path": ["TaxId"], "label": "PIB obveznika", "type": "text", "readonly": true})")).map()};
    // Becomes true when showPdvSavedForm has finished. The coroutine below writes it through a
    // reference, so the variable has to outlive it.
    bool closed = false;
    // The lambda captures nothing and takes its data as parameters: these are copied into the
    // coroutine frame, while captures would be gone with the temporary lambda after the first
    // suspension. The QCoro task starts at once and runs on after the returned object is dropped.
    [](QWidget* context, ZuvJsonMap record, PdvSavedFormOptions shown, bool& done) -> QCoro::Task<void> {
        QCoro::Task<void> open = showPdvSavedForm(context, test::demoSession(), record, s("15"), s("PE"), s("record"), s("eFaktura"), shown);
        co_await std::move(open);
        done = true;
    }(window.get(), document, options, closed);

    QPushButton* pdf = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pdf = window->findChild<QPushButton*>(s("pdv-saved-pdf"));
        return pdf && pdf->isVisible();
    }, 30000));
    test::settle();
    QStringList lines;
    // Hidden labels are left out, so the lines are what the user sees; the joined list in the
    // failure messages shows them when one is missing.
    for (QLabel* l : window->findChild<QWidget*>(s("pdv-saved-form"))->findChildren<QLabel*>())
        if (l->isVisible())
            lines.append(l->text());
    EXPECT_TRUE(lines.contains(s("Pojedinačna evidencija · ID 15"))) << lines.join(u'|').toStdString();
    // The options give no statusText, so the raw status stands in the line.
    EXPECT_TRUE(lines.contains(s("SEF eFaktura · PIB 101234569 · Status: Sent"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(s("Period: 01.03.2026 — 31.03.2026"))) << lines.join(u'|').toStdString();

    QTest::mouseClick(pdf, Qt::LeftButton);
    ZuvPdfPage* viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvPdfPage* p : window->findChildren<ZuvPdfPage*>())
            if (p->isVisible())
                viewer = p;
        return viewer != nullptr;
    }, 30000));
    EXPECT_EQ(viewer->fileName(), s("PDV_PE-15.pdf"));
    EXPECT_EQ(viewer->title(), s("Pojedinačna evidencija · ID 15"));
    // Closing may hide the viewer or delete it. The QPointer turns null on deletion, so the wait
    // below covers both without touching a dead object.
    QPointer<ZuvPdfPage> held(viewer);
    // The key is sent to the widget with the focus, so the test first waits until that lies inside
    // the viewer; too early, Escape could reach the form instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && viewer->isAncestorOf(QApplication::focusWidget()); }, 30000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held || !held->isVisible(); }, 30000));

    const QList<QPushButton*> buttons = window->findChild<QWidget*>(s("pdv-saved-form"))->findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (b->isVisible() && b->text() == s("Zatvori"))
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 30000));
}

TEST(PdvSefSavedForm, EveryTabOfAReturnEndsInItsPdfAndClose)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(1400, 900));
    const ZuvJsonMap document = zuvParseJson(QByteArray(R"({"TaxId": "101234569", "Appendix1": {"_1_1_TaxableAmount20": "1000"},
        "_1_1_TaxableAmount20": "1000"})")).map();
    bool closed = false;
    [](QWidget* context, ZuvJsonMap record, bool& done) -> QCoro::Task<void> {
        QCoro::Task<void> open = showPdvSavedForm(context, test::demoSession(), record, s("1017"), s("PPP"), s("record"), s("M"));
        co_await std::move(open);
        done = true;
    }(window.get(), document, closed);

    QTabWidget* tabs = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        tabs = window->findChild<QTabWidget*>(s("pdv-saved-tabs"));
        return tabs && tabs->isVisible() && tabs->count() == 3;
    }, 30000));
    // Pages of unselected tabs are hidden, so the visibility test limits the result to the tab in
    // front, also when the whole form is searched.
    const auto shownButtons = [](QWidget* in) {
        QList<QPushButton*> out;
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->isVisible() && (b->text() == s("PDF") || b->text() == s("Zatvori")))
                out.append(b);
        return out;
    };
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        test::settle();
        QWidget* table = tabs->widget(i);
        const QList<QPushButton*> buttons = shownButtons(table);
        ASSERT_EQ(buttons.size(), 2) << tabs->tabText(i).toStdString();
        // findChildren follows the object tree, not the screen, so the two buttons are told apart
        // by their text.
        QPushButton* pdf = buttons[0]->text() == s("PDF") ? buttons[0] : buttons[1];
        QPushButton* close = buttons[0] == pdf ? buttons[1] : buttons[0];
        // Both rectangles are in the page's coordinates, so they compare even if the buttons have
        // different parents. On a page 1200 wide, PDF has to start left of 300 and Zatvori has to
        // end right of 900.
        const QRect p(pdf->mapTo(table, QPoint(0, 0)), pdf->size());
        const QRect c(close->mapTo(table, QPoint(0, 0)), close->size());
        EXPECT_EQ(p.center().y(), c.center().y()) << "one bottom line in " << tabs->tabText(i).toStdString();
        EXPECT_LT(p.left(), table->width() / 4) << "PDF at the left";
        EXPECT_GT(c.right(), table->width() * 3 / 4) << "Zatvori at the right";
        EXPECT_GT(p.top(), table->height() * 3 / 4) << "at the bottom";
        // The return is named once, above the tabs; a tab starts with its form, not a title line.
        for (QLabel* l : table->findChildren<QLabel*>())
            EXPECT_FALSE(l->isVisible() && l->text().startsWith(s("Sačinjena prijava ID 1017")))
                << l->text().toStdString() << " in " << tabs->tabText(i).toStdString();
    }
    EXPECT_EQ(shownButtons(window->findChild<QWidget*>(s("pdv-saved-form"))).size(), 2) << "no second Zatvori under the tabs";
    test::saveScreenshot(window.get(), s("vat_sef_saved_return_p2"));

    QPushButton* close = nullptr;
    // The loop left the last tab in front, so this is its Zatvori, pressed by key here and by
    // mouse in the test above.
    for (QPushButton* b : shownButtons(tabs->currentWidget()))
        if (b->text() == s("Zatvori"))
            close = b;
    ASSERT_NE(close, nullptr);
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 30000));
}

} // namespace
