// The registry panel's protocol: replies read by the shared rules, the free codes, what the real
// zuv_server lets the main operator and the others do, and the panel by keys on real widgets.

#include "admin/console/supervisor_apps_dialog.h"
#include "admin/console/supervisor_registry_api.h"
#include "admin/console/supervisor_registry_batch.h"
#include "admin/console/supervisor_registry_edit_dialog.h"
#include "admin/console/supervisor_registry_panel.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_parameter_scroll_pane.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_chip.h"
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

// Compared word for word with what the registry code reports. kHttp is a template: kHttp.arg(302)
// reads "... (HTTP 302). ...", expected where the status is not 200 and the body brings no text of
// its own. kInvalid is expected where the status is 200 but the body is not a JSON object.
const QString kHttp = QStringLiteral("Server nije izvršio zahtev (HTTP %1). Pokušajte ponovo.");
const QString kInvalid = QStringLiteral("Server je vratio neispravan odgovor. Osvežite podatke i proverite da li je snimanje izvršeno.");
// Sent by the server itself as the "detail" of its 403, so the tests compare it with the answer
// and not with a text made by the panel.
const QString kMainOnly = QStringLiteral("Samo glavni operater (00) sme ovu radnju.");

// What has the keys, by its name.
QString focusName()
{
    QWidget* w = QApplication::focusWidget();
    // Without a focused widget a readable name comes back instead of a crash on null, so the
    // helper can also be streamed into failure messages.
    if (!w)
        return QStringLiteral("<none>");
    // A widget without an object name answers with its class, "QPushButton" for instance, so a
    // failed focus check still tells where the keys were.
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A press in the middle of a cell of a grid.
void pressCell(ZuvTable* table, int row, int column)
{
    // The click goes to the viewport, not to the table, because cellRect is used in the viewport's
    // coordinates and a scroll area takes its mouse events there.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(row, column).center());
}

// The operators' actions cell holds "Izmeni" at the left and "Obriši" at the right.
enum Side { Left, Right };
// Finds the operator's row by the code in column 0 and clicks in column 3. Both actions share that
// one cell, so the side decides: in a cell 120 wide the click lands 30 to the left or to the right
// of the centre.
void pressOperatorButton(ZuvTable* operators, const QString& operId, Side side)
{
    for (int r = 0; r < operators->displayedCount(); ++r) {
        if (operators->cellText(r, 0) == operId) {
            const QRect cell = operators->cellRect(r, 3);
            // An offset of a quarter of the width puts the click in the middle of the chosen half,
            // whatever width the column has been given.
            QTest::mouseClick(operators->viewport(), Qt::LeftButton, {},
                              cell.center() + QPoint(side == Left ? -cell.width() / 4 : cell.width() / 4, 0));
            return;
        }
    }
    // Not fatal: the calling test goes on after a code that is not listed, and its later
    // expectations fail too.
    ADD_FAILURE() << "no operator " << operId.toStdString();
}

// Whether a firm's mark is drawn ticked: its box in the cell is darker in the middle when ticked.
bool markPainted(ZuvTable* firms, int row)
{
    // Reads what is really painted, through a picture of the cell, so a mark that is set in the
    // data but not drawn is noticed.
    const QImage cell = firms->viewport()->grab(firms->cellRect(row, 0)).toImage();
    int dark = 0;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            dark += qGray(cell.pixel(x, y)) < 90 ? 1 : 0;
    // More than 12 pixels with a grey value below 90 make a tick; exactly 12 still read as
    // unticked.
    return dark > 12;
}

// The height of the ink (dark text) within columns [from, to) of a picture.
int inkHeight(const QImage& image, int from, int to)
{
    // The start values are turned round on purpose: the first dark pixel sets both ends, and a
    // picture without ink keeps bottom at -1, below top, which the last line turns into 0. Ink on
    // rows 4 to 9 gives 9 - 4 + 1 = 6.
    int top = image.height(), bottom = -1;
    // The columns are clamped to the picture, so a caller may pass a start below 0 or an end past
    // the last column, as "right - 24" and "right + 1" can be.
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, from); x < std::min(to, image.width()); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < top ? 0 : bottom - top + 1;
}

// The first and last columns holding ink.
std::pair<int, int> inkColumns(const QImage& image)
{
    // A picture without ink returns {width, -1}. The caller has to check that right lies beyond
    // left before it measures between them.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// Gives the index in panel->firms(), which the tests use as the row of the firms table; that holds
// as long as the table shows the firms in the list's order. An unknown firm gives -1.
int firmRow(const zuv::admin::SupervisorRegistryPanel* panel, const QString& firmId)
{
    for (int i = 0; i < panel->firms().size(); ++i)
        if (panel->firms()[i].value("firm_id").toString() == firmId)
            return i;
    return -1;
}

TEST(RegistryReply, RefusalsAndBadRepliesGiveTheirTexts)
{
    // One row for each kind of reply: a status other than 200, a 200 whose body is an array, no
    // JSON or no valid UTF-8, and refusals with and without a text of their own. Even 201 with a
    // good body is a failure here, since only 200 counts as success.
    const struct
    {
        int status;
        QByteArray body;
        QString message;
        // In the order in which the fields are reported. A field whose value is not a string is
        // left out: from {"naziv":"Predugo.","pib":7} only "naziv" is expected.
        QList<QPair<QString, QString>> fields;
    } cases[] = {
        {201, R"({"ok":true})", kHttp.arg(201), {}},
        {200, "[]", kInvalid, {}},
        {200, "nije json", kInvalid, {}},
        {200, "\xff\xfe{}", kInvalid, {}},
        {400, R"({"detail":{"message":"Ispravite.","fields":{"naziv":"Predugo.","pib":7}}})", "Ispravite.", {{"naziv", "Predugo."}}},
        {400, R"({"detail":""})", kHttp.arg(400), {}},
        {400, R"({"detail":{"fields":{}}})", kHttp.arg(400), {}},
        {302, "", kHttp.arg(302), {}},
        {403, R"({"detail":"Zabranjeno."})", "Zabranjeno.", {}},
    };
    for (const auto& c : cases) {
        try {
            // Has to throw in each of the cases; the line after it is reached only when a bad
            // reply was taken as good. That failure is not fatal, so the remaining cases are still
            // tried.
            registryReply(c.status, c.body);
            ADD_FAILURE() << c.status << " " << c.body.toStdString();
        } catch (const RegistryApiError& e) {
            EXPECT_EQ(e.message(), c.message) << c.body.toStdString();
            EXPECT_EQ(e.fields(), c.fields) << c.body.toStdString();
        }
    }
    // The counterpart to the table above: a 200 with a JSON object comes back as that object and
    // throws nothing.
    EXPECT_EQ(registryReply(200, R"({"a":1})").value("a").toInt(), 1);
}

TEST(RegistryReply, AStoredBearerIsNotDoubled)
{
    // A token may be stored bare or with its scheme. Both forms have to end as the same header,
    // since "Bearer Bearer abc" would not be a usable one.
    EXPECT_EQ(registryAuthorization("abc"), "Bearer abc");
    EXPECT_EQ(registryAuthorization("Bearer abc"), "Bearer abc");
}

TEST(RegistryCodes, FreeCodesSkipTheUsedOnes)
{
    // Operators' codes have two digits and the lowest free one comes first, so with 00 and 01
    // taken it is 02.
    EXPECT_EQ(registryFreeOperatorCodes({QJsonObject{{"oper_id", "00"}}, QJsonObject{{"oper_id", "01"}}}).first(), "02");
    QList<QJsonObject> all;
    // All hundred codes, "00" to "99", are taken, zero padded as the registry writes them; the
    // answer is then an empty list and no code of three digits.
    for (int i = 0; i < 100; ++i)
        all.append(QJsonObject{{"oper_id", QString::number(i).rightJustified(2, u'0')}});
    EXPECT_TRUE(registryFreeOperatorCodes(all).isEmpty());
    // An empty local_number takes no code. With only 001 used, 002 to 999 remain, which makes 998;
    // 000 is not offered, otherwise it would stand first and the count would be 999.
    const QStringList firms = registryFreeFirmCodes({QJsonObject{{"local_number", "001"}}, QJsonObject{{"local_number", ""}}});
    EXPECT_EQ(firms.first(), "002");
    EXPECT_EQ(firms.size(), 998);
    EXPECT_EQ(firms.last(), "999");
}

// A fresh server per test: the tests add and delete firms and operators.
class RegistryServer : public ZuvServerSuite
{
protected:
    // These two empty bodies hide the base class's hooks for the whole suite, so the server's life
    // lies in SetUp and TearDown below and no test sees the firms and operators another one left.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    // A failure while the server starts is passed on as a fatal one from SetUp, and googletest
    // then skips the test's body instead of running it without a server.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }
    void TearDown() override { stopServer(); }
    static ServerAnswer local(const QString& op, const QJsonObject& body, const QString& token)
    {
        // Posts to one of the registry's operations by its short name; an empty token stands for a
        // caller who has not signed in.
        return call(s_server->url(), "POST", "/customer-server/local-admin/" + op, body, token);
    }
    // This server is the user's own local server.
    static void makeLocal()
    {
        // Writes straight into the running server's central database, past its protocol. The user
        // is the table's primary key and the insert is a plain one, so a test may call this once
        // only: a second call for the demo user would break the key.
        sql::Database db(s_server->centralDatabase());
        db.execute("CREATE TABLE IF NOT EXISTS registry_local_servers(user_id TEXT PRIMARY KEY, server_id TEXT NOT NULL, server_url TEXT NOT NULL)");
        // The row ties the demo user to the very address the tests talk to. From then on the
        // ticket answers "current_local" and the state answers "local" as true, which opens the
        // operations refused on a shared server.
        db.execute("INSERT INTO registry_local_servers VALUES(?, 'zuv-central', ?)", {ZuvServerProcess::demoUserId(), s_server->url()});
    }
};

TEST_F(RegistryServer, OnlyTheMainOperatorReachesTheRegistry)
{
    // "01" is a valid operator with a valid token, so the refusals below come from his code and
    // not from a failed sign-in.
    const QString t01 = login("01");
    EXPECT_EQ(answerOf(send(s_server->url(), "GET", "/customer-server/local-admin/state", {}, t01)).detail(), kMainOnly);
    // One body serves all the operations although it lacks what some of them need, the year for
    // "ensure-year" for instance. A 403 on every one therefore shows that who asks is judged
    // before what he sends.
    for (const char* op : {"firm", "operator", "operator-delete", "zuv-codes", "prepare", "ensure-year", "ticket"}) {
        const ServerAnswer a = local(op, {{"oper_id", "01"}, {"naziv", "X"}}, t01);
        EXPECT_EQ(a.status, 403) << op;
        EXPECT_EQ(a.detail(), kMainOnly) << op;
    }
    // Without a token the answer is 401 and not 403: the caller is unknown, which is told apart
    // from a known operator who may not do this.
    EXPECT_EQ(answerOf(send(s_server->url(), "GET", "/customer-server/local-admin/state")).status, 401);
}

TEST_F(RegistryServer, BadFirmsAndOperatorsAreRefusedAtTheirFields)
{
    const QString t = login();
    // Three faults in one request, and all three come back together, each at its field: a name of
    // one blank counts as empty, the PIB has 8 digits instead of 9, and "1234567a" has the right
    // length but is not all digits.
    ServerAnswer a = local("firm", {{"firm_id", ZuvServerProcess::demoFirmId()}, {"naziv", " "}, {"pib", "12345678"}, {"mb", "1234567a"}}, t);
    EXPECT_EQ(a.status, 400);
    const QJsonObject fields = a.body.value("detail").toObject().value("fields").toObject();
    EXPECT_EQ(fields.value("naziv").toString(), "Unesite naziv firme.");
    EXPECT_EQ(fields.value("pib").toString(), "PIB mora imati 9 cifara.");
    EXPECT_EQ(fields.value("mb").toString(), "Matični broj mora imati 8 cifara.");
    // A firm outside the user's registry is refused as a whole, with 404 and a plain text in
    // "detail", while faults of single fields come as an object with "fields".
    a = local("firm", {{"firm_id", "99999"}, {"naziv", "Tuđa"}}, t);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.detail(), "Firma 99999 nije u registru korisnika.");
    // The link number is refused at its own field while the registry has not been prepared, even
    // though "007" has the right form.
    a = local("firm", {{"firm_id", ZuvServerProcess::demoFirmId()}, {"naziv", "Demo"}, {"zuv_number", "007"}}, t);
    EXPECT_EQ(a.body.value("detail").toObject().value("fields").toObject().value("zuv_number").toString(),
              "Registar nije pripremljen za vezu sa ZUV-om.");
    // The password may not be empty here because operator 07 does not exist yet; for an existing
    // one an empty password is accepted, as the next test shows. Of the letters "RQ" only Q is
    // named, so R is a known application.
    a = local("operator", {{"oper_id", "07"}, {"user_name", "novi"}, {"user_pass", ""}, {"apl", "RQ"}}, t);
    const QJsonObject of = a.body.value("detail").toObject().value("fields").toObject();
    EXPECT_EQ(of.value("user_pass").toString(), "Unesite lozinku novog operatera.");
    EXPECT_EQ(of.value("apl").toString(), "Aplikacija Q nije dozvoljena.");
    // The user name belongs to another operator. It has to be unique across the codes, so a free
    // code alone is not enough.
    a = local("operator", {{"oper_id", "07"}, {"user_name", "magacin"}, {"user_pass", "x"}}, t);
    EXPECT_EQ(a.body.value("detail").toObject().value("fields").toObject().value("user_name").toString(), "Korisničko ime je već zauzeto.");
    // A request without "firm_id" asks for a new firm. This server has not been entered as the
    // user's own one, hence the 409.
    a = local("firm", {{"naziv", "Nova"}}, t);
    EXPECT_EQ(a.status, 409);
    EXPECT_EQ(a.detail(), "Nova firma se dodaje samo na korisnikovom serveru.");
    a = local("operator-delete", {{"oper_id", "00"}}, t);
    EXPECT_EQ(a.status, 409);
    EXPECT_EQ(a.detail(), "Glavni operater (00) se ne briše.");
    a = local("zuv-codes", {{"firm_ids", QJsonArray{ZuvServerProcess::demoFirmId()}}}, t);
    EXPECT_EQ(a.detail(), "Registar nije pripremljen za vezu sa ZUV-om.");
    // "../1" is four characters long but not four digits, so a check of the length alone would let
    // it through.
    a = local("ensure-year", {{"firm_id", ZuvServerProcess::demoFirmId()}, {"year", "../1"}}, t);
    EXPECT_EQ(a.detail(), "Unesite ispravnu četvorocifrenu godinu.");
}

