// The first goods article the fiscal sales import asks for, saved through the edit dialog on the
// real server.

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnici_home.h"
#include "code_lists/first_fiscal_article.h"
#include "code_lists/common/goods_tariff_dropdown.h"
#include "code_lists/sifarnik_dialogs.h"

#include "platform/app_error.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using namespace zuv;
using namespace zuv::test;

namespace {

// Runs createFirstFiscalArticle() as a task beside the test, because the coroutine waits on a
// dialog that the test itself has to operate. start() launches it, dialog() waits for the form,
// and the outcome lands in m_result or, for an AppError, in m_failure. The tests poll these two
// fields to learn that the run has ended.
class FirstArticleTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        CodeListSuite::SetUp();
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
    }

    void start(const QVariantMap& article, const AppSession* session = nullptr)
    {
        m_result.reset();
        m_failure.clear();
        // The lambda captures nothing and gets all it needs as parameters: those are copied into
        // the coroutine's frame, while captures would sit in the temporary lambda object and be
        // gone after the first suspension.
        m_running = std::make_unique<QCoro::Task<void>>(
            [](FirstArticleTest* self, AppSession s, QVariantMap a) -> QCoro::Task<void> {
                try {
                    self->m_result = co_await createFirstFiscalArticle(self->m_window.get(), s, a);
                } catch (const AppError& e) {
                    self->m_failure = e.message();
                }
            }(this, session ? *session : m_session, article));
    }
    SifarnikEditDialog* dialog()
    {
        SifarnikEditDialog* d = nullptr;
        // A failure ends the wait too, so a refused run gives null at once instead of using up the
        // timeout; callers must check the pointer.
        EXPECT_TRUE(waitUntil([&] { return (d = m_window->findChild<SifarnikEditDialog*>()) != nullptr || !m_failure.isEmpty(); }));
        return d;
    }

    std::unique_ptr<QCoro::Task<void>> m_running;
    // Empty while the coroutine runs; false is a finished run that saved nothing, so tests check
    // has_value() before the value.
    std::optional<bool> m_result;
    QString m_failure;
};

} // namespace

// Follows an article from proposal to stored row. The unit is sent as an empty text, which the
// form has to show as "kom".
TEST_F(FirstArticleTest, ConfirmedArticleIsSavedWithItsCodeAndTheGoodsListReloads)
{
    start({{"name", "Hleb beli 500g"}, {"ean", "8600000000017"}, {"unit", ""}});
    SifarnikEditDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->field("sifra")->text(), "0000000000001");
    EXPECT_EQ(d->field("naziv")->text(), "Hleb beli 500g");
    EXPECT_EQ(d->field(sifarnikGoodsUnitField(m_session))->text(), "kom");
    ASSERT_NE(d->tariff(), nullptr);
    // The tariff choices load on their own after the form appears, so the list is read only once
    // it reports being loaded.
    ASSERT_TRUE(waitUntil([&] { return d->tariff()->isLoaded(); }));
    QStringList offered;
    for (int i = 0; i < d->tariff()->choice()->count(); ++i)
        offered.append(d->tariff()->choice()->itemText(i));
    EXPECT_EQ(offered, (QStringList{"— Bez tarifnog broja —", "1 — Opšta stopa", "2 — Posebna stopa", "3 — Knjige i udžbenici (E) #11"}));
    // The choice takes the form's width, as the fields around it do, and every field and button
    // of the form stands whole beside the column's scroll bar, none cut at its right edge.
    EXPECT_EQ(d->tariff()->choice()->width(), d->field("naziv")->width());
    // A QScrollArea makes its content a child of its viewport, so the area itself is two parents
    // above the form. A null on the way stays null through the cast and fails the assertion below.
    auto* scroll = qobject_cast<QScrollArea*>(d->parentWidget() ? d->parentWidget()->parentWidget() : nullptr);
    ASSERT_NE(scroll, nullptr);
    QWidget* view = scroll->viewport();
    for (QWidget* w : d->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w)))
            continue;
        // Positions are mapped to the viewport, so nested widgets share one origin. QRect::right()
        // is the last pixel inside: 100 pixels from x = 0 end at 99, which is why equal edges
        // still fit.
        const QRect shown(w->mapTo(view, QPoint(0, 0)), w->size());
        EXPECT_LE(shown.right(), view->rect().right()) << w->objectName().toStdString() << " ends at " << shown.right()
                                                        << ", the column at " << view->rect().right();
    }
    saveScreenshot(m_window.get(), "first_fiscal_article_dialog");
    d->tariff()->choice()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the test
    // emits it by hand.
    emit d->tariff()->choice()->activated(1);
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Snimi"));
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value() || !m_failure.isEmpty(); })) << m_failure.toStdString();
    EXPECT_TRUE(m_result.value_or(false)) << m_failure.toStdString();
    // The row can be read without a further wait, since the coroutine answers true only after its
    // reload of s_roba has finished.
    EXPECT_TRUE(SifarnikRepository(m_session).rowInRam("s_roba", "0000000000001"));
    EXPECT_EQ(SifarnikRepository(m_session).rowInRam("s_roba", "0000000000001").value("matbr"), "8600000000017");
    // Index 1 was "1 — Opšta stopa", and the goods row is expected to hold its code, "1", in fax.
    EXPECT_EQ(SifarnikRepository(m_session).rowInRam("s_roba", "0000000000001").value("fax"), "1");
}

// The article here has no "unit" key at all, unlike the empty unit of the test above, so no
// default may appear in the form.
TEST_F(FirstArticleTest, CancelledDialogSavesNothing)
{
    start({{"name", "Mleko"}, {"ean", ""}});
    SifarnikEditDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->field(sifarnikGoodsUnitField(m_session))->text(), "") << "a missing unit stays missing";
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    EXPECT_FALSE(*m_result);
}

TEST_F(FirstArticleTest, OperatorWithoutTheRightToAddIsRefusedBeforeAnyDialog)
{
    AppSession other = m_session;
    other.token = server::test::login(*s_server, "00", "first-article-device");
    // Only can_add is false while direct_zuv stays true, which shows that one right without the
    // other is not enough.
    server::test::setFault(s_server->url(), "GET", "/sifarnici/permissions", 200,
                           R"({"ok":true,"can_open":true,"can_add":false,"direct_zuv":true})");
    start({{"name", "Mleko"}}, &other);
    ASSERT_TRUE(waitUntil([&] { return !m_failure.isEmpty() || m_result.has_value(); }));
    EXPECT_EQ(m_failure, "Nemate pravo dodavanja prvog artikla.");
    EXPECT_EQ(m_window->findChild<SifarnikEditDialog*>(), nullptr);
}
