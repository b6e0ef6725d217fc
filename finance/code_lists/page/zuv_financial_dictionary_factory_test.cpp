// The finance window's code-list menu and the code-list factory open the financial lists on their
// own page, over the real zuv_server; other lists keep the generic list page.

#include "finance/code_lists/page/zuv_financial_dictionary_page.h"

#include "app/desktop/zuv_module_menu.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/session/zuv_task_wait.h"
#include "code_lists/code_list_test_support.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "code_lists/sifarnici_home.h"
#include "code_lists/sifarnik_list_page.h"
#include "finance/code_lists/zuv_financial_dictionary_specs.h"
#include "ui/table/zuv_table.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Fixture for both tests. The base suite supplies the session, services and window; this class
// adds the dialog openers, a loaded finance menu and the wait for a page to appear.
class FinancialFactoryTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the next line already uses m_services.
        CodeListSuite::SetUp();
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), financialDictionaryOpener(), {}});
    }

    ZuvModuleMenu* financeMenu()
    {
        registerSifarniciModule();
        // The builder is fetched after registerSifarniciModule(), and the expectation shows that
        // the registration left a callable one behind.
        const ZuvModuleRegistry::DictionaryPageBuilder build = sifarniciDictionaryPageBuilder();
        EXPECT_TRUE(build);
        ZuvModuleMenuOptions options;
        options.showObjects = false;
        // The menu passes name, title and parent, while the builder wants the session in second
        // place. This adapter reorders the arguments and keeps its own copy of the session, so it
        // still works after financeMenu() has returned.
        options.dictionaryPage = [build, session = m_session](const QString& name, const QString& title, QWidget* parent) {
            return build(name, session, title, parent);
        };
        auto* menu = new ZuvModuleMenu(zuvDesktopSession(m_session), QStringLiteral("fin"), options, m_window.get());
        menu->show();
        // Waiting for load() here means the tests call activate() on a menu that has finished
        // loading.
        awaitTask(menu->load());
        return menu;
    }

    ZuvFinancialDictionaryPage* shownPage(const QString& entity)
    {
        ZuvFinancialDictionaryPage* page = nullptr;
        // The page is looked up again on each poll, since it may not exist yet on the first one.
        // It counts as shown once it is visible and no longer loading. If none is ever found the
        // result stays null, which the caller asserts.
        waitUntil([&] {
            page = m_window->findChild<ZuvFinancialDictionaryPage*>(QStringLiteral("financial-page-") + entity);
            return page && page->isVisible() && !page->isLoading();
        });
        return page;
    }
};

} // namespace

TEST_F(FinancialFactoryTest, TheFinanceCodeListMenuOpensEachFinancialListOnItsPage)
{
    ZuvModuleMenu* menu = financeMenu();
    // A null firstCode skips the row check. For example, "kurs" must have 2 panels and "EUR" as
    // its first code, while for "racuni" just the 3 panels are checked.
    const struct
    {
        const char* entity;
        int panels;
        const char* firstCode;
    } lists[] = {{"subanalitika", 2, nullptr}, {"standardna", 1, nullptr}, {"kurs", 2, "EUR"},
                 {"kamata", 2, nullptr},       {"racuni", 3, nullptr},     {"aop", 3, "BS"}};
    for (const auto& list : lists) {
        const QString entity = QString::fromLatin1(list.entity);
        SCOPED_TRACE(list.entity);
        awaitTask(menu->activate(QStringLiteral("sif.") + entity));
        ZuvFinancialDictionaryPage* page = shownPage(entity);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->panelCount(), list.panels);
        // The literal count and the panel chain must agree with the page, so a changed chain also
        // needs a changed number in the table above.
        EXPECT_EQ(page->panelCount(), zuvFinancialPanelChain(entity).size());
        if (list.firstCode) {
            ASSERT_TRUE(waitUntil([page] { return !page->panel(0).rows.isEmpty(); })) << page->panel(0).message.toStdString();
            EXPECT_EQ(page->panel(0).rows.first().value("sifra").toString().trimmed(), list.firstCode);
        }
        // Esc on the list's grid closes the window it was opened in.
        QPointer<ZuvFinancialDictionaryPage> guard(page);
        page->grid(0)->setFocus();
        key(page->grid(0), Qt::Key_Escape);
        // Closing may delete the page or just hide it. The QPointer turns null on deletion, so
        // either outcome passes without touching a dead object.
        ASSERT_TRUE(waitUntil([guard] { return !guard || !guard->isVisible(); }));
    }

    // The chart of accounts is no financial list: the generic list page shows it.
    awaitTask(menu->activate(QStringLiteral("sif.konta")));
    SifarnikListPage* accounts = nullptr;
    // The generic page is searched by type alone, and the assignment inside the condition keeps
    // the pointer for the key press below.
    ASSERT_TRUE(waitUntil([&] { return (accounts = m_window->findChild<SifarnikListPage*>()) != nullptr && accounts->isVisible(); }));
    EXPECT_EQ(m_window->findChild<ZuvFinancialDictionaryPage*>(QStringLiteral("financial-page-konta")), nullptr);
    // Its Esc closes the window it was opened in too.
    ASSERT_TRUE(waitUntil([accounts] { return !accounts->isLoading(); }));
    key(accounts->table(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; })) << "an empty window stays";
}

TEST_F(FinancialFactoryTest, TheFactoryKnowsEveryEntityOfTheTableAndItsTable)
{
    const QJsonObject specs = zuvFinancialDictionarySpecs();
    // Pins the size of the table: adding or removing a financial list means changing this number
    // too.
    ASSERT_EQ(specs.size(), 30);
    for (auto it = specs.constBegin(); it != specs.constEnd(); ++it) {
        EXPECT_TRUE(zuvIsFinancialDictionary(it.key())) << it.key().toStdString();
        // An entity without a table falls back to an empty string, so the comparison fails with
        // the entity's name instead of reading an empty optional.
        EXPECT_EQ(zuvTableOfEntity(it.key()).value_or(QString()), it.value().toObject().value("table").toString())
            << it.key().toStdString();
    }
    for (const char* other : {"konta", "roba", "partneri", "magacini", "cenovnik"})
        EXPECT_FALSE(zuvIsFinancialDictionary(QString::fromLatin1(other))) << other;
    // An entity outside the financial lists can still have a table: "konta" is refused above, yet
    // resolves to "s_kp".
    EXPECT_EQ(zuvTableOfEntity("konta").value_or(QString()), "s_kp");

    // The factory builds the tariff page with its four chained panels.
    registerSifarniciModule();
    QWidget* built = zuvDictionaryPage(QStringLiteral("tarife"), m_session, QStringLiteral("Tarifni brojevi"), {}, m_window.get());
    // The factory returns a plain QWidget, so the cast is what proves which page class it chose.
    auto* tariffs = qobject_cast<ZuvFinancialDictionaryPage*>(built);
    ASSERT_NE(tariffs, nullptr);
    EXPECT_EQ(tariffs->panelCount(), 4);
    // Deleted here rather than left as a child of the window; tariffs points to the same object
    // and must not be used afterwards.
    delete built;
}
