/*
 * Tests the tax category functions and the invoice object through a ZuvLocalEngine, mostly by
 * evaluating legacy expressions as a program would. The fixture answers the code-list and
 * catalogue functions from its own tables and records each request, so the tests can check both
 * the answers and when a lookup or load was spared. The invoice tests extend the same fixture,
 * since CREATE_XML depends on the operator rights it supplies. Each test gets a new fixture, but
 * within a test the calls build on each other, because resolved tariffs stay remembered.
 */
#include "legacy/reports/zuv_print_tax.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Builds a row with the seven cells the catalogue check demands. The Text cell is the same in each
// row, so an answer that took its description from there instead of the basis would show "tekst".
ZuvValue reason(const char* id, const char* key, const char* basis, const char* category)
{
    return ZuvValue(zuvNewArray({ZuvValue(id), ZuvValue(key), ZuvValue(basis), ZuvValue("tekst"), ZuvValue(category),
                                 ZuvValue("2022-01-01"), ZuvValue()}));
}

// A run's tariff code list and reason catalogue behind SRCH_FLD and MOJ_ERACUN, counting the lookups.
class TaxRuntime : public ::testing::Test
{
protected:
    TaxRuntime()
        : engine([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(), createZuvReportPdf(), sources,
                 {{QStringLiteral("SIFRA"), ZuvValue("A1")}},
                 {.applicationRights = [this]() { return rights; }})
    {
        ZuvRuntime& rt = engine.runtime();
        rt.registerFunction(QStringLiteral("SRCH_FLD"), [this](ZuvRuntime&, const ZuvArgs& a) {
            const QString alias = a.at(0).text();
            // The second argument is the list of [field, value] pairs, [["SIFRA", code]], so the
            // code is item 1 of pair 0.
            const QString code = a.at(1).array()->items[0].array()->items[1].text();
            // Entries read "list:code", for instance "S_TBR:T20 ", and keep the order of the
            // requests.
            lookups.append(alias + QLatin1Char(':') + code);
            if (alias == QLatin1String("S_ROBA"))
                return ZuvValue(articles.value(code));
            // An unknown tariff gives nil rather than an empty text, since only a value that is
            // not text leads to the missing-name error.
            return tariffs.contains(code) ? ZuvValue(tariffs.value(code)) : ZuvValue();
        });
        rt.registerFunction(QStringLiteral("MOJ_ERACUN"), [this](ZuvRuntime&, const ZuvArgs& a) {
            EXPECT_EQ(zuvValueText(a.arg(0)), QStringLiteral("REASONS"));
            ++catalogLoads;
            return catalog;
        });
    }
    // Turns a ZuvError into text with the prefix "ERR:", so results and refusals can be compared
    // in the same way.
    QString eval(const QString& text)
    {
        try {
            return zuvDisplayText(engine.runtime().expression(text));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }

    QTemporaryDir dir;
    test::MapSources sources;
    ZuvValue rights;
    // Tariff codes are padded to four characters, the width of Left(FAX,4). A2 has a tariff of
    // four spaces, for the blank case.
    QHash<QString, QString> articles{{QStringLiteral("A1"), QStringLiteral("T20 ")}, {QStringLiteral("A2"), QStringLiteral("    ")}};
    // The names cover the ways to a category: parentheses only, a reason id after "#", the
    // buildings marker with and without parentheses, and a bare "RS-" text.
    QHash<QString, QString> tariffs{{QStringLiteral("T20 "), QStringLiteral("Opšta stopa (S)")},
                                    {QStringLiteral("T0  "), QStringLiteral("Oslobođeno (E) #PDV-RS-24-1-2")},
                                    {QStringLiteral("OBJ1"), QStringLiteral("Objekti (AE) #PDV-RS-OBJ")},
                                    {QStringLiteral("OBJ2"), QStringLiteral("Objekti #PDV-RS-OBJ")},
                                    {QStringLiteral("K25 "), QStringLiteral("Izvoz PDV-RS-25-1")},
                                    {QStringLiteral("NUM "), QStringLiteral("x")}};
    // R9 stands before R10 on purpose: its key contains "RS-25-1" but does not end with it, so
    // matching by mere containment would pick the wrong row. The trailing spaces in the first row
    // check that cells are trimmed on the right.
    ZuvValue catalog = ZuvValue(zuvNewArray({reason("PDV-RS-24-1-2", "PDV-RS-24-1-2", "Član 24 stav 1 tačka 2   ", "E  "),
                                             reason("R9", "PDV-RS-25-1-1", "Član 25", "O"), reason("R10", "PDV-RS-25-1", "Član 25 stav 1", "Z")}));
    int catalogLoads = 0;
    QStringList lookups;
    // Declared last, so that it is built after the members its callbacks use and destroyed before
    // them.
    ZuvLocalEngine engine;
};

TEST_F(TaxRuntime, CategoriesFromTheTariffNameAndTheReasonCatalogue)
{
    // The category in parentheses; without a marker nothing is remembered.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT()")), QStringLiteral("S"));
    // With no arguments the article comes from SIFRA, here A1, whose tariff "T20 " is then looked
    // up for its name: two lookups in this order.
    EXPECT_EQ(lookups, QStringList({QStringLiteral("S_ROBA:A1"), QStringLiteral("S_TBR:T20 ")}));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T20 ', .T.)")), QStringLiteral("[, , ]"));
    // Neither name so far had a marker, so the catalogue was not needed.
    EXPECT_EQ(catalogLoads, 0);
    // A reason id after "#": the catalogue row, remembered and answered again without a lookup.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T0  ', .T.)")), QStringLiteral("[PDV-RS-24-1-2, E, Član 24 stav 1 tačka 2]"));
    // Emptied so that the next check sees only the lookups of the second call for "T0  ", of which
    // there should be none.
    lookups.clear();
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T0  ')")), QStringLiteral("E"));
    EXPECT_TRUE(lookups.isEmpty());
    // The first key ending in the "RS-" text of the name.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'K25 ', .T.)")), QStringLiteral("[PDV-RS-25-1, Z, Član 25 stav 1]"));
    // Two tariffs have been searched for in the catalogue by now, yet it was loaded once.
    EXPECT_EQ(catalogLoads, 1);
    // New buildings: the category in parentheses, else S, with the fixed description.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'OBJ1')")), QStringLiteral("AE"));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'OBJ2', .T.)")),
              QStringLiteral("[PDV-RS-OBJ, S, Prenos prava raspolaganja na novoizgradjenim objektima]"));
    const ZuvList rows = engine.taxSettings().snapshot();
    // The three rows are "T0  ", "K25 " and "OBJ2". "T20 " had no reason, and OBJ1 was asked for
    // its category alone, which stores nothing.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(zuvDisplayText(rows[0]), QStringLiteral("[T0  , PDV-RS-24-1-2, E, Član 24 stav 1 tačka 2]"));
    EXPECT_EQ(eval(QStringLiteral("RESETPORKAT()")), QStringLiteral("null"));
    EXPECT_TRUE(engine.taxSettings().snapshot().empty());
    // A blank tariff answers blank without a name lookup.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT('A2')")), QStringLiteral(" "));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT('A2', NIL, .T.)")), QStringLiteral("[, , ]"));
}

// Each refusal leaves the engine usable, so all cases run on one fixture, and none of them stores
// a tariff that would spare a later call its lookup.
TEST_F(TaxRuntime, RefusedCallsAndCatalogues)
{
    const struct
    {
        const char* call;
        const char* message;
    } cases[] = {
        {"GETPORKAT(NIL, 'T20 ', 'D')", "GetPorKat lAll mora biti logički"},
        {"GETPORKAT(NIL, 'T20 ', .F., 1)", "GetPorKat prima najviše tri argumenta"},
        {"GETPORKAT(NIL, 5)", "GetPorKat tarifa mora biti tekst"},
        {"GETPORKAT(NIL, 'NEMA')", "Nedostaje naziv tarifnog broja"},
        {"RESETPORKAT(1)", "ResetPorKat ne prima argumente"},
    };
    // The call is added to the failure output, as the line number alone would not tell which table
    // row failed.
    for (const auto& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.call)), QStringLiteral("ERR:") + QString::fromUtf8(c.message)) << c.call;
    // A number instead of a list name makes alias() throw before the name lookup is made.
    engine.runtime().context().put(QStringLiteral("A_TB_SIF"), ZuvValue(7));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T20 ')")), QStringLiteral("ERR:Neispravna poreska tabela A_TB_SIF"));
    engine.runtime().context().put(QStringLiteral("A_TB_SIF"), ZuvValue("S_TBR"));

    // A catalogue row of six cells; a failed load is tried again.
    catalog = ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue("R1"), ZuvValue("K"), ZuvValue("B"), ZuvValue("T"), ZuvValue("S"), ZuvValue()}))}));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T0  ')")), QStringLiteral("ERR:Neispravan native niz poreskih razloga"));
    // A catalogue that is no array at all is refused by the loader itself, with another message
    // than the row check in catalog().
    catalog = ZuvValue("nije niz");
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T0  ')")), QStringLiteral("ERR:Neispravan šifarnik poreskih razloga"));
    // Both calls failed and both reached the loader, which shows that a failed load is not kept.
    EXPECT_EQ(catalogLoads, 2);
}

