/*
 * Runs the privileges dialog against a live test server and checks both what the dialog shows and
 * what the server holds afterwards. The fixture opens the dialog over a bare window and waits for
 * its load; the tests then drive the lists and buttons as a user would and read the result back
 * through the API, apart from the dialog. Saves stay on the shared server, so a test may find the
 * sets and revision that an earlier one left behind. For that reason tests that save through the
 * API read the current revision first. Goods and finance are read and saved separately through the
 * `financial` flag.
 */
#include "code_lists/common/zuv_vnal_privileges_dialog.h"

#include "app/server/server_test_support.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace zuv {
namespace {

using server::test::ServerSuite;

// The server, the tokens and the firm come from the suite and are shared; the window and the
// dialog surface belong to the single test.
class VnalPrivilegesTest : public ServerSuite
{
protected:
    void SetUp() override { m_window = test::shownWindow(); }
    // The window is released before the suite's own cleanup runs. The base version has to be
    // called by hand, because this override replaces it.
    void TearDown() override
    {
        m_window.reset();
        ServerSuite::TearDown();
    }

    // Builds the session the dialog is opened with, using one server for both the work and the
    // master address. The operator defaults to "00" whatever token is given, so a session can name
    // the main operator while its token belongs to someone else.
    static AppSession sessionOf(const QString& token, const QString& oper = QStringLiteral("00"))
    {
        AppSession session;
        session.userId = test::ZuvServerProcess::demoUserId();
        session.operId = oper;
        session.token = token;
        session.workServerUrl = s_server->url();
        session.masterServerUrl = s_server->url();
        session.storedFirmId = firm();
        session.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        session.posGod = QStringLiteral("2026");
        return session;
    }

    static bool waitUntil(const std::function<bool()>& condition) { return test::waitForState(condition); }

    // Opens the dialog and returns once loading has ended. A failed load ends the loading too, so
    // a non-null result does not mean there is data: callers check errorText() as well. Null comes
    // back when there is no surface or it holds no such dialog.
    ZuvVnalPrivilegesDialog* openDialog(bool financial, const QString& token = s_token)
    {
        const AppSession session = sessionOf(token);
        ZuvDesktopSession frame;
        frame.workServerUrl = session.workServerUrl;
        frame.userId = session.userId;
        frame.firmId = session.firmId();
        m_surface = ZuvVnalPrivilegesDialog::open(m_window.get(), session, financial, frame);
        auto* dialog = m_surface ? m_surface->findChild<ZuvVnalPrivilegesDialog*>() : nullptr;
        if (dialog)
            waitUntil([dialog] { return !dialog->isLoading(); });
        return dialog;
    }

    // Asks the server directly and blocks until the reply is there, so what it returns is the
    // stored state and not the dialog's copy in memory.
    static QJsonObject readPrivileges(bool financial)
    {
        return ZuvVnalPrivilegesApi(s_server->url())
            .vnalPrivileges(financial, firm(), QStringLiteral("2026"), s_token)
            .result();
    }

    // Finds the operator by exact id, so "01" matches but "1" does not. An unknown id gives an
    // empty object, whose missing "restricted" reads as false and whose "allowed" reads as an
    // empty array.
    static QJsonObject operatorEntry(const QJsonObject& reply, const QString& operId)
    {
        for (const QJsonValue& v : reply.value(QStringLiteral("operators")).toArray()) {
            if (v.toObject().value(QStringLiteral("oper_id")).toString() == operId)
                return v.toObject();
        }
        return {};
    }

    // Collects the full row labels in list order, such as "KAL - Kalkulacija", whereas allowedOf()
    // answers bare codes such as "KAL".
    static QStringList checkedTypes(const ZuvVnalPrivilegesDialog* dialog)
    {
        QStringList checked;
        for (int i = 0; i < dialog->typeList()->count(); ++i) {
            if (dialog->typeList()->item(i)->checkState() == Qt::Checked)
                checked.append(dialog->typeList()->item(i)->text());
        }
        return checked;
    }

