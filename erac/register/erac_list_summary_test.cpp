// A listed row with gaps is filled in from its XML2 in the local store, and only from there.
#include "erac/register/erac_document_store.h"
#include "erac/register/erac_repository.h"

#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>

namespace zuv {
namespace {

// Checks how a listed invoice row is completed from an XML2 already held in an on-disk document
// store. Each test puts a fixture invoice into a store in a temporary directory under direction
// IN, environment M and id 80020001, then passes rows built with chosen gaps to the merge and
// compares the result. The load has to come first, because the merge is given no downloader and
// can find only what the store holds. The first test covers which rows are filled and which stay
// untouched, the second what an unreadable or huge amount does to the rest of the row.
QByteArray fixture()
{
    QFile f(test::sourceDir() + QStringLiteral("/appserver/resources/sef/invoice_380.xml"));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void; if
    // the open fails, the test goes on with empty XML.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

EracRow localRow(QVariantMap values)
{
    QVariantMap row{{"id", "80020001"}, {"box", "I"}, {"eserv", "M"}, {"naziv", "Dobavljač d.o.o."}, {"pib", "100000001"},
                    {"iznos", "3180.00"}, {"adresa", "Ulica 1"}, {"mesto", "Subotica"}, {"bd_poziv", "97 11"}};
    // An override replaces the default under the same key, so {"adresa", ""} makes a gap and
    // leaves the other fields filled.
    for (auto it = values.begin(); it != values.end(); ++it)
        row.insert(it.key(), it.value());
    return EracRow::fromJson(row);
}

TEST(EracListSummary, AGapIsFilledFromTheStoredXml2AndNothingElseIsTouched)
{
    // Declared before the store so that it is destroyed after it; the directory is deleted with
    // this object.
    QTemporaryDir dir;
    EracDocumentStore store(dir.path());
    const QByteArray xml = fixture();
    ZUV_WAIT(store.load(QStringLiteral("IN"), QStringLiteral("M"), QStringLiteral("80020001"), QStringLiteral("xml2"),
                              [xml]() -> QCoro::Task<QByteArray> { co_return xml; }));

    const EracRow complete = localRow({});
    ASSERT_EQ(complete.direction, QStringLiteral("IN"));
    const EracRow same = EracRepository::withLocalXmlSummary(complete, store, QStringLiteral("M"));
    // The row's own reference "97 11" differs from the XML's, so this also shows that a differing
    // reference alone does not start a merge.
    EXPECT_EQ(same.raw, complete.raw) << "a row with every field is returned as it was";

    // Only the street is missing: it and the payment reference come from the XML.
    const EracRow noStreet = EracRepository::withLocalXmlSummary(localRow({{"adresa", ""}}), store, {});
    EXPECT_EQ(EracRow::first(noStreet.raw, {QStringLiteral("ADRESA")}).toString(), QStringLiteral("Bulevar oslobođenja 1"));
    // The row did have a reference, "97 11": once a gap causes the XML to be read, the XML's
    // reference replaces it.
    EXPECT_EQ(noStreet.paymentReference(), QStringLiteral("97 101-2026"));
    EXPECT_EQ(noStreet.partnerName, QStringLiteral("Dobavljač d.o.o.")) << "what the row has stays";
    EXPECT_EQ(EracRow::first(noStreet.raw, {QStringLiteral("MESTO")}).toString(), QStringLiteral("Subotica"));

    // A row without partner and amount takes the supplier's name and the payable amount.
    const EracRow bare = EracRepository::withLocalXmlSummary(localRow({{"naziv", ""}, {"pib", ""}, {"iznos", ""}, {"mesto", ""}}), store, {});
    EXPECT_EQ(bare.partnerName, QStringLiteral("Zuv Demo d.o.o."));
    EXPECT_FALSE(bare.pib.isEmpty());
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(bare.totalAmount);
    EXPECT_EQ(bare.totalAmount->toFixed(2), QStringLiteral("3180.00"));
    EXPECT_EQ(bare.partnerAddress, QStringLiteral("11000 Beograd")) << "the place with its postal code";

    // Each case blanks the street, so the row has a gap and stays unchanged only for the reason
    // named in the case.
    const struct
    {
        QVariantMap values;
        QString storeEnvironment;
        const char* why;
    } unchanged[] = {
        {{{"adresa", ""}, {"id", "80029999"}}, {}, "no XML2 in the store: nothing is downloaded"},
        {{{"adresa", ""}, {"eserv", "F"}}, {}, "a fiscal row"},
        {{{"adresa", ""}, {"eserv", ""}}, {}, "no environment anywhere"},
        {{{"adresa", ""}, {"eserv", "D"}}, {}, "the store holds the document of the other environment"},
        {{{"adresa", ""}, {"id", " "}}, QStringLiteral("M"), "no invoice id"},
    };
    for (const auto& c : unchanged) {
        const EracRow row = localRow(c.values);
        EXPECT_EQ(EracRepository::withLocalXmlSummary(row, store, c.storeEnvironment).raw, row.raw) << c.why;
    }
    // Without an environment of its own the row takes the store's.
    const EracRow recorded = EracRepository::withLocalXmlSummary(localRow({{"adresa", ""}, {"eserv", ""}}), store, QStringLiteral("M"));
    // The same row stayed unchanged above with an empty store environment; passing M is the only
    // difference.
    EXPECT_EQ(EracRow::first(recorded.raw, {QStringLiteral("ADRESA")}).toString(), QStringLiteral("Bulevar oslobođenja 1"));
}

TEST(EracListSummary, ARowWhoseStoredAmountIsUnreadableKeepsThePartnerAndSaysSo)
{
    const QByteArray good = fixture();
    const QByteArray payable = ">3180.00</cbc:PayableAmount>";
    // Without this a changed fixture would turn the replacement below into a no-op, and the cases
    // would run on the good amount.
    ASSERT_TRUE(good.contains(payable));
    // The amount as written in the XML, and the text the list shows for it. The last case is
    // readable: twenty nines and .999 round at two decimals to 1 followed by twenty zeros.
    const struct
    {
        const char* stated;
        const char* listed;
    } cases[] = {
        {"1e400", "Nečitljiv iznos (Neispravan broj: 1e400)"},
        {"1.234,56", "Nečitljiv iznos (Neispravan broj: 1.234,56)"},
        {"NaN", "Nečitljiv iznos (Neispravan broj: NaN)"},
        {"99999999999999999999.999", "100.000.000.000.000.000.000,00 RSD"},
    };
    for (const auto& c : cases) {
        // The cases share one document id, so each gets its own directory to keep an earlier
        // case's XML out of its result.
        QTemporaryDir dir;
        EracDocumentStore store(dir.path());
        QByteArray xml = good;
        xml.replace(payable, QByteArray(">") + c.stated + "</cbc:PayableAmount>");
        ZUV_WAIT(store.load(QStringLiteral("IN"), QStringLiteral("M"), QStringLiteral("80020001"), QStringLiteral("xml2"),
                                  [xml]() -> QCoro::Task<QByteArray> { co_return xml; }));
        const EracRow bare = EracRepository::withLocalXmlSummary(
            localRow({{"naziv", ""}, {"pib", ""}, {"iznos", ""}, {"mesto", ""}, {"currency", "RSD"}}), store, {});
        // The bad amount must not cost the row its other fields: name, PIB, place and reference
        // still come from the same XML.
        EXPECT_EQ(bare.partnerName, QStringLiteral("Zuv Demo d.o.o.")) << c.stated;
        EXPECT_FALSE(bare.pib.isEmpty()) << c.stated;
        EXPECT_EQ(bare.partnerAddress, QStringLiteral("11000 Beograd")) << c.stated;
        EXPECT_EQ(bare.paymentReference(), QStringLiteral("97 101-2026")) << c.stated;
        EXPECT_EQ(bare.amountText(), QString::fromUtf8(c.listed)) << c.stated;
    }
}

} // namespace
} // namespace zuv