// The right takes a lower-case "e" in apl together with a readonly that is present and false.
// "RfE" fails on the case of the letter, and the last row fails because readonly is missing.
TEST_F(TaxRuntime, EInvoicesNeedTheRightToBePrepared)
{
    const struct
    {
        ZuvValue rights;
        bool allowed;
    } cases[] = {
        {ZuvValue(), false},
        {ZuvValue(zuvNewRecord({{QStringLiteral("apl"), ZuvValue("Rfe")}, {QStringLiteral("readonly"), ZuvValue(false)}})), true},
        {ZuvValue(zuvNewRecord({{QStringLiteral("apl"), ZuvValue("RfE")}, {QStringLiteral("readonly"), ZuvValue(false)}})), false},
        {ZuvValue(zuvNewRecord({{QStringLiteral("apl"), ZuvValue("e")}, {QStringLiteral("readonly"), ZuvValue(true)}})), false},
        {ZuvValue(zuvNewRecord({{QStringLiteral("apl"), ZuvValue("e")}})), false},
    };
    for (const auto& c : cases) {
        rights = c.rights;
        try {
            engine.invoices().checkPreparationRight();
            // Reached only when the check did not throw, so it fails for a case that should have
            // been refused; the catch block covers the opposite.
            EXPECT_TRUE(c.allowed) << zuvDisplayText(c.rights).toStdString();
        } catch (const ZuvError& e) {
            EXPECT_FALSE(c.allowed) << zuvDisplayText(c.rights).toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("Operater nema pravo pripreme eRačuna"));
        }
    }
    EXPECT_EQ(zuvValueText(engine.runtime().context().get(QStringLiteral("A_TB_SIF"))), QStringLiteral("S_TBR"));
}

