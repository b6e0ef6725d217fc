/*
 * Checks how typed codes are resolved and how pickers open, at three levels: plain mapping
 * functions, lookups over lists put in local memory, and salespeople looked up on a running
 * server. Picker tests start ZuvSifarnik::open without waiting for it, wait until its dialog is on
 * screen, send keys and only then run the task to its end; waiting for the task earlier would
 * block, because it ends only when the dialog closes. Failures are compared by their message text
 * through failureOf.
 */
#include "code_lists/common/zuv_sifarnik.h"

#include "app/server/server_test_support.h"
#include "app/server/sifarnici_api_client.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_wait_state.h"
#include "code_lists/common/code_lists_test_support.h"
#include "code_lists/common/zuv_row_picker.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// Gives the message of the exception the step throws. A step that throws nothing yields a marker
// text, so the comparison fails with a readable value instead of passing by accident.
QString failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

// Gives the lookup tests their local lists and a blocking form of the lookup.
class SifarnikLookupTest : public ::testing::Test
{
protected:
    // Runs the lookup to its end on the spot. An exception thrown inside the coroutine comes out
    // of this call, which the tests with failureOf rely on.
    std::optional<QString> resolve(const QString& table, const QString& typed, const QString& account = {})
    {
        return runTask(ZuvSifarnik::resolve(lists.repo(), table, typed, account));
    }

    LocalCodeLists lists;
};

} // namespace

// A table with no entity, such as s_pp_posl, gives none rather than an empty name, and a name
// without a title of its own comes back unchanged.
TEST(SifarnikEntities, TablesMapToEntitiesWithoutRegardToCase)
{
    EXPECT_EQ(ZuvSifarnik::entityFor(QStringLiteral("s_roba")), QStringLiteral("roba"));
    EXPECT_EQ(ZuvSifarnik::entityFor(QStringLiteral("S_PP")), QStringLiteral("partneri"));
    EXPECT_EQ(ZuvSifarnik::entityFor(QStringLiteral("s_gs")), QStringLiteral("subanalitika"));
    EXPECT_EQ(ZuvSifarnik::entityFor(QStringLiteral("s_pp_posl")), std::nullopt);
    EXPECT_EQ(ZuvSifarnik::titleFor(QStringLiteral("roba")), QStringLiteral("Šifarnik robe"));
    EXPECT_EQ(ZuvSifarnik::titleFor(QStringLiteral("kurs")), QStringLiteral("kurs"));
}

TEST(SifarnikEntities, AccountSubanalyticDecidesByTheAmgCode)
{
    // An amg of blanks only counts as no kind, so the account uses partners.
    const auto partners = ZuvAccountSubanalytic::fromAccount({{"sifra", "2020"}, {"amg", "  "}});
    EXPECT_TRUE(partners.usesPartners());
    EXPECT_EQ(partners.table(), QStringLiteral("s_pp"));
    // For partners only the code is compared: the tip of "9" does not matter. The code is found
    // under the upper-case column name too.
    EXPECT_TRUE(partners.accepts({{"SIFRA", "    7"}, {"tip", "9"}}, QStringLiteral("    7")));
    const auto kind = ZuvAccountSubanalytic::fromAccount({{"SIFRA", "2040"}, {"AMG", "2"}});
    EXPECT_FALSE(kind.usesPartners());
    EXPECT_EQ(kind.table(), QStringLiteral("s_sub"));
    // For a kind both must agree, the code with the row's code and the kind with its tip,
    // whichever letter case the columns have.
    EXPECT_TRUE(kind.accepts({{"sifra", "  1"}, {"TIP", "2"}}, QStringLiteral("  1")));
    // Values compare as stored: no trimming.
    EXPECT_FALSE(kind.accepts({{"sifra", "  1"}, {"tip", "2 "}}, QStringLiteral("  1")));
    // The typed form "1" is not the stored "  1"; a code has to be resolved before it is given to
    // accepts.
    EXPECT_FALSE(kind.accepts({{"sifra", "  1"}, {"tip", "2"}}, QStringLiteral("1")));
}

