// The limits of a data package run as the user meets them: AOP forms chosen, order kinds and
// ranges checked against the kind's orders (7 finds 0007), warehouses resolved, an import's first
// destination order, and every refusal with its text.

#include "admin/data/zuv_transfer_parameters.h"

#include "admin/data/zuv_database_dialog_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QToolButton>

namespace zuv::admin {
namespace {

using namespace zuv::test;
using namespace zuv::admin::test;

// Serves as open()'s default catalog. The order matters: kind 10 comes first and is the one
// expected when a test opens with a code that is not here, such as 99.
const QJsonObject kCatalog{{"types", QJsonArray{QJsonObject{{"vnal", "10"}, {"naziv", "Prodaja"}}, QJsonObject{{"vnal", "20"}, {"naziv", "Nabavka"}}}},
                           {"forms", QJsonArray{QJsonObject{{"sifra", "1"}, {"naziv", "Bilans stanja"}}, QJsonObject{{"sifra", "2"}, {"naziv", "Bilans uspeha"}}}}};

// Runs the parameter dialog with stubs in place of the order list, both pickers and the warehouse
// check, so no server takes part. open() starts the dialog's task, the tests act on its fields,
// and result() takes the answer out of the same task.
class TransferParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = shownWindow();
        ZuvTransferSources s;
        // Notes each load as family and kind, for example "rob:10", so a test can count loads. The
        // same two orders come back for every kind, which is why 7 and 12 can be found and 55
        // cannot.
        s.orders = [this](const AppSession&, bool goods, QString vnal) -> QCoro::Task<QList<ZuvTransferSources::Order>> {
            m_loads.append((goods ? QStringLiteral("rob:") : QStringLiteral("fin:")) + vnal);
            co_return QList<ZuvTransferSources::Order>{{"0007", "01.02.2026", ""}, {"0012", "03.02.2026", ""}};
        };
        // Notes the kind and the text the picker was opened on, such as "10:55". It answers with
        // m_pickAnswer, which stays empty unless a test sets it, and that stands for closing the
        // picker without a choice.
        s.pickOrder = [this](QWidget*, const AppSession&, bool, QString vnal, QString text) -> QCoro::Task<std::optional<QString>> {
            m_picked.append(vnal + u':' + text);
            co_return m_pickAnswer;
        };
        // Gives three different answers: an empty string for an empty field (no limit), the code
        // padded on the left to four characters for 1 and 2 ("1" becomes "   1"), and nullopt for
        // a warehouse that does not exist.
        s.resolveWarehouse = [](const AppSession&, QString typed) -> QCoro::Task<std::optional<QString>> {
            if (typed.isEmpty())
                co_return QString();
            if (typed.trimmed() == u"1" || typed.trimmed() == u"2")
                co_return typed.trimmed().rightJustified(4, u' ');
            co_return std::nullopt;
        };
        // Picks warehouse 2 whatever was typed, already in the padded form that resolveWarehouse
        // returns.
        s.pickWarehouse = [](QWidget*, const AppSession&, QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("   2"); };
        (new ZuvServices(m_window.get()))->provide(std::move(s));
    }
    void TearDown() override
    {
        // m_window is declared first among the members, so it would be destroyed last, after the
        // lists the stubs write to through this. Resetting it here ends the window while they
        // still exist.
        m_window.reset();
    }
    // Keeps the dialog's task in m_running and returns once "Nastavi" is on screen, so the fields
    // can be reached right after the call. A test that opens twice must take the first result
    // before the second call, which overwrites the task.
    void open(const QString& kind, bool import, const QString& vnal = {}, const QString& nalog = {}, const QJsonObject& catalog = kCatalog)
    {
        m_running = showZuvTransferParameters(m_window.get(), AppSession(), kind, vnal, nalog, import, catalog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(m_window.get(), QStringLiteral("Nastavi"))); }));
    }
    QLineEdit* field(const QString& name) { return topmostChild<QLineEdit>(m_window.get(), name); }
    // Selects the old text first so the keys replace it. Real key presses are sent, so the field
    // reacts as it does to a user, which setText would not show.
    void type(QLineEdit* f, const QString& text)
    {
        f->setFocus();
        f->selectAll();
        QTest::keyClicks(f, text);
    }
    // Waits up to five seconds for the dialog to end, then moves the task out, so it can be called
    // once for each open(). It uses EXPECT with an explicit return because ASSERT cannot be used
    // in a function that returns a value.
    std::optional<QJsonObject> result()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_running.isReady(); }, 5000)) << "the dialog did not close";
        if (!m_running.isReady())
            return std::nullopt;
        return runTask(std::move(m_running));
    }
    QString texts() { return topmostTexts(m_window.get()); }

    std::unique_ptr<QWidget> m_window;
    // Holds the running dialog. While isReady() is false the dialog is still open, which the tests
    // use to show that a refusal did not close it.
    QCoro::Task<std::optional<QJsonObject>> m_running;
    QStringList m_loads;
    QStringList m_picked;
    std::optional<QString> m_pickAnswer;
};