// The invoice object of the legacy programs: T_eRacun():New() and its properties and methods.
class InvoiceObject : public TaxRuntime
{
protected:
    // The two steps of T_eRacun():New(): the function returns the factory, and NEW on it returns
    // the invoice.
    std::shared_ptr<ZuvObject> newInvoice()
    {
        const ZuvValue factory = engine.runtime().call(QStringLiteral("T_ERACUN"), std::initializer_list<ZuvValue>{});
        return factory.object()->call(QStringLiteral("NEW"), {}).object();
    }
    static QString failure(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const ZuvError& e) {
            return e.message();
        }
        // An action that throws nothing gives an empty text, so comparing with an expected message
        // fails as it should.
        return {};
    }
};

TEST_F(InvoiceObject, HasItsHundredAndTwelvePropertiesInOrder)
{
    const QStringList& names = ZuvInvoiceObject::propertyNames();
    ASSERT_EQ(names.size(), 112);
    EXPECT_EQ(names.first(), QStringLiteral("CERR"));
    // LKUP_ISPDV is a single entry between two loops of the table, so its position shows that the
    // order is kept there.
    EXPECT_EQ(names.indexOf(QStringLiteral("LKUP_ISPDV")), names.indexOf(QStringLiteral("CKUP_JBKJS2")) + 1);
    EXPECT_EQ(names.last(), QStringLiteral("CPATH_ATTACH"));
    // removeDuplicates() returns how many entries it removed. A repeated name would matter because
    // the search for a property stops at the first match.
    EXPECT_EQ(QStringList(names).removeDuplicates(), 0);
}

