/*
 * Checks the document's reports request, the reports taken over from its menu and the partner's
 * e-mail lookup. Most tests start from one sample document whose unit and number contain blanks,
 * so trimmed and untrimmed uses can be told apart. The request is checked field by field and then
 * sent to a work server to see that its path and arguments produce the expected menu. The action
 * tests run the coroutine against a real window, where services are registered and notices appear.
 * The e-mail test fills local code lists of its own.
 */
#include "reports/screens/zuv_document_reports.h"

#include "reports/screens/zuv_reports_menu_dialog.h"

#include "reports/screens/zuv_document_screens_test_support.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_services.h"
#include "code_lists/common/code_lists_test_support.h"

#include <QLabel>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// The row has both `dokument` and `naziv_dokumenta`, so a wrong order of preference would show up
// as "Drugo" in the title.
ZuvReportDocument dispatchNote()
{
    return ZuvReportDocument::fromRow({{"vrsta", "O"}, {"sifoj", " 01"}, {"broj", "123 "}, {"dokument", " Otpremnica "},
                                       {"naziv_dokumenta", "Drugo"}, {"sifpp", "00042"}});
}

TEST(DocumentReportsRequest, TitledByKindUnitAndNumberWithTheDocumentAsItIs)
{
    const ZuvReportRequest request = zuvDocumentReportsRequest(documentSession(), dispatchNote());
    EXPECT_EQ(request.title, QStringLiteral("Otpremnica 01/123"));
    const QMap<QString, QString> query{{"vrsta", "O"}, {"sifoj", " 01"}, {"broj", "123 "}};
    EXPECT_EQ(request.query, query) << "the blanks stay in the arguments";
    // With no choices made, the arguments are exactly the query.
    EXPECT_EQ(request.arguments(), query);
    EXPECT_EQ(request.menuPath, QStringLiteral("/rob/reports/document-menu"));
    EXPECT_EQ(request.jobsPath, QStringLiteral("/rob/reports/document-jobs"));
    EXPECT_FALSE(request.reportEntry);
    EXPECT_FALSE(request.startsWithChoice);
    // Only the presence of the callbacks is checked here; their behaviour is covered by the action
    // and e-mail tests below.
    EXPECT_TRUE(request.emailRecipient);
    EXPECT_TRUE(request.reportAction);
}

TEST(DocumentReportsRequest, TheKindNameComesFromTheFirstFieldTheRowHas)
{
    // Each row drops one more of the preferred fields: first `naziv_dokumenta` beats `dok`, then
    // `dok` beats `vrsta`, and finally `vrsta` itself is the name, trimmed from " R " to "R".
    const std::pair<QVariantMap, QString> cases[] = {
        {{{"vrsta", "O"}, {"naziv_dokumenta", "Otpremnica "}, {"dok", "Dok"}}, QStringLiteral("Otpremnica")},
        {{{"vrsta", "O"}, {"dok", " Dok"}}, QStringLiteral("Dok")},
        {{{"vrsta", " R "}}, QStringLiteral("R")},
    };
    for (const auto& [row, name] : cases)
        EXPECT_EQ(ZuvReportDocument::fromRow(row).kindName, name);
}

// The document's menu as the work server gives it for the request's path and arguments.
TEST_F(DesktopServerTest, TheDocumentMenuOfTheServerListsItsReports)
{
    const AppSession session = serverSession(*server);
    const ZuvReportRequest request = zuvDocumentReportsRequest(session, dispatchNote());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("firm_id"), session.firmId());
    query.addQueryItem(QStringLiteral("pos_god"), session.posGod);
    const QMap<QString, QString> arguments = request.arguments();
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        query.addQueryItem(it.key(), it.value());
    // An empty JSON array: no choice has been made in the menu yet.
    query.addQueryItem(QStringLiteral("choices"), QStringLiteral("[]"));
    // The menu path begins with a slash, so trailing slashes of the server address are removed to
    // avoid a double one.
    QUrl url(zuvWithoutTrailingSlashes(session.workServerUrl) + request.menuPath);
    url.setQuery(query);
    const Answer menu = call("GET", url, {}, session.token);
    // Stops here with the server's own explanation, since the checks on the body make sense only
    // for a successful answer.
    ASSERT_EQ(menu.status, 200) << menu.body.value("detail").toString().toStdString();
    EXPECT_EQ(menu.body.value("kind").toString(), QStringLiteral("menu"));
    EXPECT_EQ(menu.body.value("title").toString(), QStringLiteral("Izveštaji otpremnice"));
    QStringList labels;
    for (const QJsonValue& entry : menu.body.value("entries").toArray())
        labels.append(entry.toObject().value("label").toString());
    // Looks for single labels, so other entries and their order do not affect the test.
    EXPECT_TRUE(labels.contains(QStringLiteral("Otpremnica"))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Fiskalni račun")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Priprema eRačuna")));
}

