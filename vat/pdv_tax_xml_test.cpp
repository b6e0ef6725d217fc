// The tax portal's XML of a period: a return written against a hand-made file, each refusal with
// its text, and the submitter's dialog as the user fills it by keys.
#include "vat/pdv_tax_xml.h"
#include "vat/pdv_xml_dialog.h"

#include "legacy/interpreter/zuv_error.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QTest>
#include <QThread>

#include "vat/pdv_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// UTF-8 literals are needed here because the texts carry letters such as š and ć, which a Latin-1
// conversion would turn into other characters.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Makes one form row the way a calculation holds it. The amounts become PDV_STI_1, PDV_STI_2 and
// so on in the order given, so {num("0"), num("49.5")} leaves column 1 at zero and puts 49.5 into
// column 2.
ZuvRecord row(const char* position, std::initializer_list<ZuvValue> amounts, const char* mask = nullptr)
{
    std::vector<ZuvRecordData::Field> fields{{s("TIP"), ZuvValue(s("**"))}, {s("POPDV_STAV"), ZuvValue(s(position))}};
    int n = 1;
    for (const ZuvValue& a : amounts)
        fields.emplace_back(QStringLiteral("PDV_STI_%1").arg(n++), a);
    // Without a mask the row has no PDV_YES0 field at all, which is a different input from an
    // empty mask.
    if (mask)
        fields.emplace_back(s("PDV_YES0"), ZuvValue(s(mask)));
    return std::make_shared<ZuvRecordData>(std::move(fields));
}

// Parses the number from text, so that halves such as 2.5 reach the rounding without passing
// through a double.
ZuvValue num(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}

// Every PP position present, all zero, so a test changes only what it looks at.
std::vector<ZuvRecord> returnRows()
{
    std::vector<ZuvRecord> rows;
    for (const QString& p : pdvTaxXmlReturnPositions())
        rows.push_back(row(p.toLatin1().constData(), {num("0")}));
    return rows;
}

// A complete quarterly return that pdvTaxXml accepts. Each test spoils or changes a single thing
// in it, so a refusal can come from that change alone.
PdvXmlParameters parameters()
{
    PdvXmlParameters p;
    p.name = s("A&B <d.o.o.> \"Primer\" '26");
    // The name holds the five characters that XML escapes, &, <, >, " and ', so a gap in the
    // escaping shows in the golden file and in the xmllint run.
    p.pib = s("100000001");
    p.address = s("Bulevar 1");
    p.city = s("Beograd");
    p.branch = s("Sedište");
    p.municipality = s("016");
    p.person = s("Petar Petrović");
    p.email = s("pdv@firma.rs");
    p.submitter = s("1");
    p.replacedId = s("00");
    p.from = QDate(2026, 7, 1);
    p.to = QDate(2026, 9, 30);
    p.filed = QDate(2026, 10, 15);
    p.periodMonths = 3;
    p.refund = true;
    return p;
}

// Gives the message of the refusal, or an empty string when the document was written. An expected
// text that is not empty therefore also proves that the call failed. Exceptions other than
// ZuvError pass through and fail the test.
QString failure(const std::vector<ZuvRecord>& rows, const PdvXmlParameters& p)
{
    try {
        pdvTaxXml(rows, p);
    } catch (const ZuvError& e) {
        return e.message();
    }
    return {};
}

using pdv_test::waitUntil;

