// The goods grid checks a typed unit of measure against the firm's units from the work server.

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnici_home.h"
#include "code_lists/common/goods_tariffs.h"
#include "code_lists/sifarnik_list_page.h"

#include "app/server/unit_measures_client.h"

#include "code_lists/common/sef_unit_picker.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "testing/zuv_wait.h"

#include <QSettings>

using namespace zuv;
using namespace zuv::test;

namespace {

// Opens the goods list against a work server whose units reply each test sets. The client's held
// copies and the settings entry would outlast a single test, so forget() drops both before and
// after it; otherwise one test's units could decide another's result.
class GoodsUnitsTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        // Cleared ahead of the base set-up, so that nothing started there can meet units kept from
        // earlier. This needs s_server to exist already, since the cache key is built from its
        // address.
        forget();
        CodeListSuite::SetUp();
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
    }
    void TearDown() override
    {
        CodeListSuite::TearDown();
        forget();
    }
    static void forget()
    {
        server::UnitMeasuresClient::forgetHeldCopies();
        QSettings().remove(server::UnitMeasuresClient::cacheKey(s_server->url(), ZuvServerProcess::demoFirmId()));
    }

    SifarnikListPage* openGoods()
    {
        // The window is the page's parent and deletes it, so tests never delete the pointer they
        // get. A server reply must be set before this call, as the page starts loading here.
        auto* page = new SifarnikListPage(m_session, "roba", "Roba", {}, m_window.get());
        page->resize(m_window->size());
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading(); }));
        return page;
    }

    // What the grid's unit column answers to a committed value.
    static std::optional<QString> commitUnit(SifarnikListPage* page, const QString& typed)
    {
        // Calls the column's onCommit directly, without a cell editor. The unit may be kept under
        // either of two keys, so the first column with one of them is used. No value means the
        // unit was accepted, a text is the refusal shown to the operator.
        for (const ZuvTableColumn& c : page->table()->config().columns) {
            if (c.key == u"tel" || c.key == u"jm") {
                ZuvTableRow row = page->table()->rows().value(0);
                return ZUV_WAIT(c.onCommit(row, c.key, typed));
            }
        }
        // Without this failure a grid lacking the column would look like one that accepted the
        // unit, as both answer with no value.
        ADD_FAILURE() << "no unit column";
        return std::nullopt;
    }
};

} // namespace

TEST_F(GoodsUnitsTest, UnitIsCheckedAgainstTheServersList)
{
    // The firm's server lists pallets beside SEF's usual units, but no boxes.
    server::test::setFault(s_server->url(), "GET", "/sef/codes/unit-measures", 200,
                           R"({"ok":true,"version":"t1","changed":true,"units":[{"code":"H87","label":"komad"},)"
                           R"({"code":"XPX","label":"paleta"}]})");
    SifarnikListPage* page = openGoods();
    // The settings entry shows that the server's list has arrived. Committing sooner could check
    // against the built-in units alone, which do not know "xpx".
    ASSERT_TRUE(waitUntil([] {
        return QSettings().contains(server::UnitMeasuresClient::cacheKey(s_server->url(), ZuvServerProcess::demoFirmId()));
    }));
    // A typed unit and the expected answer, where no value stands for acceptance.
    struct Case
    {
        const char* typed;
        std::optional<QString> answer;
    };
    // "KOM" passes through its code H87, and " h87 " shows that blanks and case do not matter.
    // "kg" is not in the reply, so it passes by the built-in units, while "xpx" passes only by the
    // reply. An empty unit is allowed.
    const Case cases[] = {
        {"KOM", std::nullopt},
        {" h87 ", std::nullopt},
        {"xpx", std::nullopt},
        {"kg", std::nullopt},
        {"kut", QStringLiteral("Izaberite postojeću jedinicu mere.")},
        {"zzz", QStringLiteral("Izaberite postojeću jedinicu mere.")},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commitUnit(page, c.typed), c.answer) << c.typed;
}

// With the server answering 500, "kg" and "l" still pass, and "xpx", which only a server reply can
// add, is refused.
TEST_F(GoodsUnitsTest, BuiltInUnitsServeWhenTheServerFails)
{
    server::test::setFault(s_server->url(), "GET", "/sef/codes/unit-measures", 500, R"({"ok":false,"detail":"Kvar."})",
                           "application/json", 0, -1);
    SifarnikListPage* page = openGoods();
    EXPECT_EQ(commitUnit(page, "kg"), std::nullopt);
    EXPECT_EQ(commitUnit(page, "l"), std::nullopt);
    EXPECT_EQ(commitUnit(page, "xpx"), QStringLiteral("Izaberite postojeću jedinicu mere."));
}