// Walks through the three steps of resolving: the exact code, the code in the table's format, then
// the only stored code that pads to that format.
TEST_F(SifarnikLookupTest, TypedCodesResolveToTheirStoredForm)
{
    // Codes of s_gr are padded on the right to 5 characters. "12" becomes "12   " and is found; "7
    // " becomes "7    ", which is not stored, but the stored "7" is the only code that pads to it
    // and is returned as stored.
    lists.put(QStringLiteral("s_gr"), {row("12   ", "Dvanaest"), row("7", "Sedam"), row("AB   ", "Slova")});
    // Goods codes are padded on the left instead: "12" becomes "   12" and "345" becomes "  345".
    lists.put(QStringLiteral("s_roba"), {row("   12", "Šećer"), row("  345", "So")});
    // RN2 is stored and would match by its code; only its tip of "*" keeps it from being found.
    lists.put(QStringLiteral("s_rn"), {row("RN1   ", "Nalog jedan"), row("RN2", "Detalj", {{"tip", "*"}})});
    // The expected code tells two results apart: no value means not found, while an empty string
    // is the empty code, a successful answer.
    struct Case
    {
        const char* table;
        const char* typed;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"s_gr", "12", QStringLiteral("12   ")},   // padded to the width
        {"s_gr", "7 ", QStringLiteral("7")},       // a stored code shorter than the width
        {"s_gr", "12   ", QStringLiteral("12   ")}, // exactly as stored
        {"s_gr", "99", std::nullopt},              // unknown
        {"s_gr", "", QString()},                   // empty: the empty code, nothing looked up
        {"s_roba", "12", QStringLiteral("   12")}, // goods codes are right-aligned numbers
        {"s_roba", "345", QStringLiteral("  345")},
        {"s_rn", "rn1", QStringLiteral("RN1   ")}, // work orders are upper case
        {"s_rn", "RN2", std::nullopt},             // a detail row is no code a user types
    };
    // The table and the typed text are added to the message because all cases share this one
    // expectation.
    for (const Case& c : cases)
        EXPECT_EQ(resolve(QString::fromLatin1(c.table), QString::fromLatin1(c.typed)), c.code)
            << c.table << " '" << c.typed << "'";
}

// "12" and "12 " both pad to "12   ". Typed "12 " is stored exactly and wins at the first step;
// typed "12  " matches neither code exactly, and with two candidates the lookup gives none instead
// of picking one. "3" shows that the clash does not affect other codes of the list.
TEST_F(SifarnikLookupTest, TwoCodesThatPadAlikeResolveToNothing)
{
    lists.put(QStringLiteral("s_gr"), {row("12", "Kratka"), row("12 ", "S razmakom"), row("3", "Tri")});
    EXPECT_EQ(resolve(QStringLiteral("s_gr"), QStringLiteral("12 ")), QStringLiteral("12 ")); // exact still wins
    EXPECT_EQ(resolve(QStringLiteral("s_gr"), QStringLiteral("12  ")), std::nullopt);
    EXPECT_EQ(resolve(QStringLiteral("s_gr"), QStringLiteral("3")), QStringLiteral("3"));
}

// EUR is given without a tip and so counts as a master row. USD is stored under exactly the typed
// code, yet its tip of "A" makes it a detail row and it is not found.
TEST_F(SifarnikLookupTest, MasterRowListsSkipDetailRows)
{
    lists.put(QStringLiteral("s_kl"), {row("EUR", "Evro"), row("USD", "Dolar", {{"tip", "A"}})});
    EXPECT_EQ(resolve(QStringLiteral("s_kl"), QStringLiteral("EUR")), QStringLiteral("EUR"));
    EXPECT_EQ(resolve(QStringLiteral("s_kl"), QStringLiteral("USD")), std::nullopt);
}