TEST_F(TransferParameters, AopFormsAreChosenAllOrSome)
{
    open(QStringLiteral("sif"), false);
    EXPECT_TRUE(texts().contains(QStringLiteral("Izdvajanje AOP obrazaca")));
    // Unticks all forms, so "Nastavi" meets an empty choice and must refuse. Ticking form 2
    // afterwards in the same dialog gives a list of one code, not its name.
    click(topmostButton(m_window.get(), QStringLiteral("Nijedan")));
    click(topmostButton(m_window.get(), QStringLiteral("Nastavi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Odaberite najmanje jedan obrazac"))); }));
    topmostChild<QCheckBox>(m_window.get(), QStringLiteral("form-2"))->click();
    click(topmostButton(m_window.get(), QStringLiteral("Nastavi")));
    EXPECT_EQ(result(), (QJsonObject{{"forms", QJsonArray{"2"}}}));
}

TEST_F(TransferParameters, AnExportTakesTheStoredOrderNumbersAndWarehouses)
{
    open(QStringLiteral("rob"), false, QStringLiteral("99"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Izdvajanje naloga")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Od magacina")));
    EXPECT_EQ(topmostChild<QComboBox>(m_window.get(), QStringLiteral("vnal"))->currentText(), QStringLiteral("10 — Prodaja"))
        << "a kind the catalog does not hold gives the first";
    type(field(QStringLiteral("from")), QStringLiteral("7"));
    // Enter checks the number against the orders of kind 10 and puts the stored form in the field:
    // 7 becomes 0007.
    QTest::keyClick(field(QStringLiteral("from")), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((field(QStringLiteral("from"))->text()) == (QStringLiteral("0007"))); }));
    // Enter is not pressed here, yet the final result is expected to hold the padded code "   1".
    type(field(QStringLiteral("mag_from")), QStringLiteral("1"));
    // The order fields' search buttons show the set's magnifier, no stand-in text.
    for (const char* name : {"fromPick", "toPick"}) {
        auto* pick = topmostChild<QToolButton>(m_window.get(), QString::fromLatin1(name));
        ASSERT_TRUE(pick) << name;
        EXPECT_TRUE(zuv::test::showsIcon(pick, ZuvIcon::Search)) << name;
        EXPECT_TRUE(pick->text().isEmpty()) << name;
    }
    settle();
    saveScreenshot(m_window.get(), QStringLiteral("transfer_parameters"));
    // An unknown warehouse: named, the dialog stays.
    type(field(QStringLiteral("mag_to")), QStringLiteral("9"));
    // The stub knows only 1 and 2, so 9 comes back as nullopt and "Nastavi" stops with the text
    // awaited below.
    click(topmostButton(m_window.get(), QStringLiteral("Nastavi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Magacin / OJ ne postoji. Izbor: F2."))); }));
    // F2 picks one.
    field(QStringLiteral("mag_to"))->setFocus();
    QTest::keyClick(field(QStringLiteral("mag_to")), Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((field(QStringLiteral("mag_to"))->text()) == (QStringLiteral("   2"))); }));
    // A number that is no order of the kind opens the picker on it; nothing chosen, the dialog stays.
    type(field(QStringLiteral("to")), QStringLiteral("55"));
    click(topmostButton(m_window.get(), QStringLiteral("Nastavi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool((m_picked) == (QStringList{QStringLiteral("10:55")})); }));
    EXPECT_FALSE(m_running.isReady());
    type(field(QStringLiteral("to")), QStringLiteral("12"));
    click(topmostButton(m_window.get(), QStringLiteral("Nastavi")));
    // "12" was typed without Enter, so "Nastavi" itself must turn it into 0012. The object holds
    // stored forms throughout, never the typed ones.
    EXPECT_EQ(result(), (QJsonObject{{"vnal", "10"}, {"from", "0007"}, {"to", "0012"}, {"mag_from", "   1"}, {"mag_to", "   2"}}));
    // One entry is expected although the numbers were checked on Enter and again by "Nastavi": the
    // later checks use the list already loaded for kind 10.
    EXPECT_EQ(m_loads, QStringList{QStringLiteral("rob:10")}) << "the orders of a kind are loaded once";
}

// Every code field of an export carries the search button of a code field, as F2 does: the
// order fields pick an order, the warehouse (or unit) fields a row of the warehouses.
TEST_F(TransferParameters, EveryCodeFieldOfAnExportHasItsSearchButton)
{
    // Goods and financial exports are opened in turn with the same field names. Each pass must end
    // with "Odustani" and result(), otherwise the next open() would replace a task that is still
    // running.
    for (const char* kind : {"rob", "fin"}) {
        open(QString::fromLatin1(kind), false);
        for (const char* name : {"fromPick", "toPick", "mag_fromPick", "mag_toPick"}) {
            auto* pick = topmostChild<QToolButton>(m_window.get(), QString::fromLatin1(name));
            ASSERT_TRUE(pick) << kind << ' ' << name;
            EXPECT_TRUE(pick->isVisible()) << kind << ' ' << name;
            EXPECT_TRUE(zuv::test::showsIcon(pick, ZuvIcon::Search)) << kind << ' ' << name;
            EXPECT_EQ(pick->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)")) << kind << ' ' << name;
        }
        if (QString::fromLatin1(kind) == u"fin") {
            settle();
            saveScreenshot(m_window.get(), QStringLiteral("transfer_parameters_fin"));
        }
        // The stub picks warehouse 2, which must land only in the field next to the button
        // pressed. The lower limit staying empty shows that the two buttons are not mixed up.
        click(topmostChild<QToolButton>(m_window.get(), QStringLiteral("mag_toPick")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return field(QStringLiteral("mag_to"))->text() == QStringLiteral("   2"); })) << kind;
        EXPECT_TRUE(field(QStringLiteral("mag_from"))->text().isEmpty()) << kind;
        click(topmostButton(m_window.get(), QStringLiteral("Odustani")));
        // Giving up returns nullopt, which a caller can tell from an object with empty limits:
        // that one means export everything.
        EXPECT_EQ(result(), std::nullopt) << kind;
    }
}

TEST_F(TransferParameters, AnExportOfEverythingAndAChangeOfKind)
{
    open(QStringLiteral("fin"), false, QStringLiteral("20"), QStringLiteral("0012"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Od organizacione jedinice")));
    EXPECT_EQ(field(QStringLiteral("from"))->text(), QStringLiteral("0012"));
    QComboBox* kind = topmostChild<QComboBox>(m_window.get(), QStringLiteral("vnal"));
    // Index 0 is kind 10, while the dialog opened on 20. Order numbers belong to a kind, so the
    // change must empty both fields; otherwise 0012 of kind 20 would limit an export of kind 10.
    kind->setCurrentIndex(0);
    EXPECT_TRUE(field(QStringLiteral("from"))->text().isEmpty());
    EXPECT_TRUE(field(QStringLiteral("to"))->text().isEmpty());
    click(topmostButton(m_window.get(), QStringLiteral("Nastavi")));
    // Limits left empty stay in the object as empty strings, so all five keys are there even when
    // nothing is limited.
    EXPECT_EQ(result(), (QJsonObject{{"vnal", "10"}, {"from", ""}, {"to", ""}, {"mag_from", ""}, {"mag_to", ""}}));
}

TEST_F(TransferParameters, AnImportStartsAtAWholeNumber)
{
    open(QStringLiteral("rob"), true, QStringLiteral("20"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Dodavanje naloga")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Pre upisa sledi pregled.")));
    EXPECT_EQ(field(QStringLiteral("start"))->text(), QStringLiteral("1"));
    type(field(QStringLiteral("start")), QStringLiteral("12a"));
    // Enter in this field goes on just as "Nastavi" does: the refusal appears although no button
    // was clicked.
    QTest::keyClick(field(QStringLiteral("start")), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Odaberite vrstu i unesite početni broj naloga"))); }));
    type(field(QStringLiteral("start")), QStringLiteral(" 12 "));
    QTest::keyClick(field(QStringLiteral("start")), Qt::Key_Return);
    // Spaces around the number pass the check, and the text is returned as typed, not trimmed.
    // Whoever reads "start" must cope with " 12 ".
    EXPECT_EQ(result(), (QJsonObject{{"vnal", "20"}, {"start", " 12 "}}));
}

TEST_F(TransferParameters, WithoutOrderKindsNothingGoesOn)
{
    // An empty catalog has no kinds, so there is nothing to check an order number against and the
    // order field is disabled.
    open(QStringLiteral("rob"), false, {}, {}, QJsonObject{});
    EXPECT_FALSE(field(QStringLiteral("from"))->isEnabled());
    click(topmostButton(m_window.get(), QStringLiteral("Nastavi")));
    // An export without a kind is refused with the same text as an import with a bad start number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Odaberite vrstu i unesite početni broj naloga"))); }));
    click(topmostButton(m_window.get(), QStringLiteral("Odustani")));
    EXPECT_FALSE(result().has_value());
}

} // namespace
} // namespace zuv::admin