    std::unique_ptr<QWidget> m_window;
    // Turns null by itself when the surface is deleted. A closed dialog may therefore show up
    // either as a null pointer or as a finished surface, and the tests accept both.
    QPointer<ZuvDialogSurface> m_surface;
};

TEST_F(VnalPrivilegesTest, SupervisorEditsAnOperatorAndTheSaveReachesTheServer)
{
    ZuvVnalPrivilegesDialog* dialog = openDialog(false);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->errorText().isEmpty()) << dialog->errorText().toStdString();
    // The firm's operators: the main one, the warehouse operator, the view-only auditor, the
    // cashier, the sales representative's operator and the bookkeeper.
    ASSERT_EQ(dialog->operatorList()->topLevelItemCount(), 6);
    EXPECT_EQ(dialog->operatorList()->topLevelItem(1)->text(0), QStringLiteral("01"));
    EXPECT_EQ(dialog->operatorList()->topLevelItem(1)->text(1), QStringLiteral("Magacioner Šarić"));
    // The demo firm's kinds KAL, OTP, PRI, RNV, TRE and VPF.
    ASSERT_EQ(dialog->typeList()->count(), 6);
    EXPECT_EQ(dialog->typeList()->item(0)->text(), QStringLiteral("KAL - Kalkulacija"));

    // The demo firm's warehouse operator may use calculations only.
    dialog->operatorList()->setCurrentItem(dialog->operatorList()->topLevelItem(1));
    EXPECT_EQ(dialog->typeCaption(), QStringLiteral("Vrste naloga — operater 01"));
    EXPECT_EQ(dialog->typeHint(), QStringLiteral("Čekirane vrste su dozvoljene; ostale su zabranjene."));
    EXPECT_EQ(checkedTypes(dialog), QStringList{QStringLiteral("KAL - Kalkulacija")});
    // The operator pane's boxes follow the selected type (KAL): both operators may use it.
    EXPECT_EQ(dialog->operatorList()->topLevelItem(1)->checkState(0), Qt::Checked);
    // Row 1 is OTP, which is not in the set {KAL} of operator 01, so his box clears. Operator 00
    // has no set at all and stays ticked for whichever type is selected.
    dialog->typeList()->setCurrentRow(1);
    EXPECT_EQ(dialog->operatorList()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dialog->operatorList()->topLevelItem(0)->checkState(0), Qt::Checked);
    test::saveScreenshot(m_surface, QStringLiteral("vnal_privileges_dialog"));

    // Allowing the other types too allows everything: the operator is no longer restricted.
    for (int i = 1; i < dialog->typeList()->count(); ++i)
        dialog->typeList()->item(i)->setCheckState(Qt::Checked);
    // With KAL already ticked, the loop brings the set to all six codes, and a full set is turned
    // into no set. The type list then shows no ticks at all, while the operator pane shows an
    // unrestricted operator as ticked.
    EXPECT_FALSE(dialog->allowedOf(QStringLiteral("01")).has_value());
    EXPECT_EQ(dialog->typeHint(), QStringLiteral("Nijedna čekirana = sve vrste su dozvoljene."));
    EXPECT_TRUE(checkedTypes(dialog).isEmpty());

    // And the supervisor himself gets everything but calculations, through the operator pane.
    const QStringList notCalculations{"OTP", "PRI", "RNV", "TRE", "VPF"};
    // A box in the operator pane acts on the selected type, so KAL must be current before the box
    // is cleared. Operator 00 had no set; taking one type away gives him an explicit one: six
    // codes less KAL leaves five, in the order of the type list.
    dialog->typeList()->setCurrentRow(0);
    dialog->operatorList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(dialog->allowedOf(QStringLiteral("00")), notCalculations);

