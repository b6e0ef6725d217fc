/*
 * Pins the letter rules, truth values, device slots, link rights and code validity, mostly through
 * tables in which a new case is one more line. Operator rows are made without a parent, so each
 * test owns its row through a unique_ptr. Times and zones are passed in explicitly, which keeps
 * the expiry results free of the machine's clock and local zone.
 */
#include "admin/console/supervisor_apps_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <memory>

using namespace zuv::admin;

namespace {

// Covers the letter functions together because they share one order, R F K Z r f e o x; changing
// the application list changes many of the expected texts here.
TEST(SupervisorAppsData, NormalizesFiltersAndMergesLettersByTable)
{
    // `result` is already computed when the table is built, so one loop can check functions with
    // different arguments.
    struct Case
    {
        const char* what;
        QString result;
        QString expected;
    };
    // Filtering all nine letters by "orfRFC" drops K, Z, e and x, and leaves "RFrfo" in list
    // order, not in the order of the allowed text. In the merge of "RFCq" with "fR", only `q`
    // survives from the source before `R` and `f` are added.
    const Case cases[] = {
        {"normalize puts letters in list order", normalizeApl(QJsonValue("xoReF")), "RFeox"},
        {"normalize drops a lone C", normalizeApl(QJsonValue("C")), ""},
        {"normalize of an absent value", normalizeApl(QJsonValue(QJsonValue::Undefined)), ""},
        {"normalize keeps case apart", normalizeApl(QJsonValue("rR")), "Rr"},
        {"filter by the default allowed letters", filterAllowedApl("RFKZrfeox", "orfRFC"), "RFrfo"},
        {"filter by nothing allowed", filterAllowedApl("RFK", ""), ""},
        {"merge keeps unmanaged letters first, drops C", mergeManagedApl("RFCq", "fR"), "qRf"},
        {"merge with an empty choice keeps one q", mergeManagedApl("qqR", ""), "q"},
        {"merge of empty source", mergeManagedApl("", "xR"), "Rx"},
        {"toggle on adds in list order", toggledApl("Fo", u'R', true, "orfRFC"), "RFo"},
        {"toggle off removes", toggledApl("RFo", u'F', false, "orfRFC"), "Ro"},
        {"toggle of a letter not allowed changes nothing", toggledApl("RF", u'K', true, "orfRFC"), "RF"},
        {"toggle of C changes nothing", toggledApl("RF", u'C', true, "orfRFC"), "RF"},
        {"info line of the default letters", allowedInfoText("orfRFC"),
         "Dozvoljene aplikacije na nivou operatera: Robno, Finansijsko, Robni izveštaji, Finansijski izveštaji, eOtpremnice."},
        {"info line of no letters", allowedInfoText(""), "Dozvoljene aplikacije na nivou operatera: nema dozvoljenih aplikacija."},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and `what` names the
    // row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(SupervisorAppsData, ReadsTruthValuesLeniently)
{
    // Padding and case do not matter for texts. The numbers mark the edge: 1 reads as the text "1"
    // and is true, while 2 matches no accepted text and is false.
    const std::pair<QJsonValue, bool> cases[] = {
        {QJsonValue(true), true},   {QJsonValue(false), false}, {QJsonValue(" Da "), true}, {QJsonValue("DA"), true},
        {QJsonValue("yes"), true},  {QJsonValue("t"), true},    {QJsonValue(1), true},      {QJsonValue("N"), false},
        {QJsonValue("0"), false},   {QJsonValue(2), false},     {QJsonValue(""), false},
        {QJsonValue(QJsonValue::Undefined), false},             {QJsonValue(QJsonValue::Null), false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(boolFromValue(value), expected) << value.toVariant().toString().toStdString();
}

TEST(SupervisorAppsData, ColumnStateIsMixedWhenSomeHaveTheLetter)
{
    // No operators at all must show an empty box, although 0 of 0 could also be taken for "all".
    EXPECT_EQ(columnState(0, 0), Qt::Unchecked);
    EXPECT_EQ(columnState(0, 5), Qt::Unchecked);
    EXPECT_EQ(columnState(3, 5), Qt::PartiallyChecked);
    EXPECT_EQ(columnState(5, 5), Qt::Checked);
}

TEST(SupervisorAppsData, OperatorRowReadsLettersDevicesAndNames)
{
    // Each odd value has its purpose: the padded id must still count as "00", the null name must
    // fall back, one key is in upper case, and the id of DEVICE2 holds only blanks.
    const QJsonObject admin{{"oper_id", " 00 "},    {"user_name", "marko"},     {"fullname", QJsonValue::Null},
                            {"email", " m@x.rs "},  {"apl", "RFKZrfeox"},       {"readonly", "1"},
                            {"DEVICE1_ID", "dev-a"}, {"device1_name", ""},      {"sync_device_id", "sync-1"},
                            {"device2_id", "  "}};
    std::unique_ptr<SupervisorOperRow> row(SupervisorOperRow::fromAdminRow(admin, "orfRFC"));
    EXPECT_EQ(row->operId, "00");
    EXPECT_EQ(row->fullName, "marko"); // null full name shows the user name
    EXPECT_EQ(row->email, "m@x.rs");
    EXPECT_EQ(row->apl, "RFrfo");
    // `apl` above is cut to the allowed letters, while the source text must keep `K`, `Z`, `e` and
    // `x`.
    EXPECT_EQ(row->sourceApl, "RFKZrfeox");
    EXPECT_TRUE(row->readonly);
    // ASSERT, because the lines below index up to position 3 and must not run on a shorter list.
    ASSERT_EQ(row->devices.size(), 4); // "00" has the Sync slot too
    EXPECT_EQ(row->devices[0].id, "dev-a"); // keys are matched without regard to case
    EXPECT_EQ(row->devices[0].displayName(), "nepoznat uređaj");
    EXPECT_EQ(row->devices[3].slot, "Sync");
    // DEVICE1 and Sync count. The blank id of DEVICE2 trims to nothing and DEVICE3 has no key in
    // the row, so both are free though still listed.
    EXPECT_EQ(row->registeredDevices().size(), 2);
    // A row just read has equal live and saved fields, even where its letters were filtered.
    EXPECT_FALSE(row->changed());

    // An operator other than "00" gets the three DEVICE slots, free or not, and no Sync.
    std::unique_ptr<SupervisorOperRow> other(
        SupervisorOperRow::fromAdminRow({{"oper_id", "01"}, {"user_name", "ana"}, {"fullname", ""}}, "orfRFC"));
    EXPECT_EQ(other->devices.size(), 3);
    EXPECT_EQ(other->fullName, ""); // an empty full name stays empty (the grid shows "-")

    // Of two names that differ only in case the first in key order is read, as rowValue reads it.
    const QJsonObject twice{{"oper_id", "02"}, {"DEVICE3_ID", "upper"}, {"device3_id", "lower"}, {"Email", " e@x.rs "}, {"email", "kasnije"}};
    // Upper-case letters sort before lower-case ones in a QJsonObject, so "DEVICE3_ID" and "Email"
    // come first whatever order the initializer uses. The index and rowValue() must agree on that
    // choice.
    std::unique_ptr<SupervisorOperRow> cased(SupervisorOperRow::fromAdminRow(twice, "orfRFC"));
    EXPECT_EQ(cased->devices[2].id, rowValue(twice, "device3_id"));
    EXPECT_EQ(cased->devices[2].id, "upper");
    EXPECT_EQ(cased->email, "e@x.rs");
}

TEST(SupervisorAppsData, RowIsChangedByLettersReadonlyOrTrimmedEmail)
{
    std::unique_ptr<SupervisorOperRow> row(
        SupervisorOperRow::fromAdminRow({{"oper_id", "01"}, {"email", "a@b.rs"}, {"apl", "R"}}, "orfRFC"));
    // Counts signals to show that assigning a field is silent; only a method such as
    // markDetailsSaved() tells the other holders.
    int edits = 0;
    QObject::connect(row.get(), &SupervisorOperRow::edited, [&edits] { ++edits; });
    // Both sides are trimmed before they are compared, so added blanks are no edit.
    row->email = " a@b.rs ";
    EXPECT_FALSE(row->changed());
    row->email = "c@b.rs";
    EXPECT_TRUE(row->emailChanged());
    row->readonly = true;
    // Takes over both the new e-mail and the read-only flag as the saved state, with a single
    // signal for the two.
    row->markDetailsSaved();
    EXPECT_FALSE(row->changed());
    EXPECT_EQ(edits, 1);
    // The saved letters are still "R", so this edit alone makes the row changed again.
    row->apl = "RF";
    EXPECT_TRUE(row->changed());
}

} // namespace

namespace {

// Three independent rules meet in one row: code lists need a year database and a writing operator,
// e-invoice rights only a writing operator, and modes only the id. The table varies them so that
// none can stand in for another.
TEST(SupervisorAppsData, NewLinkRowTakesItsRightsFromTheYearDatabaseAndTheReadOnlyFlag)
{
    const struct
    {
        const char* operId;
        bool readonly;
        bool hasYear;
        const char* codeLists;
        const char* erac;
        const char* mode;
    } cases[] = {
        {"00", false, true, "1", "1", "A"},
        {"01", false, true, "1", "1", "O"},
        {"01", true, true, "0", "0", "O"},  // a read-only operator writes nothing
        {"00", true, false, "0", "0", "A"}, // modes follow the id alone
        {"05", false, false, "0", "1", "O"}, // no year database: no code-list rights
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operId) + (c.readonly ? " readonly" : "") + (c.hasYear ? " year" : ""));
        // The firm id is padded on purpose; the next line checks that it is stored trimmed.
        const QJsonObject row = newOperatorLinkRow("10001", " 00123 ", c.operId, "RF", c.readonly, c.hasYear);
        EXPECT_EQ(row.value("firm_id").toString(), "00123");
        EXPECT_EQ(row.value("readonly").toString(), c.readonly ? "1" : "0");
        for (const char* key : {"sif_dodavanje", "sif_izmena", "sif_brisanje"})
            EXPECT_EQ(row.value(key).toString(), c.codeLists) << key;
        for (const char* key : {"erac_accept_reject", "erac_storno", "erac_povezi_artikle", "erac_kontiraj", "erac_knjizi_robno",
                                "erac_ulazni_pdv", "erac_saglasnost_umanjenje"})
            EXPECT_EQ(row.value(key).toString(), c.erac) << key;
        for (const char* key : {"fin_unpost_mode", "rob_unpost_mode", "rob_post_gl_mode"})
            EXPECT_EQ(row.value(key).toString(), c.mode) << key;
        // The rights text must follow the same value as the three flags, or a link would grant in
        // one column what it denies in another.
        EXPECT_EQ(row.value("sif_prava").toString(), newLinkCodeListRights(QString(c.codeLists) == "1"));
    }
}

TEST(SupervisorAppsData, CodeListRightsKeepTheirStoredOrderAndTheChartOfAccountsInactive)
{
    const QString text = newLinkCodeListRights(true);
    // The stored text is compact, so even one blank would be a difference.
    EXPECT_FALSE(text.contains(' '));
    EXPECT_TRUE(text.startsWith(R"({"s_mag":{"active":true,"add":true,"edit":true,"delete":true},"s_mag_roba_pp":)"));
    // Naming the neighbour "s_gs" checks the order as well as the inactive flag. The chart of
    // accounts still gets its add, edit and delete rights.
    EXPECT_TRUE(text.contains(R"("s_kp":{"active":false,"add":true,"edit":true,"delete":true},"s_gs":)"));
    EXPECT_TRUE(text.endsWith(R"("s_aop":{"active":true,"add":true,"edit":true,"delete":true}})"));
    // Parsing proves the hand-built text is valid JSON. Repeated names would collapse into one
    // member, so the count of 26 also shows that no list is entered twice.
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object().size(), 26);
    // Without the right, the list itself stays active and only the three actions turn false.
    EXPECT_TRUE(newLinkCodeListRights(false).contains(R"("s_roba":{"active":true,"add":false,"edit":false,"delete":false})"));
}

// Guards the difference from boolFromValue(), which gives the opposite answer for 2, "t" and "y".
// Replacing one function with the other would change how stored links are read.
TEST(SupervisorAppsData, LinkTruthValuesReadNumbersButNotLetters)
{
    EXPECT_TRUE(linkBool(QJsonValue(2)));
    EXPECT_TRUE(linkBool(QJsonValue(" Da ")));
    EXPECT_FALSE(linkBool(QJsonValue("t")));
    EXPECT_FALSE(linkBool(QJsonValue("y")));
    EXPECT_FALSE(linkBool(QJsonValue(0)));
    EXPECT_FALSE(linkBool(QJsonValue(QJsonValue::Undefined)));
}

} // namespace

namespace {

TEST(SupervisorAppsData, ActivationCodeValidityByTable)
{
    const QTimeZone belgrade("Europe/Belgrade");
    // The request time 10:20:30 plus 300 seconds expires at 10:25:30, so this moment is 30 seconds
    // early and the next one is a second late.
    const QDateTime before(QDate(2026, 5, 1), QTime(10, 25, 0), belgrade);
    const QDateTime after(QDate(2026, 5, 1), QTime(10, 25, 31), belgrade);
    // The rows go from no code, through times with different separators, a bare date and zoned
    // times, to texts that are no time at all. The bare date counts from midnight, so it has
    // expired by 10:25 and shows 00:05:00.
    const struct
    {
        const char* time;
        const char* code;
        QDateTime now;
        const char* expected;
    } cases[] = {
        {"2026-05-01 10:20:30", "", before, "Nema aktivnog koda."},
        {"2026-05-01 10:20:30", "123456", before, "Važi do: 01.05.2026 10:25:30"},
        {"2026/05/01-10.20.30", "123456", before, "Važi do: 01.05.2026 10:25:30"},
        {"20260501102030", "123456", after, "Istekao: 01.05.2026 10:25:30"},
        {"2026-05-01", "123456", before, "Istekao: 01.05.2026 00:05:00"},
        // A UTC time keeps its zone: 08:20:30Z is 10:20:30 in Belgrade in May.
        {"2026-05-01T08:20:30Z", "123456", before, "Važi do: 01.05.2026 10:25:30"},
        {"2026-05-01T08:20:30.123Z", "123456", after, "Istekao: 01.05.2026 10:25:30"},
        {"2026-05-01T10:20:30+02:00", "123456", before, "Važi do: 01.05.2026 10:25:30"},
        {"juče", "123456", before, "Generisan: juče"},
        {"  ", "123456", before, "Vreme generisanja nije poznato."},
    };
    // The zone is given explicitly; with the default, the UTC rows would print a different hour on
    // a machine set to another zone.
    for (const auto& c : cases)
        EXPECT_EQ(registrationExpiryText(QString::fromUtf8(c.time), c.code, c.now, belgrade), QString::fromUtf8(c.expected)) << c.time;
}

} // namespace

namespace {

// In the third row `R` was offered and left unticked, so it goes, while `q` and `C` are not
// managed letters and stay: "qRC" becomes "qC". In the last, `K` is ticked but was not offered, so
// the filter cuts it.
TEST(SupervisorAppsData, RightsDialogKeepsWhatItDidNotOffer)
{
    const struct
    {
        const char* former;
        const char* offered;
        const char* ticked;
        const char* expected;
    } cases[] = {
        {"RFx", "RF", "R", "Rx"},      // x was not offered: it stays
        {"RFx", "RFx", "R", "R"},      // every letter offered: only the ticked ones
        {"qRC", "R", "", "qC"},        // other characters stay in front
        {"", "RFr", "rF", "Fr"},       // written in the fixed order
        {"Rr", "Rr", "RrK", "Rr"},     // a letter not offered cannot be ticked in
    };
    for (const auto& c : cases)
        EXPECT_EQ(rightsDialogApl(c.former, c.offered, c.ticked), QString(c.expected)) << c.former << " / " << c.ticked;
}

} // namespace
