// The VAT parameter dialog in a narrow window: it keeps inside the window and its buttons' labels
// stay whole.
#include "vat/pdv_page_test_fixture.h"

#include "testing/zuv_wait.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

using namespace zuv;
using namespace zuv::pdv_page_test;

namespace {

// The dialog opens from the page's own button, so the test covers the layout a user meets in a
// window 640 wide.
TEST_F(PdvPageTest, TheVatParametersKeepTheirButtonsWholeAt640)
{
    m_window->resize(640, 560);
    PdvPage* page = open();
    press(page->parametersButton());
    PdvConfigForm* form = nullptr;
    // The form is looked up on each poll until it exists, has loaded and is idle. A timeout prints
    // its message, or nothing when no form appeared.
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<PdvConfigForm*>()) && form->loaded() && !form->busy(); }))
        << (form ? form->message().toStdString() : std::string());
    const QRect window(QPoint(0, 0), m_window->size());
    for (QPushButton* b : {form->reloadButton(), form->deleteButton(s("firm")), form->saveButton()}) {
        // A hidden button takes no part in the layout, so its size says nothing.
        if (!b->isVisible())
            continue;
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
        // A button's position is relative to its parent, so mapTo brings its corner into window
        // coordinates before the comparison.
        EXPECT_TRUE(window.contains(QRect(b->mapTo(m_window.get(), QPoint(0, 0)), b->size()))) << b->text().toStdString();
    }
    zuv::test::saveScreenshot(m_window.get(), s("vat_parameters_640"));
    // Closing may delete the form; the QPointer then turns null, and the wait accepts a deleted
    // form or a hidden one.
    QPointer<PdvConfigForm> held(form);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }, 5000));
}

} // namespace