TEST_F(RegistryServer, AnOperatorAddedLogsInAndHisDeletionEndsHisSignIn)
{
    const QString t = login();
    // The letters arrive as "rR" and are expected back as "Rr" below: the server puts the
    // applications in its own order instead of keeping the order of typing.
    ServerAnswer a = local("operator", {{"oper_id", "07"}, {"user_name", "novi"}, {"user_pass", "tajna 7"}, {"fullname", "Novi Operater"},
                                        {"email", "novi@example.invalid"}, {"apl", "rR"}}, t);
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    // This sign-in serves twice: it proves that the new password works, and its token is the one
    // that has to stop working after the deletion.
    const QString t07 = server::test::login(s_server->url(), "novi", "tajna 7", "07");
    ASSERT_FALSE(t07.isEmpty());
    const QJsonArray ops = answerOf(send(s_server->url(), "GET", "/customer-server/local-admin/state", {}, t)).body.value("operators").toArray();
    bool found = false;
    for (const QJsonValue& v : ops) {
        if (v.toObject().value("oper_id") == "07") {
            found = true;
            EXPECT_EQ(v.toObject().value("apl").toString(), "Rr");
            // The state goes to the panel, and the password's field has to be absent from it
            // altogether, not merely empty.
            EXPECT_FALSE(v.toObject().contains("user_pass"));
        }
    }
    EXPECT_TRUE(found);
    // An empty password keeps the stored one.
    ASSERT_EQ(local("operator", {{"oper_id", "07"}, {"user_name", "novi"}, {"user_pass", ""}, {"fullname", "Novi"}}, t).status, 200);
    // Signing in with the first password is the proof that the empty one did not overwrite it;
    // status 200 alone would not show that.
    EXPECT_FALSE(server::test::login(s_server->url(), "novi", "tajna 7", "07").isEmpty());
    ASSERT_EQ(local("operator-delete", {{"oper_id", "07"}}, t).status, 200);
    // Asks again for up to five seconds, as the token's end is not demanded at the very moment the
    // deletion answers. 401 means that the sign-in itself is gone, where a mere lack of rights
    // would give 403.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return answerOf(send(s_server->url(), "GET", "/customer-server/local-admin/state", {}, t07)).status == 401;
    }, 5000));
    EXPECT_TRUE(server::test::login(s_server->url(), "novi", "tajna 7", "07").isEmpty());
}

TEST_F(RegistryServer, ALocalRegistryIsPreparedNumbersFirmsAndCopiesTheirLinks)
{
    // Has to come before the ticket and the state are asked for, because both answers depend on
    // the row it writes.
    makeLocal();
    const QString t = login();
    ServerAnswer a = local("ticket", {}, t);
    EXPECT_TRUE(a.body.value("current_local").toBool());
    QJsonObject state = answerOf(send(s_server->url(), "GET", "/customer-server/local-admin/state", {}, t)).body;
    EXPECT_TRUE(state.value("local").toBool());
    EXPECT_FALSE(state.value("prepared").toBool());
    // The same limit is seen by the user in the edit dialog, whose counter for the name reads "18
    // / 120" in a later test.
    EXPECT_EQ(state.value("firm_field_limits").toObject().value("naziv").toInt(), 120);
    // Even on the user's own server a firm can be added only after "prepare". The number, the name
    // and the link number depend on that step, so the order here is refusal, preparation, success.
    a = local("firm", {{"local_number", "002"}, {"naziv", "Nova"}}, t);
    EXPECT_EQ(a.detail(), "Pre dodavanja firme pripremite registar za ZUV vezu.");
    ASSERT_EQ(local("prepare", QJsonObject(), t).status, 200);
    // The preparation leaves a copy of the registry in the backups folder before the later steps
    // change it.
    EXPECT_FALSE(QDir(s_server->dataDir() + "/backups").entryList({"registry-*.db"}).isEmpty());
    // The blanks around the name are trimmed, which the state confirms further down, and an empty
    // link number is taken as "no link" and not as a fault.
    a = local("firm", {{"local_number", "002"}, {"naziv", " Nova firma "}, {"pib", "101234567"}, {"zuv_number", ""}}, t);
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QString id = a.body.value("firm_id").toString();
    // The firm's id is given by the server and has five characters. It is separate from the
    // three-digit "local_number" the user chose.
    EXPECT_EQ(id.size(), 5);
    // The same number a second time is refused at its field, so a number belongs to one firm at
    // most.
    a = local("firm", {{"local_number", "002"}, {"naziv", "Druga"}}, t);
    EXPECT_EQ(a.body.value("detail").toObject().value("fields").toObject().value("local_number").toString(), "Oznaka firme 002 je već zauzeta.");
    // Copies each named firm's "local_number" into its "zuv_number": the new firm, numbered 002
    // and sent with an empty link, comes back with 002 in both.
    ASSERT_EQ(local("zuv-codes", {{"firm_ids", QJsonArray{id}}}, t).status, 200);
    // The demo firm was there before the numbering and has no number of its own, so there is
    // nothing to copy and the request is refused.
    a = local("zuv-codes", {{"firm_ids", QJsonArray{ZuvServerProcess::demoFirmId()}}}, t);
    EXPECT_EQ(a.detail(), "Firma " + ZuvServerProcess::demoFirmId() + " nema trocifrenu oznaku.");
    state = answerOf(send(s_server->url(), "GET", "/customer-server/local-admin/state", {}, t)).body;
    EXPECT_TRUE(state.value("prepared").toBool());
    for (const QJsonValue& v : state.value("firms").toArray()) {
        if (v.toObject().value("firm_id") == id) {
            EXPECT_EQ(v.toObject().value("naziv").toString(), "Nova firma");
            EXPECT_EQ(v.toObject().value("local_number").toString(), "002");
            EXPECT_EQ(v.toObject().value("zuv_number").toString(), "002");
        }
    }
    ASSERT_EQ(local("ensure-year", {{"firm_id", id}, {"year", "2024"}}, t).status, 200);
}

// The panel by keys.
class RegistryPanelTest : public RegistryServer
{
protected:
    void SetUp() override
    {
        RegistryServer::SetUp();
        // The link's settings live in the user's preferences under the server's address; a run
        // before this one on the same port may have left them switched on.
        const QString link = QStringLiteral("zuv-transfer:") + ZuvServerProcess::demoUserId() + u':' + s_server->url();
        // Keys of earlier runs have to be gone before the panel opens, because it takes the link's
        // state and folder from them. They hold the server's address, so the server must already
        // be running here.
        ASSERT_TRUE(ZuvPreferences::remove({link + QStringLiteral(":enabled"), link + QStringLiteral(":root")}));
        m_window.resize(1400, 1000);
        m_window.show();
    }
    void TearDown() override
    {
        // Closing one surface can let a waiting task go on and open or close another, so the
        // closing is repeated with the events processed in between. It comes before the server
        // stops, while the dialogs' requests can still be answered.
        for (int i = 0; i < 5; ++i) {
            for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
                s->finish();
            QCoreApplication::processEvents();
        }
        RegistryServer::TearDown();
    }
    SupervisorRegistryPanel* open()
    {
        // The task is kept in a member so that a test can ask later whether the panel has
        // finished. A second open() replaces it, which is why tests that open the panel repeatedly
        // first close it and wait for isReady().
        m_running.emplace(showSupervisorRegistry(&m_window, s_server->url(), login(), ZuvServerProcess::demoUserId()));
        SupervisorRegistryPanel* panel = nullptr;
        // The lambda also sets the pointer. After a timeout the failure is only noted and null may
        // come back, so each caller has to check the result before using it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (panel = m_window.findChild<SupervisorRegistryPanel*>()) && !panel->busy(); }, 20000));
        return panel;
    }
    // Looks again and again for a visible child of the window with this name, for ten seconds at
    // most. A timeout is noted without ending the test, and the pointer returned may then be null
    // or belong to a hidden widget; the callers check for null.
    template <typename T>
    T* waitFor(const char* name)
    {
        T* w = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (w = m_window.findChild<T*>(name)) && w->isVisible(); }, 10000)) << name;
        return w;
    }
    // Clicks the button with exactly this text on the open question. The fatal check returns from
    // this helper only, so the calling test goes on and fails at its next wait.
    void answer(const QString& button)
    {
        ZuvConfirmDialog* q = waitFor<ZuvConfirmDialog>("registryConfirm");
        ASSERT_NE(q, nullptr);
        for (QPushButton* b : q->findChildren<QPushButton*>()) {
            if (b->text() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                // Leaves at once, because the click may take the question down together with the
                // buttons of this list.
                return;
            }
        }
        ADD_FAILURE() << button.toStdString();
    }
    QWidget m_window;
    // Declared after the window and therefore destroyed before it, so an unfinished task does not
    // outlive the widgets it works on.
    std::optional<QCoro::Task<>> m_running;
};

