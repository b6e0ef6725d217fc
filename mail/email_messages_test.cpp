/*
 * Tests the grouping of mail rows into messages, the texts and filters of the list, the
 * recognition rules, the range marks and the combined run. Many tests walk a table of cases and
 * attach a text from the case to its failures. The rules written twice, over maps and over typed
 * rows, are fed the same data and compared with each other, so a change made on one side only
 * shows up here.
 */
#include "mail/email_messages.h"

#include "mail/email_operation.h"
#include "mail/email_reading_store.h"
#include "mail/mail_test_servers.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace zuv::mail;
using zuv::test::runMailTask;

namespace {

// Rows with the same uid fall into one message, since mailbox and validity are fixed. The arrival
// time lies in January 2025, inside the period the filter test uses.
QVariantMap row(qint64 uid, const QString& status, const QString& kind = {}, int recognized = 0, int isDocument = 0)
{
    return {{"mailbox_key", "box"}, {"uid_validity", "7"}, {"uid", uid},       {"status", status},
            {"kind", kind},         {"recognized", recognized}, {"is_document", isDocument},
            {"received_at", "2025-01-15T10:00:00.000"}, {"subject", "Izvod"}, {"sender", "banka@example.rs"}};
}

// For rows that have to form a single message. The size check does not stop the test, and value(0)
// gives an empty map when there is no message, so the checks that follow fail without a crash.
QVariantMap only(const QList<QVariantMap>& rows)
{
    const QList<QVariantMap> messages = emailMessages(rows);
    EXPECT_EQ(messages.size(), 1);
    return messages.value(0);
}

} // namespace

TEST(EmailMessages, StatusOfAMessageByItsRows)
{
    struct Case
    {
        QList<QVariantMap> rows;
        QString status;
        QString kind;
        bool recognized;
    };
    // The first three cases add one row at a time: a failed row gives FAILED, a duplicate beside
    // it PARTIAL, and a waiting row on top REVIEW. This pins the order of the tests in
    // messageStatus.
    const Case cases[] = {
        {{row(1, "CHECKED", "BANK", 1), row(1, "DOWNLOAD_ERROR")}, "FAILED", "Izvod", true},
        {{row(1, "CHECKED", "BANK", 1), row(1, "DOWNLOAD_ERROR"), row(1, "DUPLICATE", "BANK", 1)}, "PARTIAL", "Izvod", true},
        {{row(1, "CHECKED", "BANK", 1), row(1, "DOWNLOAD_ERROR"), row(1, "DUPLICATE", "BANK", 1), row(1, "REVIEW", "FISK", 1)},
         "REVIEW", "Izvod, Fiskalni", true},
        {{row(1, "UNRECOGNIZED")}, "UNRECOGNIZED", "", false},
        {{row(1, "DOWNLOADED"), row(1, "COMPANION")}, "DOWNLOADED", "", false},
        {{row(1, "CHECKED", "BANK", 1), row(1, "CHECKED", "FISK", 1), row(1, "CHECKED", "BANK", 1)}, "CHECKED", "Izvod, Fiskalni", true},
        // A recognised row of a kind the screens do not name gives no kind.
        {{row(1, "CHECKED", "OTHER", 1)}, "UNRECOGNIZED", "", false},
        {{row(1, "CONTAINER", "BANK", 1, 1)}, "CONTAINER", "Izvod", true},
    };
    for (const Case& c : cases) {
        const QVariantMap m = only(c.rows);
        EXPECT_EQ(m.value("status").toString(), c.status) << c.status.toStdString();
        EXPECT_EQ(m.value("kind").toString(), c.kind) << c.status.toStdString();
        EXPECT_EQ(m.value("recognized").toBool(), c.recognized) << c.status.toStdString();
    }
    // The row counts as recognised even though its kind has no name, so the detail says 1 while
    // the message stays UNRECOGNIZED.
    EXPECT_EQ(only({row(1, "CHECKED", "OTHER", 1)}).value("detail").toString(),
              "Prepoznato: 1 · U kontejneru/već postoji: 0 · Čeka potvrdu: 0 · Greške: 0 · Kandidati: 0");
    // One row is counted three times: as recognised, as in the container and as a candidate.
    EXPECT_EQ(only({row(1, "CONTAINER", "BANK", 1, 1)}).value("detail").toString(),
              "Prepoznato: 1 · U kontejneru/već postoji: 1 · Čeka potvrdu: 0 · Greške: 0 · Kandidati: 1");
}

