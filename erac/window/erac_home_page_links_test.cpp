// The e-invoice window's links to the firm's own books: articles linked to goods codes, a received
// invoice posted in the posting window, posting events and the legacy posting named in the detail.

#include "erac/window/erac_home_page_test_fixture.h"
#include "testing/zuv_wait.h"

#include <QScopeGuard>

using namespace zuv;
using namespace zuv::erac_window_test;
using zuv::test::ZuvServerProcess;

namespace {

// The open button of a visible window or dialog, by its text.
QPushButton* shownButton(const QString& text)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// A register row of the server changed behind the workstation's back (another workstation posted it).
void setServerPostingLinks(const ZuvServerProcess& server, const QString& id, const QString& vnal, const QString& nalog)
{
    sql::Database db(server.dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2025.db"));
    db.execute(QStringLiteral("UPDATE erac SET vnal = ?, nalog = ?, dt_last = ? WHERE box = 'I' AND id = ?"),
               {vnal, nalog, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), id});
}

QString rawLink(const EracHomePage* page, const QString& id, const char* key)
{
    for (const EracRow& r : page->receivedRows())
        if (r.invoiceId == id)
            return r.raw.value(QString::fromLatin1(key)).toString();
    return QStringLiteral("<no row>");
}

} // namespace

TEST_F(EracWindowTest, ALinkedArticleShowsOnTheSuppliersNextInvoice)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020001"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->canLinkArticles(); }));
    dialog->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->rowCount() > 0; }));
    EXPECT_EQ(dialog->articles()->item(0, 1)->text(), QStringLiteral("A1"));
    EXPECT_EQ(dialog->articles()->item(0, 2)->text(), QString());
    dialog->articles()->selectRow(0);
    QPushButton* link = visible<QPushButton>(QStringLiteral("eracLinkArticle"));
    ASSERT_TRUE(link && link->isEnabled());
    // A click on the line's "ZUV šifra" cell opens the link as the button does.
    QTableWidget* lines = dialog->articles();
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->visualItemRect(lines->item(0, 2)).center());
    // The firm's goods code list opens; the operator picks a goods code with the keys.
    ZuvSifarnikRowsDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = findVisible<ZuvSifarnikRowsDialog>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return picker->visibleCount() > 1; }));
    const int first = picker->selectedIndex();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : picker, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return picker->selectedIndex() == first + 1; }));
    const QString code = ZuvSifarnikRowsDialog::codeOf(picker->visibleRow(picker->selectedIndex())).trimmed();
    ASSERT_FALSE(code.isEmpty());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_link_goods_picker"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : picker, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->item(0, 2) && dialog->articles()->item(0, 2)->text().trimmed() == code; }))
        << code.toStdString();
    closeDetail(dialog);

    // The same supplier's later invoice carries the same article: its line shows the firm's code.
    dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    dialog->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->rowCount() > 0; }));
    EXPECT_EQ(dialog->articles()->item(0, 1)->text(), QStringLiteral("A1"));
    EXPECT_EQ(dialog->articles()->item(0, 2)->text().trimmed(), code);
    closeDetail(dialog);
}

TEST_F(EracWindowTest, LinkingIsOffForAnOperatorWithoutTheRight)
{
    open(QStringLiteral("02"));
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020001"));
    ASSERT_TRUE(dialog);
    // The lines stand once the invoice and the operator's right are read.
    dialog->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->rowCount() > 0; }));
    EXPECT_FALSE(dialog->canLinkArticles());
    EXPECT_FALSE(visible<QPushButton>(QStringLiteral("eracLinkArticle"))->isEnabled());
    // A click on the line's "ZUV šifra" cell only selects the line.
    QTableWidget* lines = dialog->articles();
    ASSERT_TRUE(lines);
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->visualItemRect(lines->item(0, 2)).center());
    EXPECT_EQ(lines->currentRow(), 0);
    QTest::qWait(200); // a fixed time on purpose: no code list opens within it
    EXPECT_FALSE(findVisible<ZuvSifarnikRowsDialog>());
    closeDetail(dialog);
}