TEST_F(RegistryPanelTest, AnOperatorIsAddedWithTheFirstFreeCodeAndDeleted)
{
    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    // The server has not been entered as the user's own here, so firms cannot be added and that
    // button is hidden.
    EXPECT_FALSE(panel->local());
    EXPECT_FALSE(panel->findChild<QPushButton*>("registryAddFirm")->isVisible());
    EXPECT_TRUE(panel->findChild<QPushButton*>("registryPrepare")->isVisible());
    auto* operators = panel->findChild<ZuvTable*>("registryOperators");
    ASSERT_EQ(operators->displayedCount(), 6); // 00, 01, the viewer 04, the cashier 05, the sales representative 06 and the bookkeeper 08
    EXPECT_EQ(operators->cellText(0, 3), "Izmeni"); // "00": only "Izmeni"
    EXPECT_EQ(operators->cellText(1, 3), "Izmeni Obriši");
    QTest::mouseClick(panel->findChild<QPushButton*>("registryAddOperator"), Qt::LeftButton);
    auto* dialog = waitFor<RegistryEditDialog>("registryEditDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("registryEditTitle")->text(), "Dodavanje operatera");
    // The window's width less 32, at most the larger of 420 and 30 % of it.
    const int window = m_window.width();
    // With a window 1400 wide this is min(1368, max(420, 420)) = 420: here the lower bound and the
    // 30 % meet in the same number.
    EXPECT_EQ(dialog->width(), std::min(window - 32, std::max(420, int(window * 0.30))));
    // The codes in use are 00, 01, 04, 05, 06 and 08, so the first gap is 02 and the dialog offers
    // it unasked.
    EXPECT_EQ(dialog->field("oper_id")->text(), "02");
    EXPECT_EQ(dialog->field("apl")->text(), "RFKZrfeox");
    // An operator's few fields have no scrollbar gutter: they take the pane's whole width.
    auto* pane = dialog->findChild<ZuvParameterScrollPane*>("registryEditFields");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->gutterWidth(), 0);
    EXPECT_FALSE(pane->gutter()->isVisible());
    EXPECT_EQ(pane->scrollArea()->width(), pane->width());
    QTest::keyClicks(dialog->field("user_name"), "treci");
    QTest::keyClicks(dialog->field("user_pass"), "lozinka 3");
    QTest::keyClicks(dialog->field("fullname"), "Treci Operater");
    QTest::keyClicks(dialog->field("email"), "los-email");
    // Enter in a field saves, just as the button does further down. The address has no "@", which
    // makes the save fail on purpose.
    QTest::keyClick(dialog->field("email"), Qt::Key_Return);
    // Both conditions are needed: while the save is running the error is still empty, and an error
    // seen during the save would not yet be the final one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->saving() && !dialog->saveError().isEmpty(); }, 10000));
    EXPECT_EQ(dialog->saveError(), "Ispravite označena polja.");
    EXPECT_EQ(dialog->findChild<QLabel*>("registryError_email")->text(), "Neispravna e-mail adresa.");
    dialog->field("email")->clear();
    // Checked without a wait: a change of the field wipes its message directly, before the next
    // save.
    EXPECT_TRUE(dialog->findChild<QLabel*>("registryError_email")->text().isEmpty());
    QTest::keyClicks(dialog->field("email"), "treci@example.invalid");
    QTest::mouseClick(dialog->findChild<QPushButton*>("registryEditSave"), Qt::LeftButton);
    // The count grows only after the panel has loaded the state anew, and the click on "Obriši"
    // below needs a panel that is no longer busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->operators().size() == 7 && !panel->busy(); }, 10000)) << panel->error().toStdString();
    EXPECT_EQ(panel->selectedOperId(), "02");
    EXPECT_FALSE(server::test::login(s_server->url(), "treci", "lozinka 3", "02").isEmpty());
    // Deleting the operator from the middle selects the one that followed it.
    pressOperatorButton(operators, "02", Right);
    answer("Nastavi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->operators().size() == 6 && !panel->busy(); }, 10000)) << panel->error().toStdString();
    EXPECT_EQ(panel->selectedOperId(), "04");
    EXPECT_TRUE(server::test::login(s_server->url(), "treci", "lozinka 3", "02").isEmpty());
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 5000));
}

// The panel is the window's width less 32, at most the larger of 760 and half the window.
TEST_F(RegistryPanelTest, ThePanelsWidthFollowsTheWindow)
{
    // By the rule above: 700 gives min(668, max(760, 350)) = 668, 1400 gives min(1368, max(760,
    // 700)) = 760, and 2000 gives min(1968, max(760, 1000)) = 1000. Each case thus lets another of
    // the three terms decide.
    const struct
    {
        int window;
        int panel;
    } cases[] = {{700, 668}, {1400, 760}, {2000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        m_window.resize(c.window, 1000);
        SupervisorRegistryPanel* panel = open();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->width(), c.panel);
        // The marks' column stands in sight after the layout has settled, also where the table
        // scrolls sideways; a row moved to by the arrows leaves it there.
        auto* firms = panel->findChild<ZuvTable*>("registryFirms");
        QCoreApplication::processEvents();
        EXPECT_EQ(firms->horizontalScrollBar()->value(), 0);
        // The first row is selected when the table gets the keys, so one Down has to give index 1.
        // Pressed before the focus has arrived, the key would prove nothing about the opened
        // panel.
        ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000));
        QTest::keyClick(firms, Qt::Key_Down);
        EXPECT_EQ(firms->selectedIndex(), 1);
        EXPECT_EQ(firms->horizontalScrollBar()->value(), 0);
        // Typing a name's first letters goes to that firm.
        QTest::keyClicks(firms, "Klij");
        EXPECT_EQ(firms->cellText(firms->selectedIndex(), 2), "Klijent Partnera d.o.o.");
        EXPECT_EQ(firms->horizontalScrollBar()->value(), 0);
        if (c.window == 700)
            test::saveScreenshot(&m_window, "registry_panel_narrow_window");
        QTest::keyClick(panel->findChild<ZuvTable*>("registryFirms"), Qt::Key_Escape);
        // Waits until the old panel is really gone and not only finished, since open() looks for a
        // panel in the window and could otherwise find this one in the next round.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady() && !m_window.findChild<SupervisorRegistryPanel*>(); }, 5000));
    }
}

// A window as low as a 1366 x 768 screen leaves holds the whole panel, "Zatvori" below the
// operators table and its bar; the tables give up the height that is missing. In a high window the
// content is 640 high.
TEST_F(RegistryPanelTest, InALowWindowZatvoriStandsBelowTheTables)
{
    const struct
    {
        int height;
        bool full; // the content at its 640
    } cases[] = {{740, false}, {1000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // The size is set before the panel opens, so that the panel is laid out for this height
        // from the start.
        m_window.resize(1366, c.height);
        SupervisorRegistryPanel* panel = open();
        ASSERT_NE(panel, nullptr);
        auto* close = panel->findChild<QPushButton*>("registryClose");
        auto* operators = panel->findChild<ZuvTable*>("registryOperators");
        ASSERT_TRUE(waitForState([&] { return close->isVisible() && operators->isVisible(); }));
        runQueuedWork();
        // The panel's corner is mapped into the window's coordinates, since a panel's own geometry
        // is relative to its parent and could not be compared with the window.
        const QRect shownPanel(panel->mapTo(&m_window, QPoint()), panel->size());
        EXPECT_TRUE(QRect(QPoint(), m_window.size()).contains(shownPanel)) << shownPanel.bottom() << " of " << m_window.height();
        // Lower edge of the table measured in the panel. The button's upper edge is measured in
        // the same coordinates, so the two can be compared although the widgets may have different
        // parents.
        const int tableBottom = operators->mapTo(panel, QPoint(0, operators->height())).y();
        EXPECT_GE(close->mapTo(panel, QPoint()).y(), tableBottom) << "\"Zatvori\" stands over the operators table";
        EXPECT_TRUE(operators->horizontalScrollBar()->isVisible());
        // The visible region equals the whole bar only if no neighbour covers it and no parent
        // cuts it; isVisible() alone is also true for a bar that lies out of sight.
        EXPECT_EQ(operators->horizontalScrollBar()->visibleRegion(), QRegion(operators->horizontalScrollBar()->rect()));
        auto* pages = panel->findChild<QStackedWidget*>();
        ASSERT_NE(pages, nullptr);
        if (c.full)
            EXPECT_EQ(pages->height(), 640);
        else
            EXPECT_LT(pages->height(), 640);
        test::saveScreenshot(&m_window, QStringLiteral("registry_panel_window_%1_high").arg(c.height));
        QTest::keyClick(panel->findChild<ZuvTable*>("registryFirms"), Qt::Key_Escape);
        ASSERT_TRUE(waitForState([&] { return m_running->isReady() && !m_window.findChild<SupervisorRegistryPanel*>(); }));
    }
}

// The title stands at the size of the program's dialog titles, whole, and the server's address
// behind it in the smaller body size, in a wide window as in a narrow one.
TEST_F(RegistryPanelTest, TheTitleIsLargerThanTheAddressBehindIt)
{
    for (const int width : {1400, 640}) {
        SCOPED_TRACE(width);
        m_window.resize(width, 1000);
        SupervisorRegistryPanel* panel = open();
        ASSERT_NE(panel, nullptr);
        auto* title = panel->findChild<QLabel*>("registryTitle");
        ASSERT_TRUE(QTest::qWaitFor([&] { return title->isVisible() && title->text().contains("server "); }, 5000));
        QCoreApplication::processEvents();
        // A label narrower than its size hint cuts its text, so this is the check that the title
        // stands whole, in the narrow window too.
        EXPECT_GE(title->width(), title->sizeHint().width()) << "the title is cut";
        EXPECT_TRUE(title->text().contains(QUrl(s_server->url()).host() + ":" + QString::number(QUrl(s_server->url()).port()) + ")"))
            << title->text().toStdString();
        const QImage picture = title->grab().toImage();
        const auto [left, right] = inkColumns(picture);
        // The ink must be more than 200 columns wide for the two samples to be apart: the head
        // takes the first quarter and the tail the last 25 columns, so even at 201 they do not
        // overlap.
        ASSERT_GT(right, left + 200);
        // "Firme" with the descender of "operateri", against the last digits and ")" of the address.
        const int head = inkHeight(picture, left, left + (right - left) / 4);
        const int tail = inkHeight(picture, right - 24, right + 1);
        // The head has to be more than a quarter higher than the tail, in whole numbers: a tail of
        // 12 gives 12 * 5 / 4 = 15, so the head needs at least 16.
        EXPECT_GT(head, tail * 5 / 4) << head << " against " << tail;
        test::saveScreenshot(panel, QStringLiteral("registry_panel_title_%1").arg(width));
        QTest::keyClick(panel->findChild<ZuvTable*>("registryFirms"), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady() && !m_window.findChild<SupervisorRegistryPanel*>(); }, 5000));
    }
}

// A failure shows on the error line at the top of the panel, whole and in red, above its buttons.
TEST_F(RegistryPanelTest, AFailureShowsInRedAtTheTopOfThePanel)
{
    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    // An empty folder is the quickest way to a failure: useRoot wants a subfolder DBF and puts its
    // refusal on the error line without asking the user anything.
    QTemporaryDir noDbf;
    QCoro::Task<> choosing = panel->useRoot(noDbf.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return choosing.isReady(); }, 5000));
    auto* line = panel->findChild<QLabel*>("registryError");
    ASSERT_NE(line, nullptr);
    // The label becomes visible before the layout has given it its full height, so the wait lasts
    // until the text fits the width it stands in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->isVisible() && line->height() >= line->heightForWidth(line->width()); }, 5000));
    EXPECT_EQ(line->text(), "Izabrani ZUV folder nema podfolder DBF.");
    // The width of the whole text in the label's own font has to fit, which means it stands on a
    // single line.
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(line->text()));
    auto* addOperator = panel->findChild<QPushButton*>("registryAddOperator");
    ASSERT_NE(addOperator, nullptr);
    EXPECT_LT(line->mapTo(panel, QPoint(0, line->height())).y(), addOperator->mapTo(panel, QPoint()).y());
    EXPECT_GT(test::redPixels(line), 20);
    test::saveScreenshot(&m_window, "registry_error_line");
}