TEST(PdvTaxXmlTest, AReturnEqualsTheHandMadeFileAndIsWellFormed)
{
    std::vector<ZuvRecord> rows;
    rows.push_back(row("001", {num("5")})); // the later row of a position counts
    // Positions 001, 003 and 103 are left out here because they get rows with amounts below. The
    // others carry no amount, which counts as present and must not be refused.
    for (const QString& p : pdvTaxXmlReturnPositions())
        if (p != u"001" && p != u"003" && p != u"103")
            rows.push_back(row(p.toLatin1().constData(), {}));
    rows.push_back(row("3.2", {num("1000"), num("200.4")}, "****"));
    rows.push_back(row("1.1", {num("0")}));
    // The blanks around the position must not make it an unknown one.
    rows.push_back(row(" 5.1 ", {num("300")}));
    // Rounding with halves away from zero gives 1235 here. The earlier row for 001 with 5 must
    // leave no trace in the file.
    rows.push_back(row("001", {num("1234.50")}));
    // A negative half given as text instead of a number: it goes away from zero to -1, not to 0.
    rows.push_back(row("003", {ZuvValue(s("-0.5"))}));
    rows.push_back(row("103", {num("199.5")}));
    // The first column is zero and no mask asks for it, while 49.5 in the second rounds to 50.
    rows.push_back(row("4.1.2", {num("0"), num("49.5")}));
    // These three check section names that are more than plain digits, or stand without a
    // sub-number, and again halves that go up: 11.5 to 12, 2.5 to 3 and 6.5 to 7.
    rows.push_back(row("3a.1", {num("11.5")}));
    rows.push_back(row("8dj", {num("2.5")}));
    rows.push_back(row("3.4", {num("6.5")}));

    const QString xml = pdvTaxXml(rows, parameters());
    QFile golden(test::sourceDir() + s("/testdata/vat/eporezi_golden.xml"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(xml, QString::fromUtf8(golden.readAll()));

    // The golden comparison shows that the text is the expected one; xmllint shows that the
    // expected text is XML at all. The tool must be on the path, or waitForFinished returns false
    // and the test stops there.
    QTemporaryDir dir;
    QFile out(dir.filePath(s("POPDV_2026.xml")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml.toUtf8());
    out.close();
    QProcess lint;
    lint.start(s("xmllint"), {s("--noout"), out.fileName()});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST(PdvTaxXmlTest, FaultsAreRefusedWithTheirTexts)
{
    // One refusal: change spoils rows and parameters that are valid until then, and message is the
    // exact text the user must see. The texts are compared whole, so a change of wording fails
    // here too.
    struct Case
    {
        const char* what;
        std::function<void(std::vector<ZuvRecord>&, PdvXmlParameters&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"no e-mail", [](auto&, auto& p) { p.email = s("  "); }, "Popunite sve podatke podnosioca XML prijave."},
        {"not a VAT payer", [](auto&, auto& p) { p.periodMonths = 0; }, "Neispravan period ili tip podnosioca."},
        {"two-month period", [](auto&, auto& p) { p.periodMonths = 2; }, "Neispravan period ili tip podnosioca."},
        {"submitter 3", [](auto&, auto& p) { p.submitter = s("3"); }, "Neispravan period ili tip podnosioca."},
        {"position 106 missing",
         [](auto& rows, auto&) {
             // The result of find() is used without a check because each row in these tests is
             // made by row(), which sets POPDV_STAV.
             std::erase_if(rows, [](const ZuvRecord& r) { return r->find(u"POPDV_STAV")->text() == u"106"; });
         },
         "Nedostaje sačuvan PP PDV stav 106."},
        {"unknown section", [](auto& rows, auto&) { rows.push_back(row("12.1", {num("1")})); },
         "Nepoznat POPDV stav 12.1 u XML izvozu."},
        {"a prefix is not a section", [](auto& rows, auto&) { rows.push_back(row("31", {num("1")})); },
         "Nepoznat POPDV stav 31 u XML izvozu."},
        {"an amount that is no number", [](auto& rows, auto&) { rows.push_back(row("5.1", {ZuvValue(s("pet"))})); },
         "Očekivan broj, dobijeno pet"},
    };
    for (const Case& c : cases) {
        // Both inputs are built anew for each case, so one case cannot hide or cause the refusal
        // of the next.
        std::vector<ZuvRecord> rows = returnRows();
        PdvXmlParameters p = parameters();
        c.change(rows, p);
        EXPECT_EQ(failure(rows, p), s(c.message)) << c.what;
    }
}

TEST(PdvTaxXmlTest, ZeroAmountsAndANewReturn)
{
    std::vector<ZuvRecord> rows = returnRows();
    rows.push_back(row("3.1", {num("0"), num("0")}));      // nothing asked: no group at all
    rows.push_back(row("8a.1", {num("0"), num("0")}, "*")); // the mask asks for column 1 only
    PdvXmlParameters p = parameters();
    p.replacedId = s("0");
    p.refund = false;
    p.periodMonths = 1;
    const QString xml = pdvTaxXml(rows, p);
    EXPECT_TRUE(xml.contains(s("<Iznos_110>0</Iznos_110>\n")));
    // Position 001 is zero and has no mask, so its element is left out, while the zero of 110 just
    // above is still written.
    EXPECT_FALSE(xml.contains(s("Iznos_001")));
    EXPECT_FALSE(xml.contains(s("PovracajDA")));
    EXPECT_FALSE(xml.contains(s("POPDV3>")));
    // The element name joins the position without its dot and the column number: 8a.1 with column
    // 1 gives Iznos_8a11. The one star covers that column only, so column 2, Iznos_8a12, must be
    // absent.
    EXPECT_TRUE(xml.contains(s("<POPDV8a>\n<Iznos_8a11>0</Iznos_8a11>\n</POPDV8a>\n")));
    EXPECT_FALSE(xml.contains(s("Iznos_8a12")));
    EXPECT_TRUE(xml.contains(s("<PeriodPOB>1</PeriodPOB>\n<TipPodnosioca>1</TipPodnosioca>\n<IzmenaPrijave>0</IzmenaPrijave>\n"
                               "<IdentifikacioniBrojPrijaveKojaSeMenja>0</IdentifikacioniBrojPrijaveKojaSeMenja>\n")));
    EXPECT_TRUE(xml.endsWith(s("</obracuni>\n</envelopa>\n</ns1:EPPPDV>\n")));
    // The document starts at its root element, without an XML declaration.
    EXPECT_FALSE(xml.startsWith(s("<?xml")));
}

// Drives the submitter's form inside a real shown window, because focus, key presses and layout
// need one.
class PdvXmlDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { m_window = test::shownWindow(); }
    // The firm's report identity as the server gives it: all but the e-mail.
    static ZuvJsonMap firmIdentity()
    {
        ZuvJsonMap identity;
        identity.set(s("name"), s("Demo d.o.o."));
        identity.set(s("pib"), s("101010101"));
        identity.set(s("address"), s("Knez Mihailova 1"));
        identity.set(s("city"), s("Beograd"));
        identity.set(s("branch"), s("1"));
        // The number is given as JSON integer 16; the tests expect the form to show it as the text
        // 16 and to return it as text.
        identity.set(s("municipality"), ZuvJsonValue(qint64(16)));
        identity.set(s("person"), s("Ana Anić"));
        return identity;
    }
    std::unique_ptr<QWidget> m_window;
    test::TempFolders m_folders;
};

TEST_F(PdvXmlDialogTest, TheUserFillsTheFormByKeys)
{
    const ZuvJsonMap identity = firmIdentity();
    // The outer optional says whether the dialog has answered at all, the inner one whether it
    // gave parameters or was cancelled. Both are needed to tell a form still open from one that
    // was closed with Esc.
    std::optional<std::optional<PdvXmlParameters>> answer;
    // The coroutine's captures must outlive it: the lambda is kept, not a temporary.
    auto open = [&]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<PdvXmlParameters>> shown =
            showPdvXmlParameters(m_window.get(), test::demoSession(), identity, QDate(2026, 7, 1), QDate(2026, 9, 30), 3);
        answer = co_await std::move(shown);
    };
    // The coroutine runs at once up to its first wait, so the form appears while the test goes on.
    // The task is kept until the end of the test.
    QCoro::Task<void> task = open();
    PdvXmlForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<PdvXmlForm*>()) && form->isVisible(); }));
    EXPECT_EQ(form->field(s("name"))->text(), s("Demo d.o.o."));
    EXPECT_EQ(form->field(s("municipality"))->text(), s("16"));
    EXPECT_EQ(form->field(s("filed"))->text(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(form->field(s("submitter"))->text(), s("1"));
    EXPECT_EQ(form->field(s("replacedId"))->text(), s("0"));
    const auto labels = form->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == s("2026-07-01 — 2026-09-30 · 3 mesec(a)"); }));
    // Settled, every field stands whole inside the list, beside the list's scroll bar.
    QScrollArea* list = form->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    // The layout settles over several passes of the event loop, so the condition is polled. It
    // compares the right edge of a field, in the viewport's coordinates, with the viewport's
    // width.
    ASSERT_TRUE(waitUntil([&] {
        for (const char* key : {"name", "email", "replacedId"}) {
            QLineEdit* edit = form->field(s(key));
            if (edit->mapTo(list->viewport(), QPoint(edit->width(), 0)).x() > list->viewport()->width())
                return false;
        }
        return true;
    })) << form->field(s("name"))->mapTo(list->viewport(), QPoint(form->field(s("name"))->width(), 0)).x() << " " << list->viewport()->width();
    // Layout requests still queued are handled now, so that the picture shows the final layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    test::saveScreenshot(form->window(), s("pdv_xml_parameters"));

    // The e-mail is missing: Enter in a field asks for every field.
    form->field(s("email"))->setFocus();
    test::press(Qt::Key_Return);
    EXPECT_EQ(form->error(), s("Popunite sva polja."));
    EXPECT_TRUE(form->errorLine()->isVisible());
    QTest::keyClicks(form->field(s("email")), s("pdv@demo.rs"));

    QLineEdit* submitter = form->field(s("submitter"));
    submitter->setFocus();
    submitter->selectAll();
    QTest::keyClicks(submitter, s("3"));
    test::press(Qt::Key_Return);
    EXPECT_EQ(form->error(), s("Tip podnosioca mora biti 1 ili 2."));
    submitter->selectAll();
    // The blanks are typed on purpose: the answer further down must hold plain "2".
    QTest::keyClicks(submitter, s(" 2 "));

    QLineEdit* filed = form->field(s("filed"));
    filed->setFocus();
    filed->selectAll();
    // A date in the local notation is refused; the form takes the ISO order of year, month and
    // day.
    QTest::keyClicks(filed, s("15.10.2026"));
    form->makeButton()->setFocus();
    test::press(Qt::Key_Return);
    EXPECT_EQ(form->error(), s("Unesite ispravan datum prijave."));
    // None of the three refusals may have closed the form or given an answer.
    ASSERT_FALSE(answer.has_value());

    // A date with a time is taken as its day.
    filed->selectAll();
    QTest::keyClicks(filed, s("2026-10-15T10:30:00"));
    form->refundBox()->setFocus();
    test::press(Qt::Key_Space);
    EXPECT_TRUE(form->refundBox()->isChecked());
    form->makeButton()->setFocus();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    const PdvXmlParameters& p = **answer;
    EXPECT_EQ(p.email, s("pdv@demo.rs"));
    EXPECT_EQ(p.submitter, s("2"));
    EXPECT_EQ(p.filed, QDate(2026, 10, 15));
    EXPECT_EQ(p.municipality, s("16"));
    EXPECT_EQ(p.from, QDate(2026, 7, 1));
    EXPECT_EQ(p.periodMonths, 3);
    EXPECT_TRUE(p.refund);
}