// Seven characters do not fit the width of 5. This is thrown, not returned as none, so a caller
// can tell a badly typed code from an unknown one.
TEST_F(SifarnikLookupTest, CodeTooLongForTheListFails)
{
    lists.put(QStringLiteral("s_gr"), {row("1", "Jedan")});
    EXPECT_EQ(failureOf([&] { resolve(QStringLiteral("s_gr"), QStringLiteral("1234567")); }),
              QStringLiteral("Sifra je duza od dozvoljenih 5 znakova."));
}

// The table asked for is s_pp throughout; the account decides whether partners or subanalytics are
// searched.
TEST_F(SifarnikLookupTest, PartnersOfAnAccountFollowItsAmgCode)
{
    lists.put(QStringLiteral("s_kp"), {row("2020", "Kupci", {{"amg", ""}}), row("2040", "Zaposleni", {{"amg", "2"}})});
    lists.put(QStringLiteral("s_pp"), {row("    7", "Partner sedam"), row("    8", "Partner osam")});
    // Code 8 exists as a partner and as a subanalytic of kind 3. For account 2040, whose kind is
    // 2, the lookup would therefore find something if it searched partners or ignored the kind.
    lists.put(QStringLiteral("s_sub"), {row("  1", "Radnik jedan", {{"tip", "2"}}), row("  8", "Tuđi tip", {{"tip", "3"}})});
    EXPECT_EQ(resolve(QStringLiteral("s_pp"), QStringLiteral("7"), QStringLiteral("2020")), QStringLiteral("    7"));
    // The answer is "  1", padded as s_sub stores it, not in the 5 characters of a partner code.
    EXPECT_EQ(resolve(QStringLiteral("s_pp"), QStringLiteral("1"), QStringLiteral("2040")), QStringLiteral("  1"));
    // A row of another kind is no subanalytic of this account, and partners are not either.
    EXPECT_EQ(resolve(QStringLiteral("s_pp"), QStringLiteral("8"), QStringLiteral("2040")), std::nullopt);
    // An account missing from the chart is an error, unlike a missing code, which gives none.
    EXPECT_EQ(failureOf([&] { resolve(QStringLiteral("s_pp"), QStringLiteral("7"), QStringLiteral("9999")); }),
              QStringLiteral("Konto ne postoji u kontnom planu."));
    // Without an account every partner counts.
    EXPECT_EQ(resolve(QStringLiteral("s_pp"), QStringLiteral("8")), QStringLiteral("    8"));
}

// ---- pickers opened from the lookups ----

namespace {

// Adds a window with an anchor field to the lookup fixture, plus helpers that look at whatever
// dialog lies on top of that window.
class SifarnikPickerTest : public SifarnikLookupTest
{
protected:
    void SetUp() override
    {
        // Opening an entity's list checks the operator's rights first; without this a message
        // would appear in place of the picker.
        lists.allowEverything();
    }

    // Looks only inside the topmost dialog, so it gives null while nothing is open or while a
    // message lies on top.
    ZuvSifarnikRowsDialog* picker() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
        return surface ? surface->findChild<ZuvSifarnikRowsDialog*>() : nullptr;
    }
    QString pickerTitle() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
        if (!surface)
            return {};
        // Several labels can carry this object name, some of them without text, so the first one
        // with text is taken.
        for (const QLabel* title : surface->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle"))) {
            if (!title->text().isEmpty())
                return title->text();
        }
        return {};
    }
    // Waits until a picker is open (the rights check and the rows come first).
    bool waitForPicker()
    {
        const bool shown = test::waitForState([this] { return picker() != nullptr; });
        settle();
        // The picker is looked up again, since it may have gone while the window settled.
        return shown && picker() != nullptr;
    }

    // Must stay declared before the two references below, which are bound to its members when the
    // fixture is built.
    DialogAnchor at;
    std::unique_ptr<QWidget>& window = at.window;
    QLineEdit*& anchor = at.anchor;
};

} // namespace