TEST_F(EracWindowTest, AReceivedInvoiceIsPostedInThePostingWindowWhichShowsItsDetail)
{
    open();
    // The posting window is the auto-posting module's, given to the window as the program gives it.
    const EracDocumentPosting* given = eracDocumentPosting(m_page);
    ASSERT_TRUE(given && given->show);
    EXPECT_TRUE(canOpenEracDocumentPosting(m_page, session()));
    EXPECT_TRUE(canOpenDocumentPosting(session()));
    EXPECT_FALSE(canOpenEracDocumentPosting(m_page, session(QStringLiteral("02")))) << "e-invoices alone post nothing";
    m_page->selectRow(0);
    QPushButton* posting = m_page->button(QStringLiteral("eracPosting"));
    ASSERT_TRUE(posting);
    EXPECT_FALSE(posting->isVisible()) << "a sent invoice is not posted from here";

    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    m_page->selectRow(rowOf(QStringLiteral("80020001")));
    ASSERT_TRUE(posting->isVisible());
    ASSERT_TRUE(posting->isEnabled());
    const EracRow invoice = *m_page->selected();
    const QVariantMap document = eracPostingDocument(invoice);
    EXPECT_EQ(document.value(QStringLiteral("id")).toString(), QStringLiteral("80020001"));
    EXPECT_EQ(document.value(QStringLiteral("document")).toString(), invoice.invoiceNo);
    EXPECT_EQ(document.value(QStringLiteral("eserv")).toString(), QStringLiteral("M"));
    EXPECT_EQ(document.value(QStringLiteral("pib")).toString(), invoice.jbkjs.isEmpty() ? invoice.pib : invoice.pib + u':' + invoice.jbkjs);

    posting->setFocus();
    QTest::keyClick(posting, Qt::Key_Return);
    QWidget* window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = visible<QWidget>(QStringLiteral("autoPostingSingleDocument"))) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->isVisible() && l->text().contains(invoice.invoiceNo))
                return true;
        return false;
    }));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_posting_window"));

    // "Pregled eRačuna" shows the invoice's detail over the posting window.
    QPushButton* preview = shownButton(QStringLiteral("Pregled eRačuna"));
    ASSERT_TRUE(preview);
    QTest::mouseClick(preview, Qt::LeftButton);
    EracDetailDialog* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !detail->loading(); }));
    EXPECT_EQ(detail->row().invoiceId, QStringLiteral("80020001"));
    detail->setFocus();
    QTest::keyClick(detail, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !visible<EracDetailDialog>(QStringLiteral("eracDetailDialog")); }));

    QPushButton* leave = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == u"Izlaz")
            leave = b;
    ASSERT_TRUE(leave);
    // "Izlaz" waits while the window is still reading its proposal, as the user does.
    ASSERT_TRUE(waitUntil([&] { return leave->isEnabled(); }));
    QTest::mouseClick(leave, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QWidget>(QStringLiteral("autoPostingSingleDocument")); }));
    EXPECT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(m_page->selected()->invoiceId, QStringLiteral("80020001")) << "the list read again keeps the selection";
}

// A window the program forgot to give the posting window: "eKnjiženje" is still offered on a
// received invoice, and pressing it says in the status line what is missing.
TEST_F(EracWindowTest, PostingFromAWindowGivenNoPostingWindowSaysWhatIsMissing)
{
    open();
    delete m_postingServices;
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    m_page->selectRow(rowOf(QStringLiteral("80020001")));
    QPushButton* posting = m_page->button(QStringLiteral("eracPosting"));
    ASSERT_TRUE(posting);
    ASSERT_TRUE(posting->isVisible() && posting->isEnabled());
    posting->setFocus();
    QTest::keyClick(posting, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return m_page->statusText().contains(u"nedostaje"); })) << m_page->statusText().toStdString();
    EXPECT_EQ(m_page->statusText(), "Ova radnja nije dostupna u ovom prozoru (nedostaje: eKnjiženje).");
    EXPECT_FALSE(visible<QWidget>(QStringLiteral("autoPostingSingleDocument")));
}

