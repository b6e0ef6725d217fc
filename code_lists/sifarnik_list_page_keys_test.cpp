// Where the keys are on a list page after the work of its bar's buttons, as an operator meets
// it: real widgets offscreen over the real zuv_server.

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnik_list_page.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>

using namespace zuv;
using namespace zuv::test;

namespace {

class ListPageKeysTest : public CodeListSuite
{
};

} // namespace

// "NBS" greys the bar's buttons while the register answers; once its questions are answered (a
// new partner declined by Esc, a PIB the register does not know acknowledged by Enter) the keys
// are back on "NBS", not on the page's back arrow, where the next Enter would leave the list.
TEST_F(ListPageKeysTest, TheKeysComeBackToNbsAfterItsQuestions)
{
    auto* page = new SifarnikListPage(m_session, "partneri", "Poslovni partneri", {}, m_window.get());
    page->resize(m_window->size());
    page->show();
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    QPushButton* nbs = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == u"NBS")
            nbs = b;
    ASSERT_NE(nbs, nullptr);
    const qsizetype before = page->rows().size();
    for (const auto& [pib, answer, closeKey] : {std::tuple{"108279190", "Dodaj novog partnera", Qt::Key_Escape},
                                                std::tuple{"108999999", "U redu", Qt::Key_Return}}) {
        SCOPED_TRACE(pib);
        nbs->setFocus();
        ASSERT_TRUE(waitUntil([&] { return nbs->hasFocus(); }));
        key(nbs, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Proveri") && qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        field->selectAll();
        type(field, QString::fromLatin1(pib));
        key(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), QString::fromUtf8(answer)) != nullptr; }))
            << dialogText(m_window.get()).toStdString();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && ZuvDialogSurface::of(QApplication::focusWidget()); }));
        key(QApplication::focusWidget(), closeKey);
        ASSERT_TRUE(waitUntil([&] { return !ZuvDialogSurface::topmost(m_window.get()) && !page->isBusy(); }))
            << dialogText(m_window.get()).toStdString();
        EXPECT_TRUE(waitUntil([&] { return nbs->hasFocus(); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    }
    EXPECT_EQ(page->rows().size(), before) << "nothing was added";
    delete page;
}