// s_pp_posl has no entity, so the picker is titled with the table name in upper case. The initial
// code 001 selects the first row, Down moves to 002, and Enter returns that whole row.
TEST_F(SifarnikPickerTest, PlainListOpensTheRowPickerAndKeysChooseARow)
{
    lists.put(QStringLiteral("s_pp_posl"), {row("001", "Centrala", {{"sifpp", "    7"}, {"auto", 1}}), row("002", "Magacin", {{"sifpp", "    7"}, {"auto", 2}})});
    // A QCoro task starts running at once and goes on whenever events are processed, so the picker
    // can appear while the task is merely held here.
    auto task = ZuvSifarnik::open(anchor, lists.repo(), QStringLiteral("s_pp_posl"), {.initialCode = QStringLiteral("001")});
    ASSERT_TRUE(waitForPicker());
    EXPECT_EQ(pickerTitle(), QStringLiteral("S_PP_POSL"));
    EXPECT_EQ(picker()->selectedIndex(), 0);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    const auto chosen = runTask(std::move(task));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->value(QStringLiteral("naziv")).toString(), QStringLiteral("Magacin"));
}

TEST_F(SifarnikPickerTest, EntityListOpensItsTitledPickerWithMasterRowsOnly)
{
    lists.put(QStringLiteral("s_roba"), {row("   12", "Šećer"), row("   13", "So")});
    // The initial code is given as typed, "13", and still selects the row stored as "   13". The
    // line shown for that row carries the code without its padding.
    auto task = ZuvSifarnik::open(anchor, lists.repo(), QStringLiteral("s_roba"), {.initialCode = QStringLiteral("13")});
    ASSERT_TRUE(waitForPicker());
    EXPECT_EQ(pickerTitle(), QStringLiteral("Šifarnik robe"));
    EXPECT_EQ(picker()->lineOf(picker()->selectedIndex()), QStringLiteral("13  So"));
    press(Qt::Key_Escape);
    // Escape ends the task with no row, not with an error.
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(SifarnikPickerTest, PriceListOpensAtTheInitialCode)
{
    lists.put(QStringLiteral("s_cen"), {row("MP", "Maloprodaja"), row("VP", "Veleprodaja"), row("VP1", "Stavka", {{"tip", "*"}})});
    // The lower-case "vp" still lands on VP, so Enter without any other key returns Veleprodaja.
    auto task = ZuvSifarnik::open(anchor, lists.repo(), QStringLiteral("s_cen"), {.initialCode = QStringLiteral("vp")});
    ASSERT_TRUE(waitForPicker());
    EXPECT_EQ(pickerTitle(), QStringLiteral("Cenovnik"));
    // Three rows are stored but two are shown, because VP1 has a tip of "*" and is a detail row.
    EXPECT_EQ(picker()->visibleCount(), 2);
    press(Qt::Key_Return);
    const auto chosen = runTask(std::move(task));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->value(QStringLiteral("naziv")).toString(), QStringLiteral("Veleprodaja"));
}

// The account's kind is 2, so s_pp opens as the subanalytics of that kind, with the kind in the
// title. Of the three rows the one with tip "5" is left out, and End followed by Enter picks the
// last of the remaining two.
TEST_F(SifarnikPickerTest, AccountWithAnAmgCodeOpensItsSubanalytics)
{
    lists.put(QStringLiteral("s_kp"), {row("2040", "Zaposleni", {{"amg", "2"}})});
    lists.put(QStringLiteral("s_sub"), {row("  1", "Radnik jedan", {{"tip", "2"}}), row("  2", "Radnik dva", {{"tip", "2"}}),
                                        row("  3", "Drugi tip", {{"tip", "5"}})});
    auto task = ZuvSifarnik::open(anchor, lists.repo(), QStringLiteral("s_pp"), {.accountCode = QStringLiteral("2040")});
    ASSERT_TRUE(waitForPicker());
    EXPECT_EQ(pickerTitle(), QStringLiteral("Subanalitika — 2"));
    EXPECT_EQ(picker()->visibleCount(), 2);
    press(Qt::Key_End);
    press(Qt::Key_Return);
    const auto chosen = runTask(std::move(task));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->value(QStringLiteral("naziv")).toString(), QStringLiteral("Radnik dva"));
}