// A confirmation of many firms' lines scrolls within the window; its answers stay in sight.
TEST_F(RegistryPanelTest, ALongConfirmationScrollsAndKeepsItsAnswersInSight)
{
    // A low window together with 62 lines of text makes sure that the question cannot fit without
    // scrolling.
    m_window.resize(900, 520);
    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    QStringList lines{"Server: http://127.0.0.1", "Godina: 2024"};
    // The number is padded to three digits and put in both places: 7 gives "007:
    // /zuv/DBF/007/2024.mdb".
    for (int i = 1; i <= 60; ++i)
        lines.append(QStringLiteral("%1: /zuv/DBF/%1/2024.mdb").arg(i, 3, 10, QChar('0')));
    // Called directly, without the batch that normally asks, but under the same object name, so
    // that waitFor and answer() find it. The task has to be held until the question is answered.
    QCoro::Task<bool> asking = supervisorConfirm(panel, "registryConfirm", "Prenos iz Access-a u MySQL", lines.join('\n'), "Otkaži",
                                                 "Nastavi", true, true);
    ZuvConfirmDialog* question = waitFor<ZuvConfirmDialog>("registryConfirm");
    ASSERT_NE(question, nullptr);
    auto* scroll = question->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr) << "the long text does not scroll";
    // A scroll area may exist without having anything to scroll. A maximum above 0 shows that the
    // text is really longer than the space given to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }, 5000));
    const QRect inWindow(question->mapTo(&m_window, QPoint()), question->size());
    EXPECT_TRUE(m_window.rect().contains(inWindow));
    QPushButton* go = nullptr;
    for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->text() == "Nastavi")
            go = b;
    // The button is then checked against the window's rectangle: were the answers to scroll away
    // with the text, the user could neither agree nor refuse.
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(m_window.rect().contains(QRect(go->mapTo(&m_window, QPoint()), go->size())));
    test::saveScreenshot(&m_window, "registry_long_confirmation");
    // The question is answered before the end, so that its task finishes while the panel it was
    // asked on is still there.
    answer("Otkaži");
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking.isReady(); }, 5000));
}

TEST_F(RegistryPanelTest, EditingAFirmTrimsWhatChangedAndNbsRefusesAShortPib)
{
    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    auto* firms = panel->findChild<ZuvTable*>("registryFirms");
    ASSERT_GE(firms->displayedCount(), 1);
    firms->setFocus();
    firms->selectShownRow(0);
    QTest::keyClick(firms, Qt::Key_Return);
    auto* dialog = waitFor<RegistryEditDialog>("registryEditDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("registryEditTitle")->text(), "Izmena firme");
    // field() gives null for a field the dialog does not have, so this is a check that the field
    // is missing.
    EXPECT_EQ(dialog->field("local_number"), nullptr); // the central server numbers no firms
    // A firm's fields scroll beside a gutter 24 wide at the pane's right edge.
    auto* pane = dialog->findChild<ZuvParameterScrollPane*>("registryEditFields");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->gutterWidth(), 24);
    EXPECT_TRUE(pane->gutter()->isVisible());
    EXPECT_EQ(pane->gutter()->geometry(), QRect(pane->width() - 24, 0, 24, pane->height()));
    EXPECT_EQ(pane->scrollArea()->width(), pane->width() - 24);
    saveScreenshot(dialog, QStringLiteral("registry_firm_dialog"));
    // Remembered because the lookups below overwrite it, and the save at the end should change
    // nothing but the name.
    const QString pib = dialog->field("pib")->text();
    dialog->field("pib")->setText("12345678");
    QTest::mouseClick(dialog->findChild<QPushButton*>("registryNbs_pib"), Qt::LeftButton);
    // Read right after the click, without a wait: a number of 8 digits is refused before anything
    // is looked up.
    EXPECT_EQ(dialog->nbsMessage(), "PIB mora imati 9 cifara.");
    // A registered number fills the name, numbers and address from the register, saving nothing yet.
    dialog->field("mb")->setText("21000000");
    QTest::mouseClick(dialog->findChild<QPushButton*>("registryNbs_mb"), Qt::LeftButton);
    // This lookup goes out and comes back later, so the test waits for the closing message; the
    // fields below are filled by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->nbsMessage() == "Podaci su preuzeti iz NBS. Proverite ih i kliknite „Sačuvaj“."; }, 10000))
        << dialog->nbsMessage().toStdString();
    EXPECT_EQ(dialog->field("naziv")->text(), "Agro Bačka d.o.o.");
    EXPECT_EQ(dialog->field("pib")->text(), "108200006");
    EXPECT_EQ(dialog->field("adresa")->text(), "Bulevar oslobođenja 45");
    // The panel's own list still holds the old name, which shows that the register filled only the
    // dialog's fields.
    EXPECT_EQ(panel->firms()[0].value("naziv").toString(), "Demo Trgovina d.o.o.");
    // Everything the register has filled in goes back to the firm's own values, leaving the name
    // as the one real change.
    dialog->field("pib")->setText(pib);
    dialog->field("mb")->setText(panel->firms()[0].value("mb").toString());
    dialog->field("adresa")->setText(panel->firms()[0].value("adresa").toString());
    dialog->field("naziv")->setText("  Demo Trgovina Nova  ");
    EXPECT_EQ(dialog->fieldValue("naziv"), "Demo Trgovina Nova");
    // The counter counts the trimmed text: "Demo Trgovina Nova" has 18 characters, while the field
    // holds 22 with the two blanks on each side.
    EXPECT_EQ(dialog->findChild<QLabel*>("registryCounter_naziv")->text(), "18 / 120");
    QTest::mouseClick(dialog->findChild<QPushButton*>("registryEditSave"), Qt::LeftButton);
    // The list is empty for a moment while the panel reloads, hence the check before its first
    // element is read.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !panel->busy() && !panel->firms().isEmpty() && panel->firms()[0].value("naziv") == "Demo Trgovina Nova";
    }, 10000)) << dialog->saveError().toStdString();
    EXPECT_EQ(panel->selectedFirmId(), ZuvServerProcess::demoFirmId());
}

TEST_F(RegistryPanelTest, OnTheOwnServerTheRegistryIsPreparedAndAFirmAddedWithAFreeNumber)
{
    // Has to come before open(): the panel learns from the server while opening whether this is
    // the user's own one.
    makeLocal();
    QTemporaryDir legacy;
    ASSERT_TRUE(QDir(legacy.path()).mkpath("DBF"));
    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->local());
    auto* addFirm = panel->findChild<QPushButton*>("registryAddFirm");
    EXPECT_TRUE(addFirm->isVisible());
    // Shown but disabled. On the user's own server the button is there from the start, yet it
    // works only once the registry has been prepared.
    EXPECT_FALSE(addFirm->isEnabled());
    QTest::mouseClick(panel->findChild<QPushButton*>("registryPrepare"), Qt::LeftButton);
    answer("Nastavi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->prepared() && !panel->busy(); }, 10000)) << panel->error().toStdString();
    EXPECT_FALSE(panel->findChild<QPushButton*>("registryPrepare")->isVisible());
    // A folder without DBF is refused; with it the link switch turns on.
    QTemporaryDir empty;
    QCoro::Task<> choosing = panel->useRoot(empty.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return choosing.isReady(); }, 5000));
    EXPECT_EQ(panel->error(), "Izabrani ZUV folder nema podfolder DBF.");
    QCoro::Task<> choosing2 = panel->useRoot(legacy.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return choosing2.isReady(); }, 5000));
    EXPECT_TRUE(panel->legacyLink());
    // Choosing a good folder also wipes the refusal of the one before it.
    EXPECT_TRUE(panel->error().isEmpty());
    EXPECT_EQ(panel->findChild<QLabel*>("registryRootLine")->text(), legacy.path());

    const qsizetype before = panel->firms().size();
    QTest::mouseClick(addFirm, Qt::LeftButton);
    auto* dialog = waitFor<RegistryEditDialog>("registryEditDialog");
    ASSERT_NE(dialog, nullptr);
    // Neither of the firms present has a number yet, so the numbering starts at 001.
    EXPECT_EQ(dialog->field("local_number")->text(), "001");
    // The free number is chosen from the list.
    QTest::keyClick(dialog->field("local_number"), Qt::Key_F2);
    auto* list = waitFor<QListWidget>("registryCodeList");
    ASSERT_NE(list, nullptr);
    // The list begins at 001, so the item at index 2 is 003; taking something other than the first
    // shows that the choice really reaches the field.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->field("local_number")->text() == "003"; }, 5000));
    QTest::keyClicks(dialog->field("naziv"), "Registrovana firma");
    QTest::mouseClick(dialog->findChild<QPushButton*>("registryEditSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->firms().size() == before + 1 && !panel->busy(); }, 10000)) << dialog->saveError().toStdString();
    // After the save the new firm is the selected one, and this is how the test learns the id the
    // server gave it.
    const QString id = *panel->selectedFirmId();
    // Marked and copied into the legacy link.
    auto* firms = panel->findChild<ZuvTable*>("registryFirms");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000));
    // Space marks the selected row, and the new firm is selected, so no click is needed.
    QTest::keyClick(firms, Qt::Key_Space);
    EXPECT_EQ(panel->markedFirmIds(), QStringList{id});
    // The new firm stands last in the list. The picture is checked as well, because the marked ids
    // alone would not show that the box has been redrawn.
    EXPECT_TRUE(markPainted(firms, panel->firms().size() - 1));
    // The header box marks all; a click on a row's box then unmarks one.
    QTest::mouseClick(panel->findChild<QCheckBox*>("registryMarkAll"), Qt::LeftButton);
    // The box goes through its three situations. With one firm marked a click marks all; with one
    // firm missing it again marks all; with all marked it clears them. In counts: before + 1,
    // before, before + 1, 0.
    EXPECT_EQ(panel->markedFirmIds().size(), before + 1);
    pressCell(firms, firmRow(panel, ZuvServerProcess::demoFirmId()), 0);
    EXPECT_EQ(panel->markedFirmIds().size(), before);
    EXPECT_FALSE(panel->markedFirmIds().contains(ZuvServerProcess::demoFirmId()));
    QTest::mouseClick(panel->findChild<QCheckBox*>("registryMarkAll"), Qt::LeftButton);
    EXPECT_EQ(panel->markedFirmIds().size(), before + 1);
    QTest::mouseClick(panel->findChild<QCheckBox*>("registryMarkAll"), Qt::LeftButton);
    EXPECT_TRUE(panel->markedFirmIds().isEmpty());
    pressCell(firms, firmRow(panel, id), 0);
    EXPECT_EQ(panel->markedFirmIds(), QStringList{id});
    QTest::mouseClick(panel->findChild<QPushButton*>("registryCopyCodes"), Qt::LeftButton);
    // Waits for the value from the reloaded state. The firm has to be found by its id each time,
    // as the list is replaced by the reload.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QJsonObject& f : panel->firms()) {
            if (f.value("firm_id") == id)
                return f.value("zuv_number") == "003" && !panel->busy();
        }
        return false;
    }, 10000)) << panel->error().toStdString();
    EXPECT_EQ(firms->cellText(firms->selectedIndex(), 4), "003");
    test::saveScreenshot(&m_window, "registry_panel");

    // The columns follow the tables' width W (at least 820) and the actions' width A; with the
    // legacy link on, "Naziv" gives 132 to "Veza sa ZUV-om".
    auto* operators = panel->findChild<ZuvTable*>("registryOperators");
    // The width the columns share out: the table's width less 18, but no less than 820, below
    // which the table scrolls sideways.
    const int w = std::max(820, firms->width() - 18);
    const auto width = [](ZuvTable* t, int c) { return int(t->config().columns[c].width); };
    const int a = width(firms, 5);
    EXPECT_GE(a, 12 + 64);
    EXPECT_EQ(width(firms, 0), 48);
    EXPECT_EQ(width(firms, 1), 76);
    // The name takes what the others leave, and 244 is the sum of the fixed columns 48, 76 and
    // 120. Added up, 48 + 76 + (w - a - 376) + 120 + 132 + a gives w again, so a new fixed width
    // has to be taken off here too.
    EXPECT_EQ(width(firms, 2), w - (a + 244) - 132);
    EXPECT_EQ(width(firms, 3), 120);
    EXPECT_EQ(width(firms, 4), 132);
    const int operatorActions = width(operators, 3);
    EXPECT_GT(operatorActions, a);
    // The name columns halve what remains after 64 and the actions: with 1000 to share and actions
    // 136 wide each gets (1000 - 200) / 2 = 400.
    EXPECT_EQ(width(operators, 1), (std::max(820, operators->width() - 18) - (operatorActions + 64)) / 2);
    EXPECT_EQ(width(operators, 2), width(operators, 1));
    // The transfer is the filled action; the legacy link a chip, on.
    auto* transfer = panel->findChild<QPushButton*>("registryTransfer");
    ASSERT_NE(transfer, nullptr);
    const QImage filled = transfer->grab().toImage();
    int primary = 0;
    for (int y = 0; y < filled.height(); ++y)
        for (int x = 0; x < filled.width(); ++x)
            primary += filled.pixelColor(x, y) == zuvButtonPrimaryColor() ? 1 : 0;
    // More than a third of the button's pixels must have exactly the primary colour. A button with
    // only a border or a text in that colour would stay well below this.
    EXPECT_GT(primary, filled.width() * filled.height() / 3);
    // It is looked up as a plain button and then cast, so a switch that is no longer a ZuvChip
    // fails here with null.
    auto* link = qobject_cast<ZuvChip*>(panel->findChild<QPushButton*>("registryLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isChecked());
    // The controls' row wraps where the window is narrow.
    QWidget* controls = panel->findChild<QPushButton*>("registryAddOperator")->parentWidget();
    // A row that wraps needs more height at 200 than at 1200; one that never wraps would give the
    // same height for both.
    EXPECT_GT(controls->layout()->heightForWidth(200), controls->layout()->heightForWidth(1200));
}

} // namespace