// Enter on a form with a gap: the keyboard goes to the empty field, then to the wrong submitter
// kind with its text selected, so what is typed next lands where the message points.
TEST_F(PdvXmlDialogTest, ARefusalTakesTheKeyboardToTheFieldItNames)
{
    const ZuvJsonMap identity = firmIdentity();
    std::optional<std::optional<PdvXmlParameters>> answer;
    // The coroutine's captures must outlive it: the lambda is kept, not a temporary.
    auto open = [&]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<PdvXmlParameters>> shown =
            showPdvXmlParameters(m_window.get(), test::demoSession(), identity, QDate(2026, 7, 1), QDate(2026, 7, 31), 1);
        answer = co_await std::move(shown);
    };
    QCoro::Task<void> task = open();
    PdvXmlForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<PdvXmlForm*>()) && form->isVisible(); }));
    form->field(s("name"))->setFocus();
    test::press(Qt::Key_Return);
    EXPECT_EQ(form->error(), s("Popunite sva polja."));
    ASSERT_EQ(QApplication::focusWidget(), form->field(s("email")));
    QTest::keyClicks(QApplication::focusWidget(), s("pdv@demo.rs"));

    QLineEdit* submitter = form->field(s("submitter"));
    // setText leaves the cursor behind the 3. Only because the refusal selects the text does
    // typing 2 give "2"; otherwise the field would hold "32".
    submitter->setText(s("3"));
    form->field(s("name"))->setFocus();
    test::press(Qt::Key_Return);
    EXPECT_EQ(form->error(), s("Tip podnosioca mora biti 1 ili 2."));
    ASSERT_EQ(QApplication::focusWidget(), submitter);
    QTest::keyClicks(QApplication::focusWidget(), s("2"));
    EXPECT_EQ(submitter->text(), s("2"));

    QLineEdit* filed = form->field(s("filed"));
    filed->setText(s("15.10.2026"));
    form->makeButton()->setFocus();
    test::press(Qt::Key_Return);
    EXPECT_EQ(form->error(), s("Unesite ispravan datum prijave."));
    ASSERT_EQ(QApplication::focusWidget(), filed);
    // The refused date is selected as well, so the new one replaces it, and Enter in this very
    // field then sends the form.
    QTest::keyClicks(QApplication::focusWidget(), s("2026-10-15"));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->email, s("pdv@demo.rs"));
    EXPECT_EQ((*answer)->submitter, s("2"));
    EXPECT_EQ((*answer)->filed, QDate(2026, 10, 15));
}