TEST(EmailMessages, GroupsByMessageInFirstSeenOrder)
{
    // The uids come as 2, 1, 2, 2, so the rows of the first message are split by another one.
    // Grouping has to bring them together and still list uid 2 first.
    QVariantMap a = row(2, "DOWNLOADED");
    a["firm_id"] = "5";
    QVariantMap b = row(1, "CHECKED", "BANK", 1);
    b["firm_id"] = "3";
    b["subject"] = "Drugi";
    QVariantMap c = row(2, "CHECKED", "FISK", 1);
    c["firm_id"] = "5";
    QVariantMap d = row(2, "CHECKED", "FISK", 1);
    d["firm_id"] = "4";
    const QList<QVariantMap> messages = emailMessages({a, b, c, d});
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].value("id").toString(), "box|7|2");
    // Firm 5 appears on two rows but is named once, and the order is that of the rows, not of the
    // numbers.
    EXPECT_EQ(messages[0].value("firm_id").toString(), "5, 4");
    EXPECT_EQ(messages[0].value("children").toList().size(), 3);
    EXPECT_EQ(messages[1].value("subject").toString(), "Drugi");
    EXPECT_EQ(emailMessageKey(messages[1]), "box|7|1");
}

TEST(EmailMessages, BusinessYearByKindAndPlace)
{
    struct Case
    {
        QString kind, status, json, year;
    };
    // The cases go through the sources of the year. The first receipt is of 2023 but takes the
    // session year 2024, as it is not in the container. The second prefers its target year 2023 to
    // its date of 2024, and the third falls back on the date. Unreadable dates, broken JSON, an
    // array and the kind RIZUZ give no year.
    const Case cases[] = {
        {"FISK", "CHECKED", R"({"pfr_vreme":{"iso":"2023-05-01T10:00:00"}})", "2024 (predlog)"},
        {"BANK", "CONTAINER", R"({"date":"2024-02-01","email_target":{"year":"2023"}})", "2023 (u kontejneru)"},
        {"BANK", "DUPLICATE", R"({"date":"2024-02-01"})", "2024 (u kontejneru)"},
        {"FISK", "CONTAINER", R"({"pfr_vreme":{"iso":"2023-05-01"},"email_acceptance":{"posting_year":"2024"}})", "2024 (u kontejneru)"},
        {"BANK", "CHECKED", R"({"date":"2022-12-31"})", "2022 (predlog)"},
        {"BANK", "CHECKED", R"({"date":"nije datum"})", ""},
        {"BANK", "CHECKED", "{pokvaren", ""},
        {"BANK", "CHECKED", "[1]", ""},
        {"RIZUZ", "CONTAINER", R"({"year":"2024"})", ""},
    };
    for (const Case& c : cases) {
        const QVariantMap r{{"kind", c.kind}, {"status", c.status}, {"document_json", c.json}};
        EXPECT_EQ(emailBusinessYear(r, "2024"), c.year) << c.json.toStdString();
        // The typed overload gets the same three fields and has to give the same text.
        EmailItem typed;
        typed.kind = c.kind;
        typed.status = c.status;
        typed.documentJson = c.json;
        EXPECT_EQ(emailBusinessYear(typed, "2024"), c.year) << c.json.toStdString();
    }
}