namespace {

TEST_F(RegistryPanelTest, TheConsoleOpensThePanelAndReloadsAfterIt)
{
    std::optional<QCoro::Task<std::optional<bool>>> console;
    console.emplace(showSupervisorAppsDialog(&m_window, s_server->url(), login(), ZuvServerProcess::demoUserId(), {}));
    SupervisorAppsDialog* apps = nullptr;
    // The console loads its own data first, and its button is tested as enabled only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (apps = m_window.findChild<SupervisorAppsDialog*>()) && !apps->loading(); }, 20000));
    auto* button = apps->findChild<QPushButton*>("supervisorRegistry");
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    SupervisorRegistryPanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = m_window.findChild<SupervisorRegistryPanel*>()) && !panel->busy(); }, 20000));
    EXPECT_EQ(panel->operators().size(), 6);
    QTest::mouseClick(panel->findChild<QPushButton*>("registryClose"), Qt::LeftButton);
    // The panel goes through queued work after the click, so the test waits for it to disappear
    // before it looks at the console again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<SupervisorRegistryPanel*>(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !apps->loading(); }, 20000));
}

} // namespace

namespace {

// Runs the openssl command with the given folder as its working directory, so the arguments can
// name files without a path. False covers a program that cannot be started, one that needs longer
// than a minute and one that ends with an error.
bool openssl(const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The user's own server: a second zuv_server over the same data with its own id, spoken to over
// TLS with a certificate for 127.0.0.1 that a test authority signed.
class RegistryOwnServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ca = new QTemporaryDir;
        QFile ext(s_ca->filePath("ext.cnf"));
        ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        // The order matters, as each step uses files of an earlier one: the authority's key and
        // certificate, then the server's key and request, then the request signed with both. The
        // first failure stops the chain.
        ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                             "/CN=ZUV Test CA"},
                            s_ca->path())
                    && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1"},
                               s_ca->path())
                    && openssl({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "srv.pem",
                                "-days", "2", "-extfile", "ext.cnf"},
                               s_ca->path()));
        // Applies to the whole process and has to be set before a client speaks to the own server,
        // whose certificate no system authority has signed. TearDownTestSuite takes it back for
        // the suites that follow.
        server::HttpClient::setExtraCaBundle(s_ca->filePath("ca.pem"));
        s_central = new ZuvServerProcess();
        ASSERT_TRUE(s_central->isRunning()) << s_central->error().toStdString();
        ZuvServerProcess::Options options;
        // Both servers work on one data folder, so they know the same users, operators and firms;
        // only the id and the TLS files tell the second from the first.
        options.dataDir = s_central->dataDir();
        options.serverId = QStringLiteral("cust-1");
        options.tlsCertificate = s_ca->filePath("srv.pem");
        options.tlsKey = s_ca->filePath("srv.key");
        s_own = new ZuvServerProcess(options);
        ASSERT_TRUE(s_own->isRunning()) << s_own->error().toStdString();
        sql::Database db(s_central->centralDatabase());
        db.execute("CREATE TABLE IF NOT EXISTS registry_local_servers(user_id TEXT PRIMARY KEY, server_id TEXT NOT NULL, server_url TEXT NOT NULL)");
        // Written after the start of the own server, since its address is known only then. The row
        // is what makes the central server send the demo user to "cust-1".
        db.execute("INSERT INTO registry_local_servers VALUES(?, 'cust-1', ?)", {ZuvServerProcess::demoUserId(), s_own->url()});
    }
    static void TearDownTestSuite()
    {
        // In reverse order of creation: the own server goes before the central one whose data
        // folder it uses, and the certificates' folder last. After a setup that stopped early some
        // pointers are still null, and deleting null does nothing.
        delete s_own;
        delete s_central;
        delete s_ca;
        server::HttpClient::setExtraCaBundle({});
    }
    void SetUp() override
    {
        m_window.resize(1400, 1000);
        m_window.show();
    }
    void TearDown() override
    {
        for (int i = 0; i < 5; ++i) {
            for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
                s->finish();
            QCoreApplication::processEvents();
        }
    }
    // Shared by all tests of the suite, because making the keys and starting two servers takes
    // long. What one test changes on the servers is therefore seen by the next.
    static inline QTemporaryDir* s_ca = nullptr;
    static inline ZuvServerProcess* s_central = nullptr;
    static inline ZuvServerProcess* s_own = nullptr;
    QWidget m_window;
};

TEST_F(RegistryOwnServer, ThePanelWorksOnTheOwnServerReachedByTicketAndExchange)
{
    ASSERT_TRUE(s_own->url().startsWith("https://127.0.0.1:"));
    const QString central = server::test::login(*s_central, "00");
    std::optional<QCoro::Task<>> running;
    // The panel is given the central server's address and token only. How it gets to the own
    // server is its own work, which the checks below judge by its results.
    running.emplace(showSupervisorRegistry(&m_window, s_central->url(), central, ZuvServerProcess::demoUserId()));
    SupervisorRegistryPanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = m_window.findChild<SupervisorRegistryPanel*>()) && !panel->busy(); }, 20000));
    EXPECT_TRUE(panel->error().isEmpty()) << panel->error().toStdString();
    EXPECT_EQ(panel->server(), s_own->url());
    EXPECT_TRUE(panel->local());
    EXPECT_TRUE(panel->findChild<QLabel*>("registryTitle")->text().contains("lokalni server"));
    // The link's settings are kept under the own server's address and not under the central one's,
    // so each server has its own folder and switch.
    EXPECT_EQ(panel->pref(), "zuv-transfer:" + ZuvServerProcess::demoUserId() + ":" + s_own->url());
    EXPECT_EQ(panel->operators().size(), 6);
    // The ticket was good once: a second exchange is refused.
    const ServerAnswer ticket = call(s_central->url(), "POST", "/customer-server/local-admin/ticket", {}, central);
    ASSERT_EQ(ticket.body.value("server_id").toString(), "cust-1");
    const QJsonObject body{{"ticket", ticket.body.value("ticket")}};
    // The same body is sent twice: the first exchange uses the ticket up, so the second has to
    // fail although nothing in the request has changed.
    EXPECT_EQ(call(s_own->url(), "POST", "/customer-server/local-admin/exchange", body).status, 200);
    const ServerAnswer again = call(s_own->url(), "POST", "/customer-server/local-admin/exchange", body);
    EXPECT_EQ(again.status, 403);
    EXPECT_EQ(again.detail(), "Potvrda pristupa nije važeća.");
    // The central server names the own server; it does not take the ticket itself.
    const ServerAnswer elsewhere = call(s_central->url(), "POST", "/customer-server/local-admin/exchange",
                                        {{"ticket", call(s_central->url(), "POST", "/customer-server/local-admin/ticket", {}, central).body.value("ticket")}});
    EXPECT_EQ(elsewhere.status, 403);
}

} // namespace

namespace {

TEST_F(RegistryPanelTest, AFirmIsLinkedOnlyToALegacyFirmNoOtherFirmHas)
{
    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    makeLocal(); // only the supervisor the server belongs to prepares its registry
    // run() carries out the given work and then loads the state anew; this is why prepared() turns
    // true here without any click.
    QCoro::Task<> preparing = panel->run([panel]() -> QCoro::Task<> {
        QCoro::Task<QJsonObject> calling = panel->api("prepare", QJsonObject());
        co_await calling;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return preparing.isReady() && panel->prepared(); }, 10000)) << panel->error().toStdString();
    // Another firm of the user holds the legacy firm 000.
    const QString other = panel->firms().size() > 1 ? panel->firms()[1].value("firm_id").toString() : QString();
    // The test needs a second firm to hold the number, and the demo data provides it; without one
    // the list below would prove nothing.
    ASSERT_FALSE(other.isEmpty());
    ASSERT_EQ(local("firm", {{"firm_id", other}, {"naziv", panel->firms()[1].value("naziv")}, {"zuv_number", "000"}}, login()).status, 200);
    // Work that does nothing, run only for the reload that follows it: the firm was changed
    // directly on the server, and the panel cannot know of that by itself.
    QCoro::Task<> reloading = panel->run([]() -> QCoro::Task<> { co_return; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloading.isReady(); }, 10000));
    QCoro::Task<> choosing = panel->useRoot(test::sourceDir() + "/testdata/legacy_zuv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return choosing.isReady(); }, 5000));
    ASSERT_TRUE(panel->legacyLink()) << panel->error().toStdString();
    // Column 5 holds the firm's actions, so the click in its middle opens the edit dialog.
    pressCell(panel->findChild<ZuvTable*>("registryFirms"), firmRow(panel, ZuvServerProcess::demoFirmId()), 5);
    auto* dialog = waitFor<RegistryEditDialog>("registryEditDialog");
    ASSERT_NE(dialog, nullptr);
    // A firm's dialog: at most the larger of 420 and 26 % of the window wide, and 70 % of its
    // height less 36 high, its fields scrolling beyond that.
    EXPECT_EQ(dialog->width(), std::min(m_window.width() - 32, std::max(420, int(m_window.width() * 0.26))));
    EXPECT_EQ(dialog->maximumHeight(), int(0.7 * (m_window.height() - 36)));
    EXPECT_LE(dialog->height(), dialog->maximumHeight());
    QLineEdit* link = dialog->field("zuv_number");
    ASSERT_NE(link, nullptr);
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Return);
    auto* list = waitFor<QListWidget>("registryCodeList");
    ASSERT_NE(list, nullptr);
    QStringList offered;
    for (int i = 0; i < list->count(); ++i)
        offered.append(list->item(i)->text());
    // 000 is missing from the offer because the other firm holds it. The entries show code and
    // name, but only the code goes into the field, as the choice of "007" shows below.
    EXPECT_EQ(offered, (QStringList{"003 — Treća firma", "007 — Servis Sedam"}));
    // The list is 420 wide for the legacy numbers, its bar 12 thick and always shown.
    EXPECT_EQ(list->width(), 420);
    EXPECT_EQ(list->verticalScrollBar()->width(), 12);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->text() == "007"; }, 5000));
    test::saveScreenshot(&m_window, "registry_edit_firm");
    QTest::mouseClick(dialog->findChild<QPushButton*>("registryEditSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy() && panel->firms()[0].value("zuv_number") == "007"; }, 10000))
        << dialog->saveError().toStdString();
}

} // namespace