TEST_F(EracWindowTest, PostingEventsOfThisSessionBringTheNewLinksAndOneWhileBusyWaitsForTheLoad)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(rawLink(m_page, QStringLiteral("80020001"), "vnal"), QString());

    // Another session's event is not this page's business.
    AppSession other = m_page->session();
    other.token = QStringLiteral("drugi-token");
    // The list is read from the local store on the pool: on a busy machine a read can finish
    // before load() returns, so loads are started until one is seen running.
    for (int tries = 0; tries < 50 && !m_page->busy(); ++tries)
        m_page->load();
    ASSERT_TRUE(m_page->busy());
    ZuvPostingRefresh::returned(zuvDesktopSession(other));
    EXPECT_FALSE(m_page->postingLinksPending());
    // This session's event while a load runs waits for its end.
    setServerPostingLinks(*m_server, QStringLiteral("80020001"), QStringLiteral("10"), QStringLiteral("7"));
    ZuvPostingRefresh::returned(zuvDesktopSession(m_page->session()), QStringLiteral("10"), QStringLiteral("7"));
    EXPECT_TRUE(m_page->postingLinksPending());
    EXPECT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020001"), "vnal") == u"10"; }))
        << rawLink(m_page, QStringLiteral("80020001"), "vnal").toStdString();
    EXPECT_EQ(rawLink(m_page, QStringLiteral("80020001"), "nalog"), QStringLiteral("7"));
    EXPECT_FALSE(m_page->postingLinksPending());
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));

    // The detail of an invoice whose server record has other links than the listed row announces
    // them: the page and every other list of the session hear it.
    setServerPostingLinks(*m_server, QStringLiteral("80020002"), QStringLiteral("20"), QStringLiteral("3"));
    QList<std::shared_ptr<const ZuvPostingEvent>> heard;
    const QMetaObject::Connection listening = QObject::connect(
        &ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, [&](std::shared_ptr<const ZuvPostingEvent> e) { heard.append(e); });
    EracDetailDialog* detail = openDetail(QStringLiteral("80020002"));
    ASSERT_TRUE(detail);
    QObject::disconnect(listening);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0]->orderKind, QStringLiteral("20"));
    EXPECT_EQ(heard[0]->orderNumber, QStringLiteral("3"));
    EXPECT_TRUE(heard[0]->matches(zuvDesktopSession(m_page->session())));
    closeDetail(detail);
    EXPECT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020002"), "vnal") == u"20"; }));
}

// One posting, one link, whichever window posts: an invoice posted elsewhere in the session, and
// one posted from this window's own eKnjiženje, show their posting order in the list.
TEST_F(EracWindowTest, AnInvoicePostedHereOrElsewhereShowsItsPostingOrder)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    setServerPostingLinks(*m_server, QStringLiteral("80020001"), QStringLiteral("10"), QStringLiteral("8"));
    ZuvPostingRefresh::committed(zuvDesktopSession(m_page->session()), QStringLiteral("10"), QStringLiteral("8"));
    EXPECT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020001"), "vnal") == u"10"; }))
        << rawLink(m_page, QStringLiteral("80020001"), "vnal").toStdString();
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));

    // The invoice's own posting window, standing in for eKnjiženje and given to the page itself: it
    // writes the order and says so.
    const ZuvServerProcess* server = m_server.get();
    (new ZuvServices(m_page))
        ->provide(EracDocumentPosting{canOpenDocumentPosting,
                                      [server](QWidget*, QVariantMap, EracDocumentPosting::Preview, AppSession, QString, std::optional<EracRow>,
                                               std::optional<EracRepository>) -> QCoro::Task<bool> {
                                          setServerPostingLinks(*server, QStringLiteral("80020002"), QStringLiteral("20"), QStringLiteral("4"));
                                          co_return true;
                                      }});
    m_page->selectRow(rowOf(QStringLiteral("80020002")));
    QPushButton* posting = m_page->button(QStringLiteral("eracPosting"));
    ASSERT_TRUE(posting && posting->isEnabled());
    posting->setFocus();
    QTest::keyClick(posting, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020002"), "vnal") == u"20"; }))
        << rawLink(m_page, QStringLiteral("80020002"), "vnal").toStdString();
    EXPECT_EQ(rawLink(m_page, QStringLiteral("80020002"), "nalog"), QStringLiteral("4"));
}