// Groups the same rows once as typed items and once as maps, then compares the results in full,
// and in the end the two filters as well.
TEST(EmailMessages, TypedRowsGroupAsTheirMaps)
{
    struct Case
    {
        qint64 uid;
        const char *status, *kind;
        bool recognized, isDocument;
        const char *firm, *json;
    };
    // Messages of every status: review, partial, failed, container, downloaded, unrecognized, checked.
    const Case cases[] = {
        {1, "REVIEW", "FISK", true, true, "5", R"({"pfr_vreme":{"iso":"2024-03-01T10:00:00"}})"},
        {1, "CONTAINER", "BANK", true, true, "5", R"({"date":"2024-02-01"})"},
        {2, "FAILED", "BANK", false, true, "", ""},
        {2, "DUPLICATE", "BANK", true, true, "3", R"({"date":"2023-12-31"})"},
        {3, "DOWNLOAD_ERROR", "", false, false, "", ""},
        {4, "CONTAINER", "RIZUZ", true, true, "4", ""},
        {5, "DOWNLOADED", "", false, false, "", ""},
        {6, "UNRECOGNIZED", "", false, false, "", ""},
        {7, "CHECKED", "BANK", true, true, "3", R"({"date":"2024-01-05"})"},
        {7, "COMPANION", "", false, false, "3", ""},
        {1, "UNRECOGNIZED", "", false, false, "", ""},
        // The column's default document, read without parsing, gives what a parsed empty one gives.
        {8, "CHECKED", "FISK", true, true, "", "{}"},
        {8, "DUPLICATE", "BANK", true, true, "3", "{}"},
        {9, "CHECKED", "FISK", true, true, "", " { } "},
        {9, "CHECKED", "FISK", true, true, "", "{broken"},
    };
    QList<EmailItem> typed;
    QList<QVariantMap> maps;
    // Gives each row its own id and file name, so a row put under the wrong message shows in the
    // comparison.
    qint64 id = 0;
    for (const Case& c : cases) {
        EmailItem r;
        r.id = ++id;
        r.mailboxKey = "box";
        r.uidValidity = "7";
        r.uid = c.uid;
        r.itemKey = QStringLiteral("attachment:%1.pdf").arg(id);
        r.filename = QStringLiteral("Izvod %1.pdf").arg(id);
        // The day follows from the uid: uid 1 arrives on 11 January and uid 9 on the 19th. The
        // period filter further down relies on this.
        r.receivedAt = QStringLiteral("2025-01-%1T10:00:00.000").arg(10 + c.uid);
        r.subject = QStringLiteral("Poruka %1").arg(c.uid);
        r.status = c.status;
        r.kind = c.kind;
        r.recognized = c.recognized;
        r.isDocument = c.isDocument;
        r.firmId = c.firm;
        r.documentJson = c.json;
        typed.append(r);
        QVariantMap m = r.toMap();
        // The map overload reads the year from the row, so it is put in before grouping. The typed
        // overload works it out by itself from the same session year.
        m.insert("business_year", emailBusinessYear(m, "2024"));
        maps.append(m);
    }
    const QList<QVariantMap> expected = emailMessages(maps);
    const QList<EmailMessage> got = emailMessages(typed, "2024");
    // Fifteen rows make nine messages, because uid 1 returns after uid 7 and has to join its first
    // message. The sizes are asserted before the loop below uses both lists by position.
    ASSERT_EQ(got.size(), 9);
    ASSERT_EQ(expected.size(), 9);
    const QList<QVariantMap> gotMaps = emailMessageMaps(got);
    // Compares whole maps, so the children and the columns taken from the first row are checked
    // along with the summaries.
    for (qsizetype i = 0; i < got.size(); ++i)
        EXPECT_EQ(gotMaps[i], expected[i]) << got[i].id.toStdString();
    EXPECT_EQ(got[0].status, "REVIEW");
    // The receipt waiting for review takes the session year as a proposal, the statement its own
    // date as a row in the container. The year is the same but the texts differ, so both are kept.
    EXPECT_EQ(got[0].businessYear, "2024 (predlog), 2024 (u kontejneru)");
    EXPECT_EQ(got[1].status, "PARTIAL");
    EXPECT_EQ(got[2].status, "FAILED");
    EXPECT_EQ(got[4].status, "DOWNLOADED");
    EXPECT_EQ(got[5].status, "UNRECOGNIZED");
    EXPECT_EQ(got[6].status, "CHECKED");
    // Both documents of this message are the default one. The receipt gets the session year; the
    // duplicate statement looks for a year in its document, finds none and stays empty.
    EXPECT_EQ(got[7].businessYear, "2024 (predlog)");
    EXPECT_EQ(got[7].children[1].businessYear, "");
    // A document of only spaces and braces is parsed and found empty, which still leaves the
    // session year. The broken one next to it gives none.
    EXPECT_EQ(got[8].children[0].businessYear, "2024 (predlog)");
    EXPECT_EQ(got[8].children[1].businessYear, "");

    // The typed filter passes what the map filter passes.
    struct Filter
    {
        std::optional<QString> firm;
        QString search;
        bool recognizedOnly, unrecognizedOnly;
        QString from, to;
    };
    // The search "izvod 3.PDF" matches the file name of the third row, which belongs to uid 2. The
    // last filter runs from 13 to 15 January with the end left out, so it passes uids 3 and 4.
    const Filter filters[] = {
        {std::nullopt, "", false, false, "2025-01-01T00:00:00", "2025-02-01T00:00:00"},
        {QStringLiteral("3"), "", false, false, "2025-01-01T00:00:00", "2025-02-01T00:00:00"},
        {std::nullopt, "PORUKA 7", false, false, "2025-01-01T00:00:00", "2025-02-01T00:00:00"},
        {std::nullopt, "izvod 3.PDF", false, false, "2025-01-01T00:00:00", "2025-02-01T00:00:00"},
        {std::nullopt, "", true, false, "2025-01-01T00:00:00", "2025-02-01T00:00:00"},
        {std::nullopt, "", false, true, "2025-01-01T00:00:00", "2025-02-01T00:00:00"},
        {std::nullopt, "", false, false, "2025-01-13T00:00:00", "2025-01-15T00:00:00"},
    };
    for (const Filter& f : filters) {
        const QDateTime from = QDateTime::fromString(f.from, Qt::ISODate), to = QDateTime::fromString(f.to, Qt::ISODate);
        QStringList want, have;
        for (const QVariantMap& m : filterEmailMessages(expected, f.firm, from, f.search, f.recognizedOnly, f.unrecognizedOnly, to))
            want << m.value("id").toString();
        for (const EmailMessage& m : filterEmailMessages(got, f.firm, from, f.search, f.recognizedOnly, f.unrecognizedOnly, to))
            have << m.id;
        EXPECT_EQ(have, want) << f.search.toStdString() << f.from.toStdString();
        // Two empty lists would agree without proving anything, so each filter has to let
        // something through.
        EXPECT_FALSE(want.isEmpty());
    }
    EXPECT_TRUE(emailMessages(QList<EmailItem>{}, "2024").isEmpty());
}