TEST_F(InvoiceObject, NewInvoiceTakesTheInitDefaultsAndDefaultFillsOnlyWhatIsNull)
{
    std::shared_ptr<ZuvObject> invoice = newInvoice();
    struct Case { const char* property; const char* text; };
    for (const Case& c : {Case{"CVALUTA", "RSD"}, Case{"CCCODE", "380"}, Case{"CPOR_OBAVEZA", "35"}, Case{"CDOB_ZEMLJA", "RS"},
             Case{"CPLACANJE_SIFRA", "30"}, Case{"CERR", ""}, Case{"CMASKDATE", "GGGG-MM-DD"}})
        EXPECT_EQ(zuvValueText(invoice->getProperty(QLatin1String(c.property))), QLatin1String(c.text)) << c.property;
    // These are null on a new invoice because INIT does not cover them; NXML_DOC has no default
    // expression at all.
    for (const char* property : {"CKUP_EMAIL", "CREASON", "CID_PARENT", "AID_PARENT", "NXML_DOC"})
        EXPECT_TRUE(invoice->getProperty(QLatin1String(property)).isNil()) << property;
    EXPECT_TRUE(invoice->getProperty(QStringLiteral("DDATUM_IZD")).isEmptyDate());
    EXPECT_TRUE(invoice->getProperty(QStringLiteral("AROBA")).isArray());

    // One property is given a value and another is set to null, so a single DEFAULT call shows
    // both sides: "EUR" stays, and CKUP_NAZIV becomes an empty text.
    invoice->setProperty(QStringLiteral("CVALUTA"), ZuvValue("EUR"));
    invoice->setProperty(QStringLiteral("CKUP_NAZIV"), ZuvValue());
    invoice->call(QStringLiteral("DEFAULT"), {});
    EXPECT_EQ(zuvValueText(invoice->getProperty(QStringLiteral("CKUP_NAZIV"))), QString());
    // Checked besides the text, so that an empty text and null are told apart.
    EXPECT_FALSE(invoice->getProperty(QStringLiteral("CKUP_NAZIV")).isNil());
    EXPECT_EQ(zuvValueText(invoice->getProperty(QStringLiteral("CVALUTA"))), QStringLiteral("EUR"));
    EXPECT_FALSE(invoice->getProperty(QStringLiteral("CKUP_EMAIL")).isNil());
    // INIT overwrites where DEFAULT does not, so "EUR" goes back to "RSD". The mixed case also
    // shows that method names ignore case.
    invoice->call(QStringLiteral("Init"), {});
    EXPECT_EQ(zuvValueText(invoice->getProperty(QStringLiteral("CVALUTA"))), QStringLiteral("RSD"));
}

