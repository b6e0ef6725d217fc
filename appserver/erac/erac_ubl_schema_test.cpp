// The server's own UBL 2.1 schemas against xmllint with the project's copy: the same verdict on
// every fixture the server serves, the standard's examples and documents broken on purpose.
#include "appserver/erac/erac_ubl_schema.h"

#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A file that cannot be opened marks the test as failed but does not stop it, since an ASSERT
// cannot return from a function with a result; the caller then works on empty bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Sorted by name, so failures come in the same order on each run. A missing or empty folder gives
// an empty list, not a failure, which is why callers check how many documents they got.
QList<std::pair<QString, QByteArray>> documentsIn(const QString& folder, const QStringList& patterns)
{
    QList<std::pair<QString, QByteArray>> documents;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name))
        documents.append({name, readAll(dir.filePath(name))});
    return documents;
}

} // namespace

TEST(EracUblSchema, EveryServedFixtureConformsAsXmllintSays)
{
    const auto fixtures = documentsIn(test::sourceDir() + QStringLiteral("/appserver/resources/sef"), {QStringLiteral("*.xml")});
    ASSERT_GE(fixtures.size(), 7);
    for (const auto& [name, xml] : fixtures) {
        // An empty text from xmllint means it found no problem. It is asked first, so a fixture
        // that is itself invalid stops the test before the server's verdict is judged.
        ASSERT_EQ(test::tools::ublProblems(xml), QString()) << name.toStdString();
        EXPECT_EQ(appserver::eracUblSchemaProblem(xml), std::nullopt) << name.toStdString();
    }
}

TEST(EracUblSchema, TheVerdictIsXmllintsOnTheStandardsExamplesAndOnBrokenDocuments)
{
    QList<std::pair<QString, QByteArray>> documents = documentsIn(
        test::tools::en16931Dir() + QStringLiteral("/examples"), {QStringLiteral("*.xml"), QStringLiteral("*.XML")});
    ASSERT_FALSE(documents.isEmpty());
    const QByteArray invoice = readAll(test::sourceDir() + QStringLiteral("/appserver/resources/sef/invoice_380.xml"));
    const QByteArray credit = readAll(test::sourceDir() + QStringLiteral("/appserver/resources/sef/credit_note_381.xml"));
    ASSERT_TRUE(invoice.contains("</cbc:PayableAmount>") && credit.contains("<cbc:DocumentCurrencyCode>"));
    // QByteArray::replace leaves the bytes unchanged when the searched text is absent. The
    // expected text follows elementOf: a direct child of the root has a path of one name and
    // appears alone, while PayableAmount lies one level deeper and carries
    // (LegalMonetaryTotal/PayableAmount).
    const struct
    {
        const char* name;
        QByteArray xml;
        const char* element; // named by the refusal
    } broken[] = {
        {"an unknown element", QByteArray(invoice).replace("<cbc:DocumentCurrencyCode>", "<cbc:Valuta>RSD</cbc:Valuta><cbc:DocumentCurrencyCode>"),
            "element cbc:Valuta "},
        {"a second amount due", QByteArray(invoice).replace("</cbc:PayableAmount>", "</cbc:PayableAmount><cbc:PayableAmount currencyID=\"RSD\">1</cbc:PayableAmount>"),
            "element cbc:PayableAmount (LegalMonetaryTotal/PayableAmount) "},
        {"a date that is none", QByteArray(invoice).replace("<cbc:IssueDate>", "<cbc:IssueDate>x"), "element cbc:IssueDate "},
        {"an amount without its currency", QByteArray(invoice).replace("<cbc:PayableAmount currencyID=\"RSD\">", "<cbc:PayableAmount>"),
            "element cbc:PayableAmount (LegalMonetaryTotal/PayableAmount) "},
        {"a credit note with an invoice's line",
            QByteArray(credit).replace("<cac:CreditNoteLine>", "<cac:InvoiceLine>").replace("</cac:CreditNoteLine>", "</cac:InvoiceLine>"),
            "element cac:InvoiceLine "},
    };
    for (const auto& b : broken) {
        // A replacement that changed nothing would leave a valid document, and the case would stop
        // here.
        ASSERT_NE(test::tools::ublProblems(b.xml), QString()) << b.name;
        const std::optional<QString> problem = appserver::eracUblSchemaProblem(b.xml);
        ASSERT_TRUE(problem.has_value()) << b.name;
        EXPECT_TRUE(problem->startsWith(QStringLiteral("XML ne odgovara UBL 2.1 šemi: ") + QString::fromUtf8(b.element)))
            << b.name << ": " << problem->toStdString();
        EXPECT_TRUE(problem->contains(QStringLiteral("(red "))) << b.name;
    }
    // Only the verdicts are compared, not the wording: an example that both refuse passes as well
    // as one that both accept.
    for (const auto& [name, xml] : documents)
        EXPECT_EQ(appserver::eracUblSchemaProblem(xml).has_value(), !test::tools::ublProblems(xml).isEmpty())
            << name.toStdString() << ": " << appserver::eracUblSchemaProblem(xml).value_or(QString()).toStdString();
}

// Equal verdicts mean something only while both sides hold the same schemas, so the files are
// compared byte for byte.
TEST(EracUblSchema, TheServersCopyIsTheTestsCopy)
{
    const QString served = test::sourceDir() + QStringLiteral("/appserver/resources/ubl-2.1");
    const QString carried = test::sourceDir() + QStringLiteral("/testdata/standards/ubl-2.1");
    int compared = 0;
    for (const char* folder : {"maindoc", "common"})
        for (const auto& [name, xsd] : documentsIn(served + u'/' + QLatin1String(folder), {QStringLiteral("*.xsd")})) {
            EXPECT_EQ(xsd, readAll(carried + u'/' + QLatin1String(folder) + u'/' + name)) << name.toStdString();
            ++compared;
        }
    // The loop walks the served folders, so a schema absent there would go unnoticed without this
    // total over maindoc and common.
    EXPECT_EQ(compared, 16);
}