// The map runs from unit code to long label. "KG" leads to KGM and is found; "l" is refused
// because its code is not a key here. "komad" is only a map value, neither a code nor a short
// label, so it does not count.
TEST(GoodsUnitListed, ShortLabelCountsAsItsCode)
{
    const QMap<QString, QString> units{{"H87", "komad"}, {"KGM", "kilogram"}};
    EXPECT_TRUE(zuvGoodsUnitListed("kom", units));
    EXPECT_TRUE(zuvGoodsUnitListed("KG", units));
    EXPECT_TRUE(zuvGoodsUnitListed("kgm", units));
    EXPECT_FALSE(zuvGoodsUnitListed("l", units));
    EXPECT_FALSE(zuvGoodsUnitListed("komad", units));
}

// Goes through the real cell editor, to show that a refusal keeps the operator in the cell and
// that a corrected unit lets the edit move on.
TEST_F(GoodsUnitsTest, TypedUnitMissingFromTheListIsRefusedInItsCell)
{
    server::test::setFault(s_server->url(), "GET", "/sef/codes/unit-measures", 200,
                           R"({"ok":true,"version":"t2","changed":true,"units":[{"code":"H87","label":"komad"}]})");
    SifarnikListPage* page = openGoods();
    page->table()->setFocus();
    key(page->table(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(page->table()->isRowEditing());
    key(page->table()->cellEditor(), Qt::Key_Return); // the name stays, on to the unit
    ASSERT_TRUE(waitUntil([page] { return page->table()->editColumn() == 2; }));
    // Selects the old text, so that the typed unit replaces it instead of being added to it.
    key(page->table()->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    type(page->table()->cellEditor(), "kut");
    key(page->table()->cellEditor(), Qt::Key_Return);
    // The commit check is asynchronous, so the error appears some time after Enter and has to be
    // waited for.
    ASSERT_TRUE(waitUntil([page] { return !page->table()->errorText().isEmpty(); }));
    EXPECT_EQ(page->table()->errorText(), "Izaberite postojeću jedinicu mere.");
    EXPECT_EQ(page->table()->editColumn(), 2);
    EXPECT_EQ(page->table()->editorText(), "kut");

    key(page->table()->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    type(page->table()->cellEditor(), "KOM");
    key(page->table()->cellEditor(), Qt::Key_Return);
    // Reaching column 3 is the sign that the unit was accepted; only then must the earlier error
    // be gone.
    ASSERT_TRUE(waitUntil([page] { return page->table()->editColumn() == 3; }));
    EXPECT_TRUE(page->table()->errorText().isEmpty());
    key(page->table()->cellEditor(), Qt::Key_Escape);
}

// The picker has to offer the server's extra unit and bring its code, not its name, back into the
// cell.
TEST_F(GoodsUnitsTest, F2InTheUnitCellPicksFromTheServersUnits)
{
    server::test::setFault(s_server->url(), "GET", "/sef/codes/unit-measures", 200,
                           R"({"ok":true,"version":"t3","changed":true,"units":[{"code":"H87","label":"komad"},)"
                           R"({"code":"XPX","label":"paleta"}]})");
    SifarnikListPage* page = openGoods();
    page->table()->setFocus();
    key(page->table(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(page->table()->isRowEditing());
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->table()->editColumn() == 2; }));
    key(page->table()->cellEditor(), Qt::Key_F2);
    // Looked up afresh on each call, since there is no surface until F2 has opened one.
    const auto picker = [this] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        return surface ? surface->findChild<SefUnitPickerDialog*>() : nullptr;
    };
    // SEF's usual units and the pallet the server adds.
    const int listed = int(server::UnitMeasuresClient::builtinLabels().size()) + 1;
    // H87 is in the reply and among the built-in units but counts once, so two served units add
    // one row. Waiting for the count as well as the dialog covers rows that arrive after it opens.
    ASSERT_TRUE(waitUntil([&picker, listed] { return picker() != nullptr && picker()->visibleCount() == listed; }));
    picker()->searchField()->setText(QStringLiteral("pal"));
    settle();
    ASSERT_EQ(picker()->visibleCount(), 1);
    EXPECT_EQ(picker()->visibleRow(0).name, QStringLiteral("paleta"));
    picker()->grid()->setFocus();
    key(picker()->grid(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->table()->editColumn() == 3; }));
    // Picking moved the edit on to column 3, so the test steps back to read what the unit cell now
    // holds.
    key(page->table()->cellEditor(), Qt::Key_Backtab);
    ASSERT_TRUE(waitUntil([page] { return page->table()->editColumn() == 2; }));
    EXPECT_EQ(page->table()->editorText(), QStringLiteral("XPX"));
    key(page->table()->cellEditor(), Qt::Key_Escape);
}