    test::click(dialog->saveButton());
    // A successful save closes the dialog, and its widgets may go with it. The wait therefore
    // looks at the guarded surface pointer, and nothing after it touches `dialog`.
    ASSERT_TRUE(waitUntil([this] { return !m_surface || m_surface->isFinished(); }));
    const QJsonObject saved = readPrivileges(false);
    EXPECT_FALSE(operatorEntry(saved, QStringLiteral("01")).value(QStringLiteral("restricted")).toBool());
    EXPECT_TRUE(operatorEntry(saved, QStringLiteral("00")).value(QStringLiteral("restricted")).toBool());
    EXPECT_EQ(operatorEntry(saved, QStringLiteral("00")).value(QStringLiteral("allowed")).toArray(),
              QJsonArray::fromStringList(notCalculations));
}

TEST_F(VnalPrivilegesTest, SaveFromAStaleRevisionIsRefusedAndTheEditStays)
{
    ZuvVnalPrivilegesDialog* dialog = openDialog(true);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->errorText().isEmpty()) << dialog->errorText().toStdString();

    // Another supervisor saves meanwhile.
    const QJsonObject other = readPrivileges(true);
    // The order matters: the dialog has already loaded its revision, and this save must be
    // finished before the dialog's own, so that the revision it sends is out of date.
    ZuvVnalPrivilegesApi(s_server->url())
        .saveVnalPrivileges({QJsonObject{{"oper_id", "01"}, {"all_allowed", false}, {"allowed", QJsonArray{"10"}}}},
                            qint64(other.value(QStringLiteral("revision")).toDouble()), true, firm(),
                            QStringLiteral("2026"), s_token)
        .waitForFinished();

    dialog->operatorList()->setCurrentItem(dialog->operatorList()->topLevelItem(1));
    // Row 1 of the finance types is code 20. The dialog loaded before the other save, so the 10
    // stored meanwhile is not in its memory and the set becomes just {20}.
    dialog->typeList()->item(1)->setCheckState(Qt::Checked);
    test::click(dialog->saveButton());
    // A refused save leaves the dialog open, so here its own saving flag can be watched. The edit
    // must survive in memory while the server keeps {10}.
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->isSaving(); }));
    EXPECT_FALSE(m_surface->isFinished());
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Privilegije vrsta naloga je u međuvremenu promenio drugi korisnik. "
                                                  "Osvežite listu pre ponavljanja."));
    EXPECT_EQ(dialog->allowedOf(QStringLiteral("01")), QStringList{QStringLiteral("20")});
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    // The other supervisor's change stands.
    EXPECT_EQ(operatorEntry(readPrivileges(true), QStringLiteral("01")).value(QStringLiteral("allowed")).toArray(),
              QJsonArray{QStringLiteral("10")});
}

TEST_F(VnalPrivilegesTest, RestrictedOperatorWithoutTypesStaysSoUntilHisBoxesChange)
{
    const ZuvVnalPrivilegesApi api(s_server->url());
    // Read fresh, since earlier saves may have moved the revision on and a stale one would be
    // refused. JSON numbers are read as double, hence the conversion.
    const qint64 revision = qint64(readPrivileges(true).value(QStringLiteral("revision")).toDouble());
    api.saveVnalPrivileges({QJsonObject{{"oper_id", "01"}, {"all_allowed", false}, {"allowed", QJsonArray{}}}}, revision,
                           true, firm(), QStringLiteral("2026"), s_token)
        .waitForFinished();
    ZuvVnalPrivilegesDialog* dialog = openDialog(true);
    ASSERT_NE(dialog, nullptr);
    dialog->operatorList()->setCurrentItem(dialog->operatorList()->topLevelItem(1));
    // An empty set is not the same as no set: the first forbids every type, the second allows them
    // all. Comparing with an empty QStringList fails for an operator without a set. Neither shows
    // a tick in the type list, so the hint is what tells the user which one it is.
    EXPECT_EQ(dialog->allowedOf(QStringLiteral("01")), QStringList());
    EXPECT_EQ(dialog->typeHint(), QStringLiteral("Čekirane vrste su dozvoljene; ostale su zabranjene."));
    EXPECT_TRUE(checkedTypes(dialog).isEmpty());
    // Saved without touching a box: the empty set must come back as restricted with nothing
    // allowed, and not turn into "everything allowed" on the way.
    test::click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([this] { return !m_surface || m_surface->isFinished(); }));
    const QJsonObject saved = operatorEntry(readPrivileges(true), QStringLiteral("01"));
    EXPECT_TRUE(saved.value(QStringLiteral("restricted")).toBool());
    EXPECT_TRUE(saved.value(QStringLiteral("allowed")).toArray().isEmpty());
}