// An unknown property is quoted as the caller wrote it, while methods are reported in upper case.
// CREATE_XML is refused as not connected although no rights are set, because the handler is looked
// for first.
TEST_F(InvoiceObject, NamesAreMatchedInAnyCaseAndUnknownOnesRefused)
{
    std::shared_ptr<ZuvObject> invoice = newInvoice();
    invoice->setProperty(QStringLiteral("cKup_Naziv"), ZuvValue("Kupac"));
    EXPECT_EQ(zuvValueText(invoice->getProperty(QStringLiteral("CKUP_NAZIV"))), QStringLiteral("Kupac"));
    struct Case { std::function<void()> action; const char* message; };
    const Case cases[] = {
        {[&] { invoice->getProperty(QStringLiteral("cKup_Foo")); }, "Nepodržano T_eRacun svojstvo cKup_Foo"},
        {[&] { invoice->call(QStringLiteral("Close"), {ZuvValue(1)}); }, "T_eRacun CLOSE ne prima argumente"},
        {[&] { invoice->call(QStringLiteral("Read_Xml"), {}); }, "T_eRacun servis nije povezan: READ_XML"},
        {[&] { invoice->call(QStringLiteral("Foo"), {}); }, "T_eRacun metoda još nije podržana: FOO"},
        {[&] { invoice->call(QStringLiteral("CREATE_XML"), {}); }, "T_eRacun servis nije povezan: CREATE_XML"},
        {[&] { engine.runtime().call(QStringLiteral("T_ERACUN"), {ZuvValue(1)}); }, "T_eRacun ne prima argumente"},
        {[&] { engine.runtime().call(QStringLiteral("T_ERACUN"), std::initializer_list<ZuvValue>{}).object()->call(QStringLiteral("NEW"), {ZuvValue(1)}); },
            "Nepodržana T_eRacun konstrukcija"},
        {[&] { engine.runtime().call(QStringLiteral("T_ERACUN"), std::initializer_list<ZuvValue>{}).object()->getProperty(QStringLiteral("X")); },
            "T_eRacun factory nema svojstvo X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.action), QString::fromUtf8(c.message));
}

TEST_F(InvoiceObject, CreateXmlChecksTheRightAndGetsACopyOfItsArguments)
{
    ZuvValue given;
    // Keeps the argument the handler received, so the test can change it afterwards and see
    // whether the caller's array changes too.
    engine.invoices().methods.insert(QStringLiteral("CREATE_XML"), [&given](ZuvInvoiceObject&, const ZuvList& args) {
        given = args.empty() ? ZuvValue() : args.front();
        return ZuvValue(true);
    });
    std::shared_ptr<ZuvObject> invoice = newInvoice();
    // With a handler in place the call gets as far as the right, which a nil value does not grant.
    rights = ZuvValue();
    EXPECT_EQ(failure([&] { invoice->call(QStringLiteral("CREATE_XML"), {}); }), QStringLiteral("Operater nema pravo pripreme eRačuna"));
    rights = ZuvValue(zuvNewRecord({{QStringLiteral("apl"), ZuvValue("Re")}, {QStringLiteral("readonly"), ZuvValue(false)}}));
    const ZuvArray list = zuvNewArray({ZuvValue("a")});
    EXPECT_TRUE(invoice->call(QStringLiteral("create_xml"), {ZuvValue(list)}).logical());
    // Appends to the array the handler was given. The caller's list keeps its one item only if
    // call() passed a copy.
    given.array()->items.push_back(ZuvValue("b"));
    EXPECT_EQ(list->items.size(), 1u);
}

TEST_F(InvoiceObject, SnapshotIsADeepCopy)
{
    std::shared_ptr<ZuvObject> invoice = newInvoice();
    // An array within an array, since a copy of the outer level alone would still share the inner
    // one.
    invoice->setProperty(QStringLiteral("AROBA"), ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue("A1")}))})));
    // The cast is needed because newInvoice() returns the base type, and it holds because NEW
    // creates a ZuvInvoiceObject.
    const ZuvValue snapshot = static_cast<ZuvInvoiceObject&>(*invoice).snapshot();
    ASSERT_TRUE(snapshot.isRecord());
    EXPECT_EQ(snapshot.record()->size(), 112);
    // Changes the innermost array of the snapshot; with a shallow copy the invoice's own row would
    // then have two items instead of one.
    snapshot.record()->find(u"AROBA")->array()->items.front().array()->items.push_back(ZuvValue("x"));
    EXPECT_EQ(invoice->getProperty(QStringLiteral("AROBA")).array()->items.front().array()->items.size(), 1u);
}

} // namespace
} // namespace zuv
