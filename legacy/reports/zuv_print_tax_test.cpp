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
            const QString code = a.at(1).array()->items[0].array()->items[1].text();
            lookups.append(alias + QLatin1Char(':') + code);
            if (alias == QLatin1String("S_ROBA"))
                return ZuvValue(articles.value(code));
            return tariffs.contains(code) ? ZuvValue(tariffs.value(code)) : ZuvValue();
        });
        rt.registerFunction(QStringLiteral("MOJ_ERACUN"), [this](ZuvRuntime&, const ZuvArgs& a) {
            EXPECT_EQ(zuvValueText(a.arg(0)), QStringLiteral("REASONS"));
            ++catalogLoads;
            return catalog;
        });
    }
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
    QHash<QString, QString> articles{{QStringLiteral("A1"), QStringLiteral("T20 ")}, {QStringLiteral("A2"), QStringLiteral("    ")}};
    QHash<QString, QString> tariffs{{QStringLiteral("T20 "), QStringLiteral("Opšta stopa (S)")},
                                    {QStringLiteral("T0  "), QStringLiteral("Oslobođeno (E) #PDV-RS-24-1-2")},
                                    {QStringLiteral("OBJ1"), QStringLiteral("Objekti (AE) #PDV-RS-OBJ")},
                                    {QStringLiteral("OBJ2"), QStringLiteral("Objekti #PDV-RS-OBJ")},
                                    {QStringLiteral("K25 "), QStringLiteral("Izvoz PDV-RS-25-1")},
                                    {QStringLiteral("NUM "), QStringLiteral("x")}};
    ZuvValue catalog = ZuvValue(zuvNewArray({reason("PDV-RS-24-1-2", "PDV-RS-24-1-2", "Član 24 stav 1 tačka 2   ", "E  "),
                                             reason("R9", "PDV-RS-25-1-1", "Član 25", "O"), reason("R10", "PDV-RS-25-1", "Član 25 stav 1", "Z")}));
    int catalogLoads = 0;
    QStringList lookups;
    ZuvLocalEngine engine;
};

TEST_F(TaxRuntime, CategoriesFromTheTariffNameAndTheReasonCatalogue)
{
    // The category in parentheses; without a marker nothing is remembered.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT()")), QStringLiteral("S"));
    EXPECT_EQ(lookups, QStringList({QStringLiteral("S_ROBA:A1"), QStringLiteral("S_TBR:T20 ")}));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T20 ', .T.)")), QStringLiteral("[, , ]"));
    EXPECT_EQ(catalogLoads, 0);
    // A reason id after "#": the catalogue row, remembered and answered again without a lookup.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T0  ', .T.)")), QStringLiteral("[PDV-RS-24-1-2, E, Član 24 stav 1 tačka 2]"));
    lookups.clear();
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T0  ')")), QStringLiteral("E"));
    EXPECT_TRUE(lookups.isEmpty());
    // The first key ending in the "RS-" text of the name.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'K25 ', .T.)")), QStringLiteral("[PDV-RS-25-1, Z, Član 25 stav 1]"));
    EXPECT_EQ(catalogLoads, 1);
    // New buildings: the category in parentheses, else S, with the fixed description.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'OBJ1')")), QStringLiteral("AE"));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'OBJ2', .T.)")),
              QStringLiteral("[PDV-RS-OBJ, S, Prenos prava raspolaganja na novoizgradjenim objektima]"));
    const ZuvList rows = engine.taxSettings().snapshot();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(zuvDisplayText(rows[0]), QStringLiteral("[T0  , PDV-RS-24-1-2, E, Član 24 stav 1 tačka 2]"));
    EXPECT_EQ(eval(QStringLiteral("RESETPORKAT()")), QStringLiteral("null"));
    EXPECT_TRUE(engine.taxSettings().snapshot().empty());
    // A blank tariff answers blank without a name lookup.
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT('A2')")), QStringLiteral(" "));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT('A2', NIL, .T.)")), QStringLiteral("[, , ]"));
}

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
    for (const auto& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.call)), QStringLiteral("ERR:") + QString::fromUtf8(c.message)) << c.call;
    engine.runtime().context().put(QStringLiteral("A_TB_SIF"), ZuvValue(7));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T20 ')")), QStringLiteral("ERR:Neispravna poreska tabela A_TB_SIF"));
    engine.runtime().context().put(QStringLiteral("A_TB_SIF"), ZuvValue("S_TBR"));

    // A catalogue row of six cells; a failed load is tried again.
    catalog = ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue("R1"), ZuvValue("K"), ZuvValue("B"), ZuvValue("T"), ZuvValue("S"), ZuvValue()}))}));
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T0  ')")), QStringLiteral("ERR:Neispravan native niz poreskih razloga"));
    catalog = ZuvValue("nije niz");
    EXPECT_EQ(eval(QStringLiteral("GETPORKAT(NIL, 'T0  ')")), QStringLiteral("ERR:Neispravan šifarnik poreskih razloga"));
    EXPECT_EQ(catalogLoads, 2);
}

TEST_F(TaxRuntime, EInvoicesNeedTheRightAndAreNotPreparedHere)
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
            EXPECT_TRUE(c.allowed) << zuvDisplayText(c.rights).toStdString();
        } catch (const ZuvError& e) {
            EXPECT_FALSE(c.allowed) << zuvDisplayText(c.rights).toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("Operater nema pravo pripreme eRačuna"));
        }
    }
    EXPECT_EQ(eval(QStringLiteral("T_ERACUN()")), QStringLiteral("ERR:") + zuvInvoiceUnavailableMessage());
    EXPECT_EQ(zuvValueText(engine.runtime().context().get(QStringLiteral("A_TB_SIF"))), QStringLiteral("S_TBR"));
}

} // namespace
} // namespace zuv