TEST_F(VnalPrivilegesTest, FailedOrMalformedLoadLeavesSaveDisabled)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString error;
    };
    // An error status shows the server's own detail text. The other replies arrive with status 200
    // but in a wrong shape: operators as a string, operators missing, and an array in place of an
    // object. All of these end in the same general message.
    const Case cases[] = {
        {500, R"({"ok":false,"detail":"Baza firme nije dostupna."})", QStringLiteral("Baza firme nije dostupna.")},
        {200, R"({"ok":true,"operators":"nije lista","types":[]})", QStringLiteral("Server je vratio neispravan odgovor.")},
        {200, R"({"ok":true,"types":[]})", QStringLiteral("Server je vratio neispravan odgovor.")},
        {200, "[]", QStringLiteral("Server je vratio neispravan odgovor.")},
    };
    for (const Case& c : cases) {
        // The fault has to be in place before the dialog opens, because opening it starts the
        // load.
        server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi/privilegije"), c.status,
                               c.body);
        ZuvVnalPrivilegesDialog* dialog = openDialog(false);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->errorText(), c.error) << c.body.toStdString();
        EXPECT_FALSE(dialog->saveButton()->isEnabled());
        EXPECT_EQ(dialog->operatorList()->topLevelItemCount(), 0);
        // A click on the disabled button must not start a save, while cancelling must still work
        // after a failed load.
        test::click(dialog->saveButton());
        EXPECT_FALSE(dialog->isSaving());
        test::click(dialog->cancelButton());
        EXPECT_TRUE(!m_surface || m_surface->isFinished());
        test::settle();
    }
}