namespace {

// Plays the program that reads an Access file. It takes one line of JSON as its request and
// answers in lines of JSON: progress with a total and a count, then a last line with "done" true
// and the error. Each line is flushed, since output to a pipe would otherwise wait in a buffer.
const char kFailingHelper[] = R"PY(#!/usr/bin/env python3
import json, sys
req = json.loads(sys.stdin.readline())
def out(o):
    sys.stdout.write(json.dumps(o) + "\n"); sys.stdout.flush()
out({"phase": "work", "message": "Čitanje " + req["config"].get("file", ""), "total": 10, "done": 5})
out({"done": True, "error": "Access baza nije čitljiva."})
)PY";

// A temporary folder of the test's own, so that a batch of a test running beside it is not counted.
struct OwnTempFolder
{
    // The members are set up in this order before the constructor's body runs: the folder is still
    // made in the ordinary temporary place, and the old TMPDIR is noted before it is replaced.
    QTemporaryDir dir;
    QByteArray before = qgetenv("TMPDIR");
    OwnTempFolder() { qputenv("TMPDIR", dir.path().toUtf8()); }
    // Puts the environment back before the folder itself is removed. An empty old value is taken
    // as "was not set", since qgetenv gives an empty array for both.
    ~OwnTempFolder()
    {
        if (before.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", before);
    }
};

QStringList batchFolders()
{
    // The batch's work folders are known by their prefix. A test compares the lists before and
    // after, and equal lists mean that the batch has removed what it made.
    return QDir(QDir::tempPath()).entryList({"zuv-batch-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST_F(RegistryPanelTest, TheBatchChecksTheYearAndFilesAndReportsAFailedFirm)
{
    QTemporaryDir legacy;
    ASSERT_TRUE(QDir(legacy.path()).mkpath("DBF"));
    QFile mdb(legacy.filePath("DBF/2024.mdb"));
    ASSERT_TRUE(mdb.open(QIODevice::WriteOnly));
    // Any content will do: the batch checks only that the file is there, and the helper that
    // stands for the reader never opens it.
    mdb.write("nije prava baza");
    mdb.close();
    const QString helper = legacy.filePath("fake_transfer.py");
    QFile script(helper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kFailingHelper);
    script.close();
    // The script is started as a program through its first line, which needs the right to execute.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Names the program the batch starts in place of the usual one. It holds for the whole
    // process, so it is taken back at the end of the test.
    qputenv("ZUV_TRANSFER_PROGRAM", helper.toUtf8());
    const OwnTempFolder ownTemp;
    const QStringList before = batchFolders();

    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    makeLocal(); // only the supervisor the server belongs to prepares its registry
    ASSERT_EQ(local("prepare", QJsonObject(), login()).status, 200);
    // The number 000 ties the demo firm to the file directly in DBF, the one this test has made;
    // another number would send the batch to a subfolder.
    ASSERT_EQ(local("firm", {{"firm_id", ZuvServerProcess::demoFirmId()}, {"naziv", "Demo Trgovina d.o.o."}, {"zuv_number", "000"}}, login()).status, 200);
    QCoro::Task<> reloading = panel->run([]() -> QCoro::Task<> { co_return; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloading.isReady(); }, 10000));
    QCoro::Task<> choosing = panel->useRoot(legacy.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return choosing.isReady(); }, 5000));
    auto* transfer = panel->findChild<QPushButton*>("registryTransfer");
    ASSERT_TRUE(transfer->isVisible());
    EXPECT_FALSE(transfer->isEnabled());
    // Called directly instead of by a click. One marked firm is enough to enable the transfer.
    panel->toggleMark(ZuvServerProcess::demoFirmId());
    ASSERT_TRUE(transfer->isEnabled());

    // Goes from the transfer button to a confirmed year. The field offers the current year, which
    // is selected first so that the typed text replaces it instead of being added to it.
    const auto startWithYear = [&](const QString& year) {
        QTest::mouseClick(transfer, Qt::LeftButton);
        QLineEdit* field = waitFor<QLineEdit>("registryYear");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QString::number(QDate::currentDate().year()));
        field->selectAll();
        QTest::keyClicks(field, year);
        QTest::keyClick(field, Qt::Key_Return);
    };
    // Too short, and one year past each end of the accepted range: 1999 and 2100 have four digits
    // and are refused all the same.
    for (const char* bad : {"24", "1999", "2100"}) {
        startWithYear(bad);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->error() == "Unesite ispravnu četvorocifrenu godinu."; }, 5000)) << bad;
    }
    // A good year without a file. The batch stops before asking for confirmation and names the
    // full path it looked for.
    startWithYear("2023");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->error().startsWith("Nedostaje izvorna baza: "); }, 5000));
    EXPECT_EQ(panel->error(), "Nedostaje izvorna baza: " + QDir::toNativeSeparators(legacy.path() + "/DBF/2023.mdb"));
    // The blanks around the year are dropped, so this run gets as far as the confirmation.
    startWithYear(" 2024 ");
    ZuvConfirmDialog* question = waitFor<ZuvConfirmDialog>("registryConfirm");
    ASSERT_NE(question, nullptr);
    // The existing years are replaced: "Otkaži" is marked for a quick Enter.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* marked = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return marked && question->isAncestorOf(marked) && marked->text() == u"Otkaži";
    }, 10000)) << focusName().toStdString();
    answer("Nastavi");
    ZuvConfirmDialog* result = waitFor<ZuvConfirmDialog>("registryBatchResult");
    ASSERT_NE(result, nullptr);
    test::saveScreenshot(&m_window, "registry_batch_result");
    // The first line counts the firms that went through out of those marked; the second is the
    // text the helper gave as its error, handed on unchanged.
    EXPECT_EQ(panel->lastBatchResult(), "Završeno firmi: 0/1.\nAccess baza nije čitljiva.");
    EXPECT_FALSE(panel->busy());
    // Enter on its "U redu" closes it, and "Prenesi baze označenih firmi" has the keys again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && result->isAncestorOf(QApplication::focusWidget()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<ZuvConfirmDialog*>("registryBatchResult"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfer->hasFocus(); }, 5000)) << focusName().toStdString();
    // The failed firm's work folder is gone as well, so the cleaning up does not depend on
    // success.
    EXPECT_EQ(batchFolders(), before);
    qunsetenv("ZUV_TRANSFER_PROGRAM");
}

TEST(RegistryBatch, SourcesAndTheOverallPercent)
{
    // The legacy firm 000 lies directly in DBF, the others in a subfolder named by their number.
    EXPECT_EQ(registryLegacySource("/z", "000", "2024"), QDir::toNativeSeparators("/z/DBF/2024.mdb"));
    EXPECT_EQ(registryLegacySource("/z", "007", "2024"), QDir::toNativeSeparators("/z/DBF/007/2024.mdb"));
    // The position counts from 0 and is shown from 1, so position 1 of 4 reads "Firma 2 od 4". One
    // firm finished and half of the second give (1 + 0.5) / 4 = 37.5 %.
    RegistryBatchProgress p(4);
    p.position = 1;
    p.label = "002";
    p.update("Radim", 50);
    EXPECT_EQ(p.message(), "Firma 2 od 4 (002)\nRadim");
    EXPECT_DOUBLE_EQ(*p.percent(), 37.5);
    // Without a number the total is unknown too: the percent becomes empty and does not keep the
    // 37.5 from before.
    p.update("Bez broja");
    EXPECT_FALSE(p.percent().has_value());
}

} // namespace

namespace {

// Reports two of ten steps and then stays until the file named by "cancel_file" exists, which is
// how the batch asks a running program to stop. It ends by saying that it was cancelled, so the
// test decides how long the work lasts.
const char kWaitingHelper[] = R"PY(#!/usr/bin/env python3
import json, os, sys, time
req = json.loads(sys.stdin.readline())
def out(o):
    sys.stdout.write(json.dumps(o) + "\n"); sys.stdout.flush()
out({"phase": "work", "message": "Čitanje", "total": 10, "done": 2})
while not os.path.exists(req["cancel_file"]):
    time.sleep(0.05)
out({"done": True, "cancelled": True})
)PY";

// A batch of the demo firm's year 2024 under way: the move program `script` has said "Čitanje"
// and the batch's "Prekini" is on offer.
struct RunningBatch
{
    // Lives with the caller and not inside startBatch, because the helper and its source file lie
    // in it and are still in use after that function has returned.
    QTemporaryDir legacy;
    // The three pointers are only borrowed from the window's tree; they are valid no longer than
    // the panel and the batch's window.
    SupervisorRegistryPanel* panel = nullptr;
    QPushButton* stop = nullptr;
    QLabel* message = nullptr;
};

class RegistryBatchTest : public RegistryPanelTest
{
protected:
    // Brings a batch to the point where it is surely working, and fills in `b` for the caller. Its
    // fatal checks return from here only, so the callers ask HasFatalFailure() before they use the
    // pointers.
    void startBatch(const char* script, RunningBatch& b)
    {
        ASSERT_TRUE(QDir(b.legacy.path()).mkpath("DBF"));
        QFile mdb(b.legacy.filePath("DBF/2024.mdb"));
        ASSERT_TRUE(mdb.open(QIODevice::WriteOnly));
        mdb.write("x");
        mdb.close();
        const QString helper = b.legacy.filePath("fake_transfer.py");
        QFile program(helper);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(script);
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("ZUV_TRANSFER_PROGRAM", helper.toUtf8());

        b.panel = open();
        ASSERT_NE(b.panel, nullptr);
        // The panel was opened before this row existed, so the changes made directly on the server
        // reach it only through the empty run() below.
        makeLocal(); // only the supervisor the server belongs to prepares its registry
        ASSERT_EQ(local("prepare", QJsonObject(), login()).status, 200);
        ASSERT_EQ(local("firm", {{"firm_id", ZuvServerProcess::demoFirmId()}, {"naziv", "Demo Trgovina d.o.o."}, {"zuv_number", "000"}}, login()).status, 200);
        QCoro::Task<> reloading = b.panel->run([]() -> QCoro::Task<> { co_return; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reloading.isReady(); }, 10000));
        QCoro::Task<> choosing = b.panel->useRoot(b.legacy.path());
        ASSERT_TRUE(QTest::qWaitFor([&] { return choosing.isReady(); }, 5000));
        b.panel->toggleMark(ZuvServerProcess::demoFirmId());
        QTest::mouseClick(b.panel->findChild<QPushButton*>("registryTransfer"), Qt::LeftButton);
        QLineEdit* year = waitFor<QLineEdit>("registryYear");
        ASSERT_NE(year, nullptr);
        year->setText("2024");
        QTest::keyClick(year, Qt::Key_Return);
        answer("Nastavi");
        b.stop = waitFor<QPushButton>("registryBatchStop");
        ASSERT_NE(b.stop, nullptr);
        b.message = m_window.findChild<QLabel*>("registryBatchMessage");
        // The word "Čitanje" comes from the helper's first line, so once it is shown the program
        // has been started and its output read. From here on it waits for the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.stop->isEnabled() && b.message->text().contains("Čitanje"); }, 10000))
            << b.message->text().toStdString();
    }
    void TearDown() override
    {
        // Done here too, for the tests that stop early at a failed check; the variable would
        // otherwise send later batches to a script that no longer exists.
        qunsetenv("ZUV_TRANSFER_PROGRAM");
        RegistryPanelTest::TearDown();
    }
};