// Runs the report action to its end in a shown window and reads back the notice it may have left.
// action() returns whether the report was handled and lets an AppError through to the test.
// notice() gives an empty string when there is no label.
class DocumentReportActionTest : public ::testing::Test
{
protected:
    bool action(const AppSession& session, const QString& file)
    {
        return runTask(runZuvDocumentReportAction(window.get(), session, dispatchNote(), file));
    }
    QString notice() const
    {
        const auto* label = window->findChild<QLabel*>(QStringLiteral("zuvWindowNotice"));
        return label ? label->text() : QString();
    }

    std::unique_ptr<QWidget> window = shownWindow();
    AppSession session = documentSession();
};

TEST_F(DocumentReportActionTest, TheFiscalReceiptIsTakenOverAlsoUnderAFolder)
{
    QList<QVariantMap> receipts;
    // The services object is a child of the window, which is the context that the action searches
    // from.
    auto* services = new ZuvServices(window.get());
    services->provide(ZuvDocumentFiscalReceiptServices{[&receipts](QWidget*, AppSession, QVariantMap document) -> QCoro::Task<void> {
        receipts.append(document);
        co_return;
    }});
    EXPECT_TRUE(action(session, QStringLiteral("efisk.cmd")));
    // Mixed slashes and mixed case must come down to the same program name as the plain file.
    EXPECT_TRUE(action(session, QStringLiteral("DOK\\fisk/Efisk.Cmd")));
    ASSERT_EQ(receipts.size(), 2);
    // The receipt gets only the three identifying fields, with their blanks; the kind's name and
    // the partner stay out.
    EXPECT_EQ(receipts[0], (QVariantMap{{"vrsta", "O"}, {"sifoj", " 01"}, {"broj", "123 "}}));
    // Every other program runs as a report job of the menu.
    EXPECT_FALSE(action(session, QStringLiteral("OTPREMNICA.FRP")));
    // The whole name is compared, so a longer name that merely begins with EFISK.CMD is not taken
    // over.
    EXPECT_FALSE(action(session, QStringLiteral("EFISK.CMD.BAK")));
    EXPECT_EQ(receipts.size(), 2);
}

// A window put together without the fiscal receipt (its other services given) tells the menu why.
TEST_F(DocumentReportActionTest, WithoutTheFiscalReceiptFlowTheMenuIsToldWhy)
{
    // A services object with nothing provided: the search finds no receipt service, which is the
    // case under test.
    new ZuvServices(window.get());
    try {
        action(session, QStringLiteral("EFISK.CMD"));
        // Reached only if the action returns normally, which would mean that the menu was told
        // nothing.
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Fiskalni račun dokumenta nije dostupan."));
    }
}