TEST_F(VnalPrivilegesTest, OnlyTheMainOperatorReadsOrChangesPrivileges)
{
    // The session still says operator 00 and just the token is that of 01, so the refusal rests on
    // the token and not on the operator id held by the dialog.
    ZuvVnalPrivilegesDialog* dialog = openDialog(false, s_token01);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // The same rule is checked for saving, past the disabled button. The change list is empty, so
    // no entry in it can be the cause of the refusal.
    const QString refused = server::test::failureText(ZuvVnalPrivilegesApi(s_server->url())
                                                          .saveVnalPrivileges({}, 0, false, firm(), QStringLiteral("2026"),
                                                                              s_token01));
    EXPECT_EQ(refused, QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
}

TEST_F(VnalPrivilegesTest, ServerRefusesUnknownTypesOperatorsAndSavesWithoutRevision)
{
    const ZuvVnalPrivilegesApi api(s_server->url());
    const qint64 revision = qint64(readPrivileges(false).value(QStringLiteral("revision")).toDouble());
    struct Case
    {
        QJsonArray changes;
        std::optional<qint64> revision;
        QString error;
    };
    // The cases are an unknown type, an unknown operator, one operator named twice, no revision,
    // and an entry without its two other fields. In the third, "1" is padded to "01" and so
    // collides with the first entry, which is why the message names 01.
    const Case cases[] = {
        {{QJsonObject{{"oper_id", "01"}, {"all_allowed", false}, {"allowed", QJsonArray{"XYZ"}}}}, revision,
         QStringLiteral("Nepoznata vrsta naloga: XYZ")},
        {{QJsonObject{{"oper_id", "07"}, {"all_allowed", true}, {"allowed", QJsonArray{}}}}, revision,
         QStringLiteral("Nepoznat operater: 07")},
        {{QJsonObject{{"oper_id", "01"}, {"all_allowed", true}, {"allowed", QJsonArray{}}},
          QJsonObject{{"oper_id", "1"}, {"all_allowed", true}, {"allowed", QJsonArray{}}}},
         revision, QStringLiteral("Operater je naveden više puta: 01")},
        {{}, std::nullopt, QStringLiteral("Nedostaje revizija privilegija vrsta naloga.")},
        {{QJsonObject{{"oper_id", "01"}}}, revision, QStringLiteral("Lista privilegija nije ispravna.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::test::failureText(
                      api.saveVnalPrivileges(c.changes, c.revision, false, firm(), QStringLiteral("2026"), s_token)),
                  c.error);
    // An unchanged revision shows that no refused list was stored, not even in part. It also means
    // that the revision read at the start was still current for each case.
    EXPECT_EQ(qint64(readPrivileges(false).value(QStringLiteral("revision")).toDouble()), revision);
}

TEST_F(VnalPrivilegesTest, OperatorDetailDialogChoosesTypesAndCopyGivesThemToTheOthers)
{
    ZuvVnalPrivilegesDialog* dialog = openDialog(false);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->operatorList()->topLevelItemCount(), 6); // 00, 01, the view-only 04, the cashier 05, the representative 06, the bookkeeper 08
    QTreeWidgetItem* supervisor = dialog->operatorList()->topLevelItem(0);
    // The signal is emitted directly in place of a real double click; column 1 is the name, while
    // column 0 carries the id and the check box.
    emit dialog->operatorList()->itemDoubleClicked(supervisor, 1);
    test::settle();
    ZuvDialogSurface* detail = ZuvDialogSurface::topmost(m_window.get());
    // The topmost surface must now be the detail dialog; if it were still the main one, the search
    // below would look through the wrong widgets.
    ASSERT_NE(detail, m_surface.data());
    const QList<QCheckBox*> boxes = detail->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 6); // KAL, OTP, PRI, RNV, TRE, VPF
    // The choice starts from what the server holds, which earlier tests of this server may have
    // changed: only OTP is chosen here.
    for (QCheckBox* box : boxes)
        box->setChecked(false);
    // The boxes come in the order of the type list, so index 1 is OTP.
    boxes[1]->setChecked(true);
    EXPECT_TRUE(boxes[1]->isChecked());
    QPushButton* confirm = nullptr;
    for (QPushButton* button : detail->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Potvrdi"))
            confirm = button;
    }
    ASSERT_NE(confirm, nullptr);
    test::click(confirm);
    ASSERT_TRUE(waitUntil([dialog] { return dialog->allowedOf(QStringLiteral("00")).has_value(); }));
    EXPECT_EQ(dialog->allowedOf(QStringLiteral("00")), QStringList{QStringLiteral("OTP")});

    // Operator 00 is still the current one, so his set {OTP} is what the others receive.
    test::click(dialog->copyButton());
    EXPECT_EQ(dialog->allowedOf(QStringLiteral("01")), QStringList{QStringLiteral("OTP")});
    test::click(dialog->allowAllButton());
    EXPECT_FALSE(dialog->allowedOf(QStringLiteral("00")).has_value());
    // Copying passes on the lack of a restriction too: 01 loses the {OTP} he was given a moment
    // ago.
    test::click(dialog->copyButton());
    EXPECT_FALSE(dialog->allowedOf(QStringLiteral("01")).has_value());
    // Escape closes the dialog without a save, so these edits stay in its memory and do not reach
    // the server the other tests share.
    test::press(Qt::Key_Escape);
    EXPECT_TRUE(!m_surface || m_surface->isFinished());
}

} // namespace
} // namespace zuv