// In a window 640 wide the dialog narrows with it; every field still stands whole beside its label.
TEST_F(PdvXmlDialogTest, InANarrowWindowEveryFieldStandsWhole)
{
    // The window is narrowed before the form opens, so the form is laid out for 640 from the
    // start.
    m_window->resize(640, 600);
    std::optional<std::optional<PdvXmlParameters>> answer;
    // The coroutine's captures must outlive it: the lambda is kept, not a temporary.
    auto open = [&]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<PdvXmlParameters>> shown =
            showPdvXmlParameters(m_window.get(), test::demoSession(), firmIdentity(), QDate(2026, 7, 1), QDate(2026, 7, 31), 1);
        answer = co_await std::move(shown);
    };
    QCoro::Task<void> task = open();
    PdvXmlForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<PdvXmlForm*>()) && form->isVisible(); }));
    QScrollArea* list = form->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    // True when each field is at least 60 wide, ends inside the viewport, and the form's window is
    // no wider than 640.
    const auto whole = [&] {
        for (const QString& key : PdvXmlForm::keys()) {
            QLineEdit* edit = form->field(key);
            const QPoint left = edit->mapTo(list->viewport(), QPoint(0, 0));
            if (edit->width() < 60 || left.x() + edit->width() > list->viewport()->width())
                return false;
        }
        return form->window()->width() <= 640;
    };
    ASSERT_TRUE(waitUntil(whole)) << form->field(s("replacedId"))->width() << " " << list->viewport()->width();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    test::saveScreenshot(form->window(), s("pdv_xml_parameters_640"));
    // Esc ends the coroutine before the test's locals, which it refers to, go away.
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

TEST_F(PdvXmlDialogTest, EscGivesNothing)
{
    std::optional<std::optional<PdvXmlParameters>> answer;
    // The coroutine's captures must outlive it: the lambda is kept, not a temporary.
    auto open = [&]() -> QCoro::Task<void> {
        // An empty identity must open the form with empty fields instead of failing.
        QCoro::Task<std::optional<PdvXmlParameters>> shown =
            showPdvXmlParameters(m_window.get(), test::demoSession(), {}, QDate(2026, 7, 1), QDate(2026, 7, 31), 1);
        answer = co_await std::move(shown);
    };
    QCoro::Task<void> task = open();
    PdvXmlForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = m_window->findChild<PdvXmlForm*>()) && form->isVisible(); }));
    EXPECT_TRUE(form->field(s("name"))->text().isEmpty());
    form->field(s("name"))->setFocus();
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The answer has arrived, and it holds no parameters.
    EXPECT_FALSE(answer->has_value());
}

} // namespace
