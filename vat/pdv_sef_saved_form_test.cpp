// A saved record other than a return as the user meets it: its header lines, and "PDF" opening the
// viewer under the record's kind and id.

#include "vat/pdv_sef_saved_form.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(PdvSefSavedForm, ARecordsPdfIsNamedByItsKindAndId)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(1400, 900));
    const ZuvJsonMap document =
        zuvParseJson(QByteArray(R"({"TaxId": "101234569", "Status": "Sent", "VatPeriodStart": "2026-03-01", "VatPeriodEnd": "2026-03-31"})")).map();
    PdvSavedFormOptions options;
    options.fields = {zuvParseJson(QByteArray(R"({"path": ["TaxId"], "label": "PIB obveznika", "type": "text", "readonly": true})")).map()};
    bool closed = false;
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
    for (QLabel* l : window->findChild<QWidget*>(s("pdv-saved-form"))->findChildren<QLabel*>())
        if (l->isVisible())
            lines.append(l->text());
    EXPECT_TRUE(lines.contains(s("Pojedinačna evidencija · ID 15"))) << lines.join(u'|').toStdString();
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
    QPointer<ZuvPdfPage> held(viewer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && viewer->isAncestorOf(QApplication::focusWidget()); }, 30000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held || !held->isVisible(); }, 30000));

    const QList<QPushButton*> buttons = window->findChild<QWidget*>(s("pdv-saved-form"))->findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (b->isVisible() && b->text() == s("Zatvori"))
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 30000));
}

} // namespace