TEST_F(RegistryBatchTest, PrekiniStopsTheBatchWithTheFirmLineAndTheCancelText)
{
    const OwnTempFolder ownTemp;
    const QStringList before = batchFolders();
    RunningBatch b;
    startBatch(kWaitingHelper, b);
    if (HasFatalFailure())
        return;
    SupervisorRegistryPanel* panel = b.panel;
    QPushButton* stop = b.stop;
    QLabel* message = b.message;
    EXPECT_TRUE(message->text().startsWith("Firma 1 od 1 (" + ZuvServerProcess::demoFirmId() + ")\n"));
    EXPECT_TRUE(panel->busy());
    // The text stands 580 wide over a bar at the job's 20 % (two of ten steps).
    EXPECT_EQ(message->width(), 580);
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->height() >= message->heightForWidth(580); }, 5000))
        << "the progress text is cut: " << message->height() << " of " << message->heightForWidth(580);
    auto* bar = m_window.findChild<QProgressBar*>("registryBatchBar");
    ASSERT_NE(bar, nullptr);
    // The bar counts in thousandths: the helper's 2 of 10 steps are 20 % of the only firm, which
    // makes 200 of 1000.
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 200);
    test::saveScreenshot(m_window.findChild<QWidget*>("registryBatchWindow"), "registry_batch_window");
    QTest::keyClick(panel, Qt::Key_Escape); // nothing closes while the batch runs
    EXPECT_NE(m_window.findChild<SupervisorRegistryPanel*>(), nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    // Read directly after the click, without a wait: the line with the firm stays and only the
    // second line changes, while the helper is still running.
    EXPECT_EQ(message->text(), "Firma 1 od 1 (" + ZuvServerProcess::demoFirmId() + ")\nPrekidanje — sačekajte završetak…");
    ASSERT_NE(waitFor<ZuvConfirmDialog>("registryBatchResult"), nullptr);
    // A cancelled firm is not counted as done, and the text states that the destination has not
    // been replaced.
    EXPECT_EQ(panel->lastBatchResult(), "Završeno firmi: 0/1.\nProces je prekinut; odredište nije zamenjeno.");
    EXPECT_EQ(batchFolders(), before);
    qunsetenv("ZUV_TRANSFER_PROGRAM");
}

// A move that ends when the test lets it: it waits for "release" beside the source file.
const char kReleasedHelper[] = R"PY(#!/usr/bin/env python3
import json, os, sys, time
req = json.loads(sys.stdin.readline())
def out(o):
    sys.stdout.write(json.dumps(o) + "\n"); sys.stdout.flush()
out({"phase": "work", "message": "Čitanje", "total": 10, "done": 2})
release = os.path.join(os.path.dirname(req["config"]["file"]), "release")
while not os.path.exists(release):
    time.sleep(0.05)
out({"done": True, "error": "Access baza nije čitljiva."})
)PY";

// The panel closed while a firm is moved: the move ends on its own, its work folder goes and the
// batch's window closes with it; nothing of the closed panel is reached.
TEST_F(RegistryBatchTest, APanelClosedDuringTheBatchLetsTheMoveEndAndClosesTheBatchWindow)
{
    const OwnTempFolder ownTemp;
    const QStringList before = batchFolders();
    RunningBatch b;
    // This helper does not watch the file for cancelling, so the move can end only through the
    // "release" file made further down.
    startBatch(kReleasedHelper, b);
    if (HasFatalFailure())
        return;
    QTemporaryDir& legacy = b.legacy;
    SupervisorRegistryPanel* panel = b.panel;
    // Makes the later comparison meaningful: a work folder does exist now, so equal lists at the
    // end mean that it was removed.
    EXPECT_NE(batchFolders(), before);

    // Deletes the panel outright while its batch is waiting for the helper. Only afterwards is the
    // helper let go, so its last line arrives when the panel no longer exists.
    delete panel;
    QFile release(legacy.filePath("DBF/release"));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    // The batch's window belongs to the main window and outlives the panel; its button
    // disappearing shows that the batch itself closed it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<QPushButton*>("registryBatchStop") == nullptr; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return batchFolders() == before; }, 10000));
    qunsetenv("ZUV_TRANSFER_PROGRAM");
}

} // namespace

namespace {

// A stand-in for the local program that reads an Access file: the "file" here already holds a
// portable archive of the server's, which it hands on as the export.
const char kCopyingHelper[] = R"PY(#!/usr/bin/env python3
import json, shutil, sys
req = json.loads(sys.stdin.readline())
def out(o):
    sys.stdout.write(json.dumps(o) + "\n"); sys.stdout.flush()
out({"phase": "work", "message": "Čitanje", "total": 2, "done": 1})
shutil.copyfile(req["config"]["file"], req["output"])
out({"done": True, "result": {"tables": 1}})
)PY";

TEST_F(RegistryPanelTest, TheBatchMovesAMarkedFirmsYearIntoTheServer)
{
    const QString t = login();
    // The year 2026 of the demo firm, exported by the server, plays the legacy year 2024.
    const ServerAnswer start = firmPost(s_server->url(), "/admin/database-transfer/export", {}, t);
    ASSERT_EQ(start.status, 200) << start.detail().toStdString();
    const QString jobId = start.body.value("job_id").toString();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return call(s_server->url(), "GET", "/admin/database-job/progress?job_id=" + jobId, {}, t).body.value("done").toBool();
    }, 60000));
    const server::HttpResponse archive = send(s_server->url(), "GET", "/admin/database-backup/download?job_id=" + jobId, {}, t);
    ASSERT_EQ(archive.status, 200);
    QTemporaryDir legacy;
    ASSERT_TRUE(QDir(legacy.path()).mkpath("DBF"));
    QFile mdb(legacy.filePath("DBF/2024.mdb"));
    ASSERT_TRUE(mdb.open(QIODevice::WriteOnly));
    // The archive is stored under the name the batch looks for. The helper copies it to the
    // requested output, so the server receives a real archive through the whole usual path.
    mdb.write(archive.body);
    mdb.close();
    const QString helper = legacy.filePath("fake_transfer.py");
    QFile script(helper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kCopyingHelper);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("ZUV_TRANSFER_PROGRAM", helper.toUtf8());

    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    makeLocal(); // only the supervisor the server belongs to prepares its registry
    ASSERT_EQ(local("prepare", QJsonObject(), t).status, 200);
    ASSERT_EQ(local("firm", {{"firm_id", ZuvServerProcess::demoFirmId()}, {"naziv", "Demo Trgovina d.o.o."}, {"zuv_number", "000"}}, t).status, 200);
    QCoro::Task<> reloading = panel->run([]() -> QCoro::Task<> { co_return; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloading.isReady(); }, 10000));
    QCoro::Task<> choosing = panel->useRoot(legacy.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return choosing.isReady(); }, 5000));
    panel->toggleMark(ZuvServerProcess::demoFirmId());
    QTest::mouseClick(panel->findChild<QPushButton*>("registryTransfer"), Qt::LeftButton);
    QLineEdit* year = waitFor<QLineEdit>("registryYear");
    ASSERT_NE(year, nullptr);
    year->setText("2024");
    QTest::keyClick(year, Qt::Key_Return);
    answer("Nastavi");
    ASSERT_NE(waitFor<ZuvConfirmDialog>("registryBatchResult"), nullptr);
    EXPECT_EQ(panel->lastBatchResult(), "Prenos je završen. Firmi: 1/1.");
    // Counts the partners in one year's database of the firm. The files are opened read-only,
    // beside the running server, and the count comes back as text.
    const auto partners = [&](const char* y) {
        sql::Database db(s_server->dataDir() + "/firms/00123/" + y + ".db", sql::Database::Mode::ReadOnly);
        return db.scalar("SELECT count(*) FROM s_pp");
    };
    EXPECT_EQ(partners("2024"), partners("2026"));
    // Equal counts alone would also hold for two empty tables, so the year has to contain
    // something.
    EXPECT_NE(partners("2024"), "0");
    sql::Database central(s_server->centralDatabase(), sql::Database::Mode::ReadOnly);
    // The moved year must be entered in the central database as well, and once only; the year's
    // file by itself would not show that.
    EXPECT_EQ(central.scalar("SELECT count(*) FROM firm_years WHERE firm_id = '00123' AND year = '2024'"), "1");
    qunsetenv("ZUV_TRANSFER_PROGRAM");
}

} // namespace