TEST(EmailMessages, DisplayTextsOfCodesAndDates)
{
    // The text is turned round without seconds; a text that is no date comes back unchanged.
    EXPECT_EQ(emailDisplayDate("2025-03-07T08:05:00.000"), "07.03.2025 08:05");
    EXPECT_EQ(emailDisplayDate("juče"), "juče");
    EXPECT_EQ(emailStatus("REVIEW"), "Čeka potvrdu");
    // A status without a text is shown as its code, while a kind without a name gives nothing.
    EXPECT_EQ(emailStatus("NOVO"), "NOVO");
    EXPECT_EQ(emailKind("RIZUZ"), "RI-ZUZ");
    EXPECT_EQ(emailKind("OTHER"), "");
    EXPECT_EQ(emailKind(QVariant()), "");
}

TEST(EmailMessages, FilterByPeriodKindFirmAndSearch)
{
    // Arrives one minute before the end of the period and so still belongs to it.
    QVariantMap late = row(1, "CHECKED", "BANK", 1);
    late["received_at"] = "2025-01-31T23:59:00.000";
    late["bank_name"] = "BANCA INTESA";
    late["firm_id"] = "3";
    // Arrives exactly at the end, which is exclusive, so none of the calls below may return it.
    QVariantMap atEnd = row(2, "DOWNLOADED");
    atEnd["received_at"] = "2025-02-01T00:00:00.000";
    QVariantMap plain = row(3, "UNRECOGNIZED");
    plain["subject"] = "Ponuda ZA Januar";
    // Without an arrival time it fits no period and never passes, even with the other filters off.
    QVariantMap broken = row(4, "DOWNLOADED");
    broken["received_at"] = "";
    const QList<QVariantMap> messages = emailMessages({late, atEnd, plain, broken});
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    const QDateTime end(QDate(2025, 2, 1), QTime(0, 0));
    // Gives the uids that pass as one text, so the checks below read both the choice and its
    // order.
    auto ids = [&](std::optional<QString> firm, const QString& search, bool rec, bool unrec) {
        QStringList out;
        for (const QVariantMap& m : filterEmailMessages(messages, firm, start, search, rec, unrec, end))
            out << m.value("uid").toString();
        return out.join(u',');
    };
    EXPECT_EQ(ids(std::nullopt, "", false, false), "1,3");
    EXPECT_EQ(ids(std::nullopt, "", true, false), "1");
    EXPECT_EQ(ids(std::nullopt, "", false, true), "3");
    // The two flags exclude each other, so together they leave nothing.
    EXPECT_EQ(ids(std::nullopt, "", true, true), "");
    EXPECT_EQ(ids(QStringLiteral("3"), "", false, false), "1");
    // The firm is compared as a whole, so 33 does not match firm 3.
    EXPECT_EQ(ids(QStringLiteral("33"), "", false, false), "");
    // The spaces around the needle are dropped and the case does not matter. The match comes from
    // the bank name of a row, not from a column of the message.
    EXPECT_EQ(ids(std::nullopt, "  intesa ", false, false), "1");
    EXPECT_EQ(ids(std::nullopt, "za januar", false, false), "3");
}

