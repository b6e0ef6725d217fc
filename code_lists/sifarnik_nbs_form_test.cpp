// A new partner taken from the NBS register, as a supervisor meets its form in a program window of
// 1366 x 768: real widgets offscreen over the real zuv_server.

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_list_page.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_thin_scroll_bar.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace zuv;
using namespace zuv::test;

namespace {

class NbsFormTest : public CodeListSuite
{
};

} // namespace

// The register's company lands in "Novi unos" with every field whole inside the form's column and
// each filled value shown whole in its field.
TEST_F(NbsFormTest, TheRegistersCompanyStandsWholeInTheNewEntryFormAtTheDefaultSize)
{
    m_window->resize(1366, 768);
    ASSERT_TRUE(waitUntil([&] { return m_window->size() == QSize(1366, 768); }));
    auto* page = new SifarnikListPage(m_session, "partneri", "Poslovni partneri", {}, m_window.get());
    page->resize(m_window->size());
    page->show();
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    auto flow = page->nbsNewPartner();
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Proveri") != nullptr; }));
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
    surface->findChild<QLineEdit*>("pib")->setText(QStringLiteral("108279190"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Proveri"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Dodaj novog partnera")) << dialogText(m_window.get()).toStdString();
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr && edit->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return edit->field("naziv") && edit->field("naziv")->text() == u"Mlekara Zlatibor d.o.o."; }));
    EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral("Novi unos")));
    auto* scroll = qobject_cast<QScrollArea*>(edit->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    test::settle();
    int filled = 0;
    for (QLineEdit* field : edit->findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(edit))
            continue;
        const QRect at(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
        EXPECT_GE(at.left(), 0) << field->objectName().toStdString();
        EXPECT_LE(at.right(), scroll->viewport()->width()) << field->objectName().toStdString() << " is cut at its right";
        if (field->text().trimmed().isEmpty())
            continue;
        ++filled;
        // The text's room: the field less its frame and the text margins the style keeps.
        const int room = field->width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) - 4
                         - field->textMargins().left() - field->textMargins().right();
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), room)
            << field->objectName().toStdString() << " cuts \"" << field->text().toStdString() << "\" in " << field->width();
    }
    EXPECT_GE(filled, 3);
    saveScreenshot(m_window.get(), QStringLiteral("code_lists_nbs_new_entry_1366"));
    // The form scrolls by the program's thin bar: narrow, its thumb painted dark over the form.
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the form is taller than its column";
    EXPECT_NE(qobject_cast<ZuvThinScrollBar*>(bar), nullptr);
    EXPECT_LE(bar->width(), 12);
    const QImage painted = bar->grab().toImage();
    EXPECT_TRUE(paintedSomewhere(painted, painted.rect(), QColor(0x88, 0x88, 0x88)));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; }));
}