namespace {

// Tab until the stop named `name` has the focus.
bool tabTo(const QString& name)
{
    // Looks before each press, so it presses nothing if the focus is already there. Forty presses
    // are the limit, which ends the search for a control that Tab does not reach.
    for (int i = 0; i < 40 && focusName() != name; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return focusName() == name;
}

// "Nastavi" on the panel's question by keys once the question has them: the answer marked first
// is `marked`; from "Otkaži" the arrow moves the mark to "Nastavi"; then Enter.
bool confirmByKeys(const QString& marked = QStringLiteral("Nastavi"))
{
    // Waits until the focused button lies in the question and carries the expected text; an Enter
    // sent sooner would go to whatever had the keys before. False after ten seconds, with no key
    // pressed.
    ZuvConfirmDialog* question = nullptr;
    if (!QTest::qWaitFor([&] {
            question = qApp->activeWindow() ? qApp->activeWindow()->findChild<ZuvConfirmDialog*>("registryConfirm") : nullptr;
            auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            return question && button && question->isAncestorOf(button) && button->text() == marked;
        }, 10000))
        return false;
    if (marked != u"Nastavi")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    return true;
}

// By keys alone, on the user's own server: Enter on the console's button opens the panel with the
// firms focused; Tab leaves each table and reaches every control, each operator's "Obriši" and
// "Zatvori"; Enter and Space work them, an action that ran gives the keys back where they were,
// and Esc closes the edit dialog and the panel.
TEST_F(RegistryPanelTest, ThePanelIsOpenedAndWorkedByKeysAlone)
{
    ZuvWidgetRules::ensureInstalled();
    makeLocal();
    std::optional<QCoro::Task<std::optional<bool>>> console;
    console.emplace(showSupervisorAppsDialog(&m_window, s_server->url(), login(), ZuvServerProcess::demoUserId(), {}));
    SupervisorAppsDialog* apps = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (apps = m_window.findChild<SupervisorAppsDialog*>()) && !apps->loading(); }, 20000));
    // The console gives its operators the keys after loading. The way by Tab starts from there, so
    // a start without focus would send the keys nowhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return apps->operatorsGrid()->hasFocus(); }, 5000));
    ASSERT_TRUE(tabTo("supervisorRegistry"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    SupervisorRegistryPanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = m_window.findChild<SupervisorRegistryPanel*>()) && !panel->busy(); }, 20000));
    auto* firms = panel->findChild<ZuvTable*>("registryFirms");
    auto* operators = panel->findChild<ZuvTable*>("registryOperators");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000)) << focusName().toStdString();
    ASSERT_TRUE(panel->local());
    test::saveScreenshot(&m_window, "registry_panel_opened_by_keys");

    // "Dodaj firmu" waits for the preparation; the operator "00" has no "Obriši".
    QStringList road{"registryFirms", "registryOperators", "registryClose", "registryPrepare", "registryAddOperator", "registryRoot", "registryLink"};
    // Compared as one joined text, so a failure prints the whole road and shows which stop is
    // missing or out of order.
    EXPECT_EQ(tabRoad(panel).join(u',').toStdString(), road.join(u',').toStdString());

    // The preparation, confirmed by Enter; its button goes, the firms take the keys.
    ASSERT_TRUE(tabTo("registryPrepare"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(confirmByKeys());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->prepared() && !panel->busy(); }, 10000)) << panel->error().toStdString();
    // The focus cannot return to the button that started the work, because the preparation hides
    // it; the firms table gets it instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000)) << focusName().toStdString();

    // The link switch by Space keeps the keys; Space on the firm marks it.
    ASSERT_TRUE(tabTo("registryLink"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(panel->legacyLink());
    // The switch changes at once and nothing is reloaded over it, so the focus is checked without
    // a wait.
    EXPECT_EQ(focusName(), "registryLink");
    ASSERT_TRUE(tabTo("registryFirms"));
    QTest::keyClick(firms, Qt::Key_Space);
    ASSERT_EQ(panel->markedFirmIds().size(), 1);
    // "Kopiraj brojeve u ZUV vezu" by Enter: while it runs the panel is busy; then the keys are
    // back on the button, whatever the server answered.
    ASSERT_TRUE(tabTo("registryCopyCodes"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The button is disabled while the panel is busy and would lose the focus by that; the test
    // waits until it is enabled and then separately until it has the keys back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy() && panel->findChild<QPushButton*>("registryCopyCodes")->isEnabled(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == u"registryCopyCodes"; }, 5000)) << focusName().toStdString();
    test::saveScreenshot(&m_window, "registry_panel_link_on_by_keys");

    // Delete on the last operator is its "Obriši": the question marks "Otkaži" first; the arrow and
    // Enter say "Nastavi", the one before it is selected and the operators table has the keys.
    const QString last = panel->operators().last().value("oper_id").toString();
    // The last operator has nobody after him, so his deletion has to select the one before him.
    // Both codes are noted now, as the list changes with the reload.
    const QString before = panel->operators()[panel->operators().size() - 2].value("oper_id").toString();
    const qsizetype count = panel->operators().size();
    // Esc on the question answers no: nothing is deleted and the operators have the keys.
    ASSERT_TRUE(tabTo("registryOperators"));
    QTest::keyClick(operators, Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->selectedOperId() == last; }, 5000));
    QTest::keyClick(operators, Qt::Key_Delete);
    // Waits until the keys are inside the question: an Esc sent too early would reach the table,
    // where it closes the whole panel.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* q = m_window.findChild<ZuvConfirmDialog*>("registryConfirm");
        return q && q->isVisible() && QApplication::focusWidget() && q->isAncestorOf(QApplication::focusWidget());
    }, 10000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return operators->hasFocus(); }, 5000)) << focusName().toStdString();
    EXPECT_EQ(panel->operators().size(), count);
    QTest::keyClick(operators, Qt::Key_Delete);
    ASSERT_TRUE(confirmByKeys(QStringLiteral("Otkaži")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->operators().size() == count - 1 && !panel->busy(); }, 10000)) << panel->error().toStdString();
    EXPECT_EQ(panel->selectedOperId(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return operators->hasFocus(); }, 5000)) << focusName().toStdString();

    // Enter on a firm opens its dialog at the name; Tab walks the fields and buttons with no empty
    // stop; Esc closes it and gives the firms the keys back.
    ASSERT_TRUE(tabTo("registryFirms"));
    QTest::keyClick(firms, Qt::Key_Return);
    auto* dialog = waitFor<RegistryEditDialog>("registryEditDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == u"registry_naziv"; }, 5000)) << focusName().toStdString();
    // Each "NBS" button follows the number it looks up. The numbers for the firm and for the link
    // are missing from the road because the registry's own number cannot be walked to in an
    // existing firm's dialog.
    EXPECT_EQ(tabRoad(dialog).join(u',').toStdString(),
              "registry_naziv,registry_pib,registryNbs_pib,registry_mb,registryNbs_mb,registry_jbkjs,registry_adresa,registry_mesto,"
              "registry_tel,registry_kontakt,registry_email,registry_web,registry_opis,registryEditCancel,registryEditSave");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<RegistryEditDialog*>(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000)) << focusName().toStdString();

    // Esc closes the panel; the console reloads and has the keys.
    QTest::keyClick(firms, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<SupervisorRegistryPanel*>(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !apps->loading() && apps->operatorsGrid()->hasFocus(); }, 20000)) << focusName().toStdString();
    // Only the panel has closed. The console's task is still running, so Esc was not passed on to
    // the dialog below.
    EXPECT_FALSE(console->isReady());
}

// A new operator by keys: Enter on "Dodaj operatera" opens the dialog; Enter on the code opens the
// free codes, where Down and Enter choose one; Enter on the applications opens their boxes, Space
// ticks one and Enter on "Potvrdi" takes them; Esc closes the dialog with nothing saved and the
// operators have the keys.
TEST_F(RegistryPanelTest, AnOperatorsCodeAndApplicationsAreChosenByKeys)
{
    ZuvWidgetRules::ensureInstalled();
    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    auto* operators = panel->findChild<ZuvTable*>("registryOperators");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->findChild<ZuvTable*>("registryFirms")->hasFocus(); }, 5000));
    ASSERT_TRUE(tabTo("registryAddOperator"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* dialog = waitFor<RegistryEditDialog>("registryEditDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()); }, 5000));
    ASSERT_TRUE(tabTo("registry_oper_id"));
    EXPECT_EQ(dialog->field("oper_id")->text(), "02");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* codes = waitFor<QListWidget>("registryCodeList");
    ASSERT_NE(codes, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return codes->hasFocus(); }, 5000));
    // The list opens on the code that stands in the field, so one Down from 02 gives 03.
    QTest::keyClick(codes, Qt::Key_Down);
    QTest::keyClick(codes, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->field("oper_id")->text() == "03"; }, 5000)) << dialog->field("oper_id")->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()); }, 5000));
    ASSERT_TRUE(tabTo("registry_apl"));
    const QString letters = dialog->field("apl")->text();
    // The rest of the test relies on R being the first letter: with "RFKZrfeox" the text without R
    // is exactly mid(1), "FKZrfeox".
    ASSERT_TRUE(letters.startsWith(u'R')) << letters.toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* robno = waitFor<QCheckBox>("registryApp_R");
    ASSERT_NE(robno, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return robno->hasFocus(); }, 5000));
    QTest::keyClick(robno, Qt::Key_Space);
    // R is among the operator's letters, so its box starts ticked and Space takes the tick away.
    EXPECT_FALSE(robno->isChecked());
    ASSERT_TRUE(tabTo("registryAppsConfirm"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The field changes only when the boxes are confirmed, so this waits for the confirmation to
    // arrive in the edit dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->field("apl")->text() == letters.mid(1); }, 5000)) << dialog->field("apl")->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<RegistryEditDialog*>(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return operators->hasFocus(); }, 5000)) << focusName().toStdString();
    // Esc drops the new operator although a code and applications had been chosen: the count stays
    // at the six of the demo data.
    EXPECT_EQ(panel->operators().size(), 6);
}

// "Putanja starog ZUV-a" by Enter opens the folder chooser in the folder chosen before, under the
// button's name, its confirm button reading "Izaberi ZUV folder". Esc there changes nothing; a
// folder put in its name field and confirmed by Enter becomes the folder, and the next chooser
// starts in it.
TEST_F(RegistryPanelTest, TheFolderChooserStartsInTheChosenFolderAndConfirmsWithItsButton)
{
    ZuvWidgetRules::ensureInstalled();
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(QDir(first.path()).mkpath("DBF") && QDir(second.path()).mkpath("DBF"));
    const QString link = QStringLiteral("zuv-transfer:") + ZuvServerProcess::demoUserId() + u':' + s_server->url();
    // Written before the panel opens, as it reads its folder from the preferences at that time;
    // the folder has to hold DBF like one chosen by hand.
    ASSERT_TRUE(ZuvPreferences::setValue(link + QStringLiteral(":root"), first.path()));
    SupervisorRegistryPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->legacyRoot(), first.path());

    struct Seen
    {
        QString title;
        QString folder;
        QStringList buttons;
    };
    // Waits for the chooser, notes what it shows, then puts `typed` (if any) in its name field and
    // presses `key`. (The name's completion list, typed into key by key, can leave a window manager
    // giving the keys to no window once the chooser closes.)
    const auto answerChooser = [](Seen& seen, const QString& typed, Qt::Key key) {
        // Queued and not run at once, so that it works after Enter has opened the chooser. `seen`
        // is held by reference and has to live until the timer has run, which the callers ensure
        // by waiting for its title.
        QTimer::singleShot(0, [&seen, typed, key] {
            QFileDialog* chooser = nullptr;
            ASSERT_TRUE(waitForState([&] {
                // The chooser is a window of its own, so it is looked for among the top-level
                // widgets and not only below the main window.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                        chooser = d;
                return chooser && QApplication::focusWidget() && chooser->isAncestorOf(QApplication::focusWidget());
            }));
            seen.title = chooser->windowTitle();
            seen.folder = chooser->directory().absolutePath();
            for (QPushButton* b : chooser->findChildren<QPushButton*>())
                if (b->isVisible())
                    seen.buttons.append(b->text());
            if (!typed.isEmpty()) {
                // This is the name Qt's own widget dialog gives its name field; a dialog of the
                // platform would have no such child.
                auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setFocus();
                name->setText(typed);
            }
            QTest::keyClick(QApplication::focusWidget(), key);
        });
    };
    // The chooser's answer is set up once the keys are on the button, so that it waits for the
    // chooser that Enter opens and for nothing before it.
    const auto pressRoot = [&](Seen& seen, const QString& typed, Qt::Key key) {
        // The window comes back to the front after a chooser, as a window manager brings it.
        m_window.activateWindow();
        // After a chooser closes there may be no focused widget for a moment, and tabTo would have
        // nothing to send its Tab to. The message names the active window, popup and modal widget,
        // to show what holds the keys.
        ASSERT_TRUE(waitForState([&] { return QApplication::focusWidget() != nullptr; }))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no active")
            << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->metaObject()->className() : " no popup")
            << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : " no modal");
        ASSERT_TRUE(tabTo("registryRoot"));
        answerChooser(seen, typed, key);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };

    Seen cancelled;
    pressRoot(cancelled, {}, Qt::Key_Escape);
    // A title that is filled in proves that the chooser was seen at all; its absence alone would
    // also be true before it opened.
    ASSERT_TRUE(waitForState([&] { return !cancelled.title.isEmpty() && !panel->findChild<QFileDialog*>(); }));
    EXPECT_EQ(cancelled.title, "Putanja starog ZUV-a");
    EXPECT_EQ(cancelled.folder, QDir(first.path()).absolutePath());
    EXPECT_TRUE(cancelled.buttons.contains("Izaberi ZUV folder")) << cancelled.buttons.join(u'|').toStdString();
    runQueuedWork();
    EXPECT_EQ(panel->legacyRoot(), first.path());

    Seen chosen;
    pressRoot(chosen, second.path(), Qt::Key_Return);
    // Waits for the panel to take over the folder, which happens only after the chooser has closed
    // and the DBF subfolder has been found.
    ASSERT_TRUE(waitForState([&] { return panel->legacyRoot() == second.path(); })) << panel->legacyRoot().toStdString();
    // The choice is stored under the same key the first folder was read from, so it lasts beyond
    // this panel.
    EXPECT_EQ(ZuvPreferences::value(link + QStringLiteral(":root")).toString(), second.path());
    EXPECT_TRUE(panel->legacyLink());
    EXPECT_EQ(panel->findChild<QLabel*>("registryRootLine")->text(), second.path());

    Seen again;
    pressRoot(again, {}, Qt::Key_Escape);
    ASSERT_TRUE(waitForState([&] { return !again.title.isEmpty() && !panel->findChild<QFileDialog*>(); }));
    // The third opening starts in the second folder, so the chooser follows the current choice and
    // not the one the panel was opened with.
    EXPECT_EQ(again.folder, QDir(second.path()).absolutePath());
}

} // namespace