TEST(EmailMessages, SelectionForProcessing)
{
    const QList<QVariantMap> visible = emailMessages({row(1, "DOWNLOADED"), row(2, "DOWNLOADED"), row(3, "DOWNLOADED")});
    EXPECT_EQ(emailMessagesForProcessing(visible, {}).size(), 3);
    // The ids are given as 3 and 1, yet the result follows the order of the visible list.
    const QList<QVariantMap> chosen = emailMessagesForProcessing(visible, {"box|7|3", "box|7|1"});
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0].value("id").toString(), "box|7|1");
    // A selection that matches nothing visible gives an empty list; only an empty selection means
    // all.
    EXPECT_TRUE(emailMessagesForProcessing(visible, {"box|7|99"}).isEmpty());
}

TEST(EmailMessages, RecognitionRules)
{
    EXPECT_EQ(emailBankName("raiffeisen_pdf"), "RAIFFEISEN BANKA");
    EXPECT_EQ(emailBankName("nlb_komercijalna"), "NLB KOMERCIJALNA BANKA");
    EXPECT_EQ(emailBankName("nepoznata"), "");
    // Both keys occur in the id, and the one standing earlier in the table wins.
    EXPECT_EQ(emailBankName("erste_otp"), "OTP BANKA");
    EXPECT_EQ(emailFiscalType({{"tip", " pp "}}), "PROMET PRODAJA");
    EXPECT_EQ(emailFiscalType({{"vrsta_racuna", "Avans - Refundacija"}}), "AVANS REFUNDACIJA");
    // The code X is unknown, so the type is read from the journal, across an en dash and in the
    // spelling without Č.
    EXPECT_EQ(emailFiscalType({{"tip", "X"}, {"journal", "Predracun – prodaja"}}), "PREDRACUN PRODAJA");
    // What cannot be recognised comes back with its spaces.
    EXPECT_EQ(emailFiscalType({{"tip", " Nešto "}}), " Nešto ");
    EXPECT_EQ(emailFiscalType({}), "");
    // An account and a statement number are enough; the next case has no such number and passes on
    // its balance words.
    EXPECT_TRUE(isBankStatementEvidence("Izvod broj 5 račun 160-0000000012345-67"));
    EXPECT_TRUE(isBankStatementEvidence("IZVOD 160000000001234567 Stanje Duguje"));
    // Has the number and the balance words but no account, and so fails. The one after it has the
    // account but neither of the others.
    EXPECT_FALSE(isBankStatementEvidence("Izvod broj 5 bez računa stanje promet"));
    EXPECT_FALSE(isBankStatementEvidence("izvod 160-0000000012345-67 bez ičega"));
    EXPECT_TRUE(isBankStatementEvidence("ИЗВОД 160-0000000012345-67 stanje promet"));
}