TEST_F(DocumentReportActionTest, TheEInvoiceNeedsAWritableFirmAndTheLetterE)
{
    // Changes are made on copies, because the last part of the test needs the unchanged session,
    // which has the right.
    AppSession readOnly = session;
    readOnly.firmReadOnly = true;
    AppSession withoutE = session;
    withoutE.operApl = QStringLiteral("Rr");
    for (const AppSession& refused : {readOnly, withoutE}) {
        // Refused, yet true: the menu must not run the e-invoice as a report job after the notice.
        EXPECT_TRUE(action(refused, QStringLiteral("APL/erac_dok.cmd")));
        EXPECT_EQ(notice(), QStringLiteral("Nemate pravo za pripremu eRačuna."));
        // A notice stays for 4000 ms by default. Without this the next search could find the old
        // label and pass on its text.
        delete window->findChild<QLabel*>(QStringLiteral("zuvWindowNotice"));
    }
    // In a 640 px window the notice stands whole at the bottom, in the middle.
    window->resize(640, 480);
    settle();
    EXPECT_TRUE(action(withoutE, QStringLiteral("ERAC_DOK.CMD")));
    auto* shown = window->findChild<QLabel*>(QStringLiteral("zuvWindowNotice"));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible(); }));
    settle();
    // At least as wide as the text on one line, so nothing of the message is cut off.
    EXPECT_GE(shown->width(), shown->fontMetrics().horizontalAdvance(shown->text()));
    EXPECT_TRUE(window->rect().contains(shown->geometry())) << shown->geometry().x() << "," << shown->geometry().y();
    EXPECT_GT(shown->geometry().top(), window->height() / 2);
    // Integer rounding can move the centre by one: a 300 wide notice at x = 170 covers 170 to 469,
    // whose centre is 319, against 320 for the window.
    EXPECT_LE(qAbs(shown->geometry().center().x() - window->width() / 2), 1);
    saveScreenshot(window.get(), QStringLiteral("document_reports_notice_640"));
    delete shown;
    window->resize(1100, 760);
    settle();
    // An operator with the letter gets the e-invoice's reports menu, never a notice.
    (new ZuvServices(window.get()))->provide(zuvReportChannelServices(zuvNewLocalReportChannel({})));
    // The task is kept instead of being run to its end, because it stays suspended while the menu
    // is open and the test has to close that menu itself.
    auto task = runZuvDocumentReportAction(window.get(), session, dispatchNote(), QStringLiteral("ERAC_DOK.CMD"));
    ZuvReportsMenuDialog* menu = nullptr;
    // Waits up to 20 seconds for the menu to exist and to finish loading.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = window->findChild<ZuvReportsMenuDialog*>();
        return menu && !menu->loading();
    }, 20000));
    EXPECT_EQ(notice(), QString());
    // Escape closes the menu, which lets the suspended action finish and report true.
    press(Qt::Key_Escape);
    EXPECT_TRUE(runTask(std::move(task)));
}

TEST(DocumentEmail, OnlyThisSessionsPartnerWithExactlyThatCode)
{
    LocalCodeLists lists;
    // Partners with their e-mail addresses in the local code lists.
    LocalDb::instance().close().waitForFinished();
    // The start of the partner table's definition, used as the place to insert an EMAIL column.
    const QString partners = QStringLiteral(R"(TABLE=S_PP
STRUC={{"SIFRA","C",5,0},{"NAZIV","C",60,0},)");
    const QString schema = QString::fromUtf8(codeListTestIni()).replace(partners, partners + QStringLiteral(R"({"EMAIL","C",60,0},)"));
    // replace() returns the text unchanged when it finds no match, so this catches a test schema
    // whose wording has changed.
    ASSERT_NE(schema, QString::fromUtf8(codeListTestIni()));
    LocalDb::instance().rememberServerSchema(lists.session.firmId(), schema);
    // Opened only after the schema has been handed over, so that the partner table has the column
    // the rows below fill.
    LocalDb::instance().initForSession(lists.session).waitForFinished();
    // One partner with an address, one whose code is a near miss, and one without an address.
    lists.put(QStringLiteral("s_pp"), {row("00042", "Kupac", {{"email", "kupac@example.invalid"}}), row("0042 ", "Drugi"),
                                       row("00043", "Bez adrese")});
    const AppSession& s = lists.session;
    EXPECT_EQ(zuvCachedDocumentEmail(s, QStringLiteral("00042")), QStringLiteral("kupac@example.invalid"));
    EXPECT_EQ(zuvCachedDocumentEmail(s, QStringLiteral("00042 ")), QString()) << "codes match exactly";
    EXPECT_EQ(zuvCachedDocumentEmail(s, QStringLiteral("00043")), QString());
    AppSession otherYear = s;
    // Only the year differs, which is enough for the lookup to find no address.
    otherYear.posGod = QStringLiteral("2025");
    EXPECT_EQ(zuvCachedDocumentEmail(otherYear, QStringLiteral("00042")), QString()) << "the lists of another year";

    // The request offers the same address to the PDF viewer.
    ZuvReportDocument document = dispatchNote();
    const ZuvReportRequest request = zuvDocumentReportsRequest(s, document);
    // The callback carries the document's partner code "00042", so it must give the same address
    // as the direct lookup.
    EXPECT_EQ(runTask(request.emailRecipient(s)), QStringLiteral("kupac@example.invalid"));
}

} // namespace
} // namespace zuv