// After the posting window the keys are on the list again, not on "Vrati se unazad": the next
// Enter opens the invoice instead of leaving eRačuni.
TEST_F(EracWindowTest, AfterAPostingTheKeysAreOnTheListAndEnterStaysInTheWindow)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    const ZuvServerProcess* server = m_server.get();
    (new ZuvServices(m_page))
        ->provide(EracDocumentPosting{canOpenDocumentPosting,
                                      [server](QWidget*, QVariantMap, EracDocumentPosting::Preview, AppSession, QString, std::optional<EracRow>,
                                               std::optional<EracRepository>) -> QCoro::Task<bool> {
                                          setServerPostingLinks(*server, QStringLiteral("80020001"), QStringLiteral("20"), QStringLiteral("5"));
                                          co_return true;
                                      }});
    m_page->grid()->setFocus();
    m_page->selectRow(rowOf(QStringLiteral("80020001")));
    QPushButton* posting = m_page->button(QStringLiteral("eracPosting"));
    ASSERT_TRUE(posting && posting->isEnabled());
    posting->setFocus();
    QTest::keyClick(posting, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020001"), "vnal") == u"20" && !m_page->busy(); }))
        << rawLink(m_page, QStringLiteral("80020001"), "vnal").toStdString();
    ASSERT_TRUE(waitUntil([this] { return QApplication::focusWidget() == m_page->grid(); }))
        << "the keys are on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    m_page->selectRow(rowOf(QStringLiteral("80020001")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EracDetailDialog* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !detail->loading(); }))
        << "Enter opens the invoice";
    EXPECT_TRUE(m_page->isVisible()) << "eRačuni stays";
    closeDetail(detail);
}

TEST(EracPostingLinks, OnlyAChangedLinkIsAnnounced)
{
    const auto row = [](QVariantMap raw) {
        EracRow r;
        r.raw = std::move(raw);
        return r;
    };
    const struct
    {
        QVariantMap before, after;
        bool differ;
    } cases[] = {
        {{}, {}, false},
        {{{"vnal", "10"}}, {{"VNAL", "10"}}, false},               // keys in either case
        {{{"vnal", QVariant()}}, {{"vnal", ""}}, false},            // null reads as empty
        {{{"vnal", "10"}}, {{"vnal", "11"}}, true},
        {{}, {{"app", "F"}}, true},
        {{{"broj", "5"}}, {{"broj", "5"}, {"komentar", "x"}}, false}, // other fields do not count
        {{{"sifoj", "1"}}, {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eracPostingLinksDiffer(row(c.before), row(c.after)), c.differ) << QJsonDocument::fromVariant(c.before).toJson().constData();
}

TEST_F(EracWindowTest, TheDetailNamesTheLegacyPostingOfAnInvoice)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* plain = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->infoText().contains(QStringLiteral("Veza sa ZUV-om"))) << plain->infoText().toStdString();
    closeDetail(plain);
    {
        sql::Database db(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2025.db"));
        db.execute(QStringLiteral("UPDATE erac SET app = 'R', vnal = '11', nalog = '245', vrsta = 'P', sifoj = '01', broj = '15', dt_last = ? "
                                  "WHERE box = 'I' AND id = '80020003'"),
                   {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    }
    ZUV_WAIT(EracRepository(m_page->session()).pullChanges(QStringLiteral("IN")));
    ZUV_WAIT(m_page->load());
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    const QString info = dialog->infoText();
    const QRegularExpression link(QStringLiteral("\nVeza sa ZUV-om: Robno nalog: 11/245,   dokument: OJ: 01, Vrsta: (P|\\(P\\) – .+), Broj: 15\n"));
    EXPECT_TRUE(link.match(info).hasMatch()) << info.toStdString();
    // The row follows the partner's PIB, as the header reads from top to bottom.
    EXPECT_LT(info.indexOf(QStringLiteral("\nPIB: ")), info.indexOf(QStringLiteral("\nVeza sa ZUV-om: "))) << info.toStdString();
    closeDetail(dialog);
}