// The same account as above, but the table name is written in upper case: the account is then not
// followed to its subanalytics, and the partner list opens although the account has kind 2.
TEST_F(SifarnikPickerTest, UpperCaseTableWithAnAccountOpensThePlainPartnerPicker)
{
    lists.put(QStringLiteral("s_kp"), {row("2040", "Zaposleni", {{"amg", "2"}})});
    lists.put(QStringLiteral("s_pp"), {row("    7", "Partner sedam")});
    auto task = ZuvSifarnik::open(anchor, lists.repo(), QStringLiteral("S_PP"), {.accountCode = QStringLiteral("2040")});
    ASSERT_TRUE(waitForPicker());
    EXPECT_EQ(pickerTitle(), QStringLiteral("Poslovni partneri"));
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(SifarnikPickerTest, RefusedListShowsWhyAndOpensNothing)
{
    // SetUp has allowed everything; that answer must go before the refusal is stored.
    ZuvPermissionCache::clear();
    const QJsonObject rights{{"can_open", false}};
    // Built from the same session values as the lists use, so that the access check finds this
    // refusal in the cache instead of asking a server.
    const QString key = ZuvPermissionCache::key(lists.session.displayWorkServerUrl(), lists.session.bearerToken(),
                                                lists.session.firmId(), lists.session.displayPosGod(), QStringLiteral("sifarnici"));
    // Waited for, so that the refusal is in the cache before the picker is opened.
    ZuvPermissionCache::load(key, [rights] { return runAsync([rights] { return rights; }); }).waitForFinished();
    lists.put(QStringLiteral("s_roba"), {row("   12", "Šećer")});
    auto task = ZuvSifarnik::open(anchor, lists.repo(), QStringLiteral("s_roba"));
    QLabel* text = nullptr;
    // The label is kept in text as the condition is polled. The wait's own result is not used,
    // because a null label afterwards already means that no message came.
    test::waitForState([&] {
        if (ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get()))
            text = surface->findChild<QLabel*>(QStringLiteral("zuvDialogText"));
        return text != nullptr;
    });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Nemate pravo pristupa šifarniku „Šifarnik robe” za ovu firmu."));
    // The message takes the focus after it is shown; Enter before that would reach nothing.
    QPointer<ZuvDialogSurface> surface = ZuvDialogSurface::topmost(window.get());
    // The surface is held in a QPointer: closing may delete it, and the waits can then still test
    // it.
    ASSERT_TRUE(test::waitForState([&] { return surface && surface->isAncestorOf(QApplication::focusWidget()); }))
        << "the message never took the focus";
    // Closed means either hidden or deleted; both satisfy the wait below.
    press(Qt::Key_Return);
    // A message that stays open would leave the task waiting for ever: fail instead.
    ASSERT_TRUE(test::waitForState([&] { return !(surface && surface->isVisible()); })) << "Enter did not close the message";
    // A refusal ends like a cancel, with no row and no exception.
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// ---- salespeople live on the server only ----

namespace {

// Runs the lookups against a real server process with a logged-in session and a freshly opened
// local database. The process is shared by the suite, so whatever a test leaves on it can reach
// the next one.
class SalespeopleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new ZuvServerProcess(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // Comes first because the login below needs a server that answers; a failed assertion here
        // ends SetUp.
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        m_session.userId = ZuvServerProcess::demoUserId();
        m_session.operId = QStringLiteral("00");
        m_session.token = server::test::login(*s_server, QStringLiteral("00"));
        m_session.masterServerUrl = s_server->url();
        m_session.workServerUrl = s_server->url();
        m_session.storedFirmId = ZuvServerProcess::demoFirmId();
        m_session.posGod = QStringLiteral("2026");
        m_session.hasYearDatabase = true;
        m_session.operApl = QStringLiteral("RFKZrfeox");
        // The rows in memory and the local database belong to the whole process, not to the
        // fixture, so what earlier tests left is dropped first. The firm's schema is then handed
        // over before initForSession opens the database for this session.
        SifarnikRepository::resetRam();
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().clearServerSchemas();
        QFile ini(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        LocalDb::instance().rememberServerSchema(m_session.firmId(), QString::fromUtf8(ini.readAll()));
        LocalDb::instance().initForSession(m_session).waitForFinished();
    }
    void TearDown() override { LocalDb::instance().close().waitForFinished(); }

    // Stores a salesperson on the server and waits, so that the next lookup can already find the
    // row. preserveSourceCode lets the trailing blank of a code such as "7 " be kept as given.
    void save(const QString& code, const QString& name)
    {
        server::SifarniciApiClient(s_server->url())
            .sifarniciSave(QStringLiteral("komercijalisti"), m_session.firmId(), m_session.posGod,
                           {{"sifra", code}, {"naziv", name}}, m_session.token, {.preserveSourceCode = true})
            .waitForFinished();
    }

    static ZuvServerProcess* s_server;
    TempFolders m_folders;
    AppSession m_session;
};

// Null until SetUpTestSuite creates the process, and null again after TearDownTestSuite.
ZuvServerProcess* SalespeopleTest::s_server = nullptr;

} // namespace

// Codes of s_kom are padded on the right to 2 characters: typed "7" finds the stored "7 ".
TEST_F(SalespeopleTest, TypedCodeIsAskedOfTheServerEveryTime)
{
    save(QStringLiteral("7 "), QStringLiteral("Petar Prodavac"));
    const SifarnikRepository repo(m_session);
    EXPECT_EQ(runTask(ZuvSifarnik::resolve(repo, QStringLiteral("s_kom"), QStringLiteral("7"))), QStringLiteral("7 "));
    // This miss matters for the next step: if it were remembered, the 9 saved afterwards would not
    // be found.
    EXPECT_EQ(runTask(ZuvSifarnik::resolve(repo, QStringLiteral("s_kom"), QStringLiteral("9"))), std::nullopt);
    // Nothing is kept locally: a salesperson added on the server resolves at once.
    save(QStringLiteral("9 "), QStringLiteral("Nova Prodavačica"));
    EXPECT_EQ(runTask(ZuvSifarnik::resolve(repo, QStringLiteral("s_kom"), QStringLiteral("9"))), QStringLiteral("9 "));
    // Even after three lookups no s_kom table may be in memory.
    EXPECT_FALSE(repo.hasRamAlias(QStringLiteral("s_kom")));
}

// Makes the server answer the list request with 403 and expects its detail text in the exception,
// not a result of none, which would read as an unknown code.
TEST_F(SalespeopleTest, ServerRefusalReachesTheCaller)
{
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/list"), 403,
                           R"({"detail":"Nemate pravo na šifarnik komercijalista."})");
    const SifarnikRepository repo(m_session);
    // The failure is caught here and judged only after the faults are cleared; otherwise the
    // exception would skip the clearing and leave the shared server refusing later requests.
    const QString failure = failureOf([&] { runTask(ZuvSifarnik::resolve(repo, QStringLiteral("s_kom"), QStringLiteral("7"))); });
    server::test::clearFaults(s_server->url());
    // Checked with contains, so that other text around the server's message does not matter.
    EXPECT_TRUE(failure.contains(QStringLiteral("Nemate pravo na šifarnik komercijalista."))) << failure.toStdString();
}