TEST(EmailMessages, RangeMarksFromTheAnchor)
{
    const QStringList ids{"a", "b", "c", "d", "e"};
    EmailRangeSelection selection;
    // Shift without an anchor only sets it.
    selection.select(ids, 1, true);
    EXPECT_EQ(selection.anchor.value_or(QString()), "b");
    EXPECT_TRUE(selection.isEmpty());
    // Runs from the anchor b to d, both ends included, and leaves the anchor where it was.
    selection.select(ids, 3, true);
    EXPECT_EQ(selection.marked(), (QStringList{"b", "c", "d"}));
    EXPECT_EQ(selection.anchor.value_or(QString()), "b");
    // Backwards from the same anchor adds, never removes.
    selection.select(ids, 0, true);
    EXPECT_EQ(selection.marked(), (QStringList{"b", "c", "d", "a"}));
    // The list has five ids, so index 9 is ignored and the marks stay as they are.
    selection.select(ids, 9, true);
    EXPECT_EQ(selection.size(), 4);
    // Toggling removes c, which was marked, and puts the unmarked e at the end.
    selection.toggle("c");
    selection.toggle("e");
    EXPECT_EQ(selection.marked(), (QStringList{"b", "d", "a", "e"}));
    // A plain move only moves the anchor; an anchor outside the list starts anew.
    selection.select(ids, 4, false);
    EXPECT_EQ(selection.anchor.value_or(QString()), "e");
    // The anchor e is not in this list, so even a Shift move only sets a new anchor, and the marks
    // of the other list remain.
    selection.select({"x", "y"}, 1, true);
    EXPECT_EQ(selection.anchor.value_or(QString()), "y");
    // Drops b and d; a and e stay in the order they were marked.
    selection.keepOnly({"a", "e"});
    EXPECT_EQ(selection.marked(), (QStringList{"a", "e"}));
}

TEST(EmailMessages, CombinedRunChecksWhatTheReloadShows)
{
    EmailOperation operation;
    QStringList steps;
    // Filled by the reload step alone. If the messages were read before it, the check would get an
    // empty list and record no id.
    QList<QVariantMap> shown;
    EmailCombinedSteps s;
    s.download = [&]() -> QCoro::Task<int> {
        steps << "download";
        co_return 4;
    };
    s.reload = [&]() -> QCoro::Task<void> {
        steps << "reload";
        shown = emailMessages({row(1, "DOWNLOADED"), row(2, "DOWNLOADED")});
        co_return;
    };
    s.visible = [&] { return shown; };
    // Picks the second of the two messages, which tells a check of the selection from a check of
    // all.
    s.selection = [] { return QSet<QString>{"box|7|2"}; };
    s.check = [&](QList<QVariantMap> messages) -> QCoro::Task<void> {
        steps << QStringLiteral("check %1").arg(messages.value(0).value("id").toString());
        co_return;
    };
    // The result is the number from the download step, not that of the messages checked.
    EXPECT_EQ(runMailTask(emailDownloadAndProcess(operation, s)), 4);
    EXPECT_EQ(steps.join(u','), "download,reload,check box|7|2");

    // A stop during the download leaves the rest undone.
    steps.clear();
    // The operation is cancelled inside the step, which still returns normally. The stop is
    // noticed by the test between the steps, so its result of 1 is lost.
    s.download = [&]() -> QCoro::Task<int> {
        steps << "download";
        operation.cancel();
        co_return 1;
    };
    EXPECT_THROW(runMailTask(emailDownloadAndProcess(operation, s)), EmailOperationCancelled);
    EXPECT_EQ(steps.join(u','), "download");
}
