// The repository's list of the local e-invoice table: the order, the cells as stored, one row per business identity, the SEF environment and the same records as the
// rows read one by one.
#include "app/local_db/local_db.h"
#include "erac/register/erac_document_store.h"
#include "erac/register/erac_local_db_test_support.h"
#include "erac/register/erac_repository.h"
#include "erac/register/erac_ubl.h"
#include "erac/register/erac_row.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

namespace zuv {
namespace {

const QStringList kIndex{QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id")};

class EracRepositoryList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("LOCALAPPDATA", m_dir.path().toUtf8());
        // Nothing listens there: the rights are not known and no commercialist filter applies.
        m_session.workServerUrl = m_session.masterServerUrl = QStringLiteral("http://127.0.0.1:9");
        // A user of its own for every test: the document store (and its environment) is kept per identity.
        static int users = 0;
        m_session.userId = QString::number(7000 + ++users);
        m_session.operId = QStringLiteral("00");
        m_session.token = QStringLiteral("list-test");
        m_session.storedFirmId = QStringLiteral("991");
        m_session.posGod = QStringLiteral("2025");
        m_session.hasYearDatabase = true;
        m_session.zuvEracDir = m_dir.path() + QStringLiteral("/erac");
        erac_test::openLocalDb(m_session);
    }
    void TearDown() override
    {
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().clearServerSchemas();
        qunsetenv("LOCALAPPDATA");
    }

    // Rows written as they are, a duplicate identity included (the writers of the table never
    // make one, a copied database may hold one).
    void insert(const QList<QVariantMap>& rows)
    {
        LocalDb::instance()
            .run([rows](sql::Database& db) {
                sql::Transaction tx(db);
                for (const QVariantMap& row : rows) {
                    QStringList names, marks;
                    QVariantList values;
                    for (auto it = row.begin(); it != row.end(); ++it) {
                        names.append(it.key());
                        marks.append(QStringLiteral("?"));
                        values.append(it.value());
                    }
                    db.execute(QStringLiteral("INSERT INTO erac(%1) VALUES(%2)").arg(names.join(u','), marks.join(u',')), values);
                }
                tx.commit();
            })
            .waitForFinished();
    }

    QList<EracRow> list(const QString& direction, bool both = false)
    {
        return ZUV_WAIT(EracRepository(m_session).list(direction, both));
    }

    // The rows as the list read them before it was made faster: every row a map of its texts,
    // merged per identity, of the environment, made into records one by one.
    QList<EracRow> readOneByOne(const QString& direction)
    {
        const QStringList& columns = eracLocalColumns();
        const QString where = EracRepository::boxWhere(direction);
        const QList<QStringList> found =
            LocalDb::instance()
                .run([&columns, where](sql::Database& db) {
                    return db.query(QStringLiteral("SELECT %1 FROM erac WHERE %2 ORDER BY st_last DESC, dt_last DESC, auto DESC")
                                        .arg(columns.join(u','), where));
                })
                .result();
        QList<QVariantMap> maps;
        for (const QStringList& r : found) {
            QVariantMap map;
            for (int i = 0; i < columns.size(); ++i)
                map.insert(columns[i], r.value(i));
            maps.append(map);
        }
        const std::shared_ptr<EracDocumentStore> documents = store();
        QList<EracRow> out;
        for (const QVariantMap& map : uniqueEracReplicaRows(maps, kIndex))
            out.append(EracRepository::withLocalXmlSummary(EracRow::fromJson(map), *documents, documents->environment()));
        return out;
    }

    // The store the repository reads, under the same identity.
    std::shared_ptr<EracDocumentStore> store() const
    {
        return EracDocumentStore::forSession(m_session, {m_session.workServerUrl.trimmed(), m_session.firmId(), m_session.posGod});
    }

    QTemporaryDir m_dir;
    AppSession m_session;
};

QVariantMap sent(int n, const QString& stLast, QVariantMap more = {})
{
    QVariantMap row{{"auto", n}, {"eserv", "M"}, {"box", "O"}, {"id", QString::number(70000 + n)},
                    {"brdok", QStringLiteral("F-%1/2025").arg(n)}, {"status", "30"}, {"st_last", stLast},
                    {"pib", "100000001"}, {"naziv", "Kupac d.o.o."}, {"iznos", "1200.00"}, {"dt_last", "2025-02-02 09:15:00.000"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

QStringList invoiceIds(const QList<EracRow>& rows)
{
    QStringList ids;
    for (const EracRow& r : rows)
        ids.append(r.invoiceId);
    return ids;
}

TEST_F(EracRepositoryList, NewestFirstWithTheCellsAsStoredAndOneRowPerIdentity)
{
    insert({sent(1, "20250201080000"), sent(2, "20250203080000", {{"komentar", ""}}),
            sent(3, "20250202080000", {{"vnal", "20"}}),
            // The same invoice again, with a posting order of its own: the list shows one row that carries it.
            sent(4, "20250201070000", {{"id", "70003"}, {"nalog", "15"}}),
            // Received, of the other environment, fiscal and VAT records: none of them is a sent row of this environment.
            sent(5, "20250209080000", {{"box", "I"}}), sent(6, "20250209080000", {{"eserv", "D"}}),
            sent(7, "20250209080000", {{"eserv", "F"}, {"box", "S"}}), sent(8, "20250209080000", {{"box", "S"}}),
            sent(9, "20250209080000", {{"box", "T"}}), sent(10, "20250209080000", {{"box", "Z"}})});

    const QList<EracRow> rows = list(QStringLiteral("OUT"));
    ASSERT_EQ(invoiceIds(rows), (QStringList{"70006", "70002", "70003", "70001"}))
        << "newest change first (the later entry first on a tie); the store has no environment yet, so every row shows";
    const EracRow& second = rows.at(1);
    EXPECT_FALSE(second.raw.value("komentar").toString().isNull()) << "an empty cell reads as an empty text, as SQLite gives it";
    EXPECT_EQ(second.raw.value("komentar").toString(), QString());
    EXPECT_EQ(second.raw.size(), eracLocalColumns().size());
    const EracRow& merged = rows.at(2);
    EXPECT_EQ(merged.raw.value("vnal").toString(), QStringLiteral("20"));
    EXPECT_EQ(merged.raw.value("nalog").toString(), QStringLiteral("15")) << "the links of both rows of the invoice";
    EXPECT_EQ(merged.invoiceNo, QStringLiteral("F-3/2025")) << "the first row of the identity gives the rest";

    EXPECT_EQ(invoiceIds(list(QStringLiteral("OUT"), true)), (QStringList{"70006", "70002", "70003", "70001"}))
        << "both SEF environments, the fiscal row left out";
    store()->setEnvironment(QStringLiteral("M"));
    EXPECT_EQ(invoiceIds(list(QStringLiteral("OUT"))), (QStringList{"70002", "70003", "70001"})) << "the store's environment only";
    EXPECT_EQ(invoiceIds(list(QStringLiteral("IN"))), (QStringList{"70005"}));
}

TEST_F(EracRepositoryList, TwoDifferentPostingLinksOfOneInvoiceFailTheList)
{
    insert({sent(1, "20250201080000", {{"vnal", "20"}}), sent(2, "20250202080000", {{"id", "70001"}, {"vnal", "30"}})});
    // Caught inside the awaited task: waiting on a task that throws past the wait never ends.
    const QString failure = ZUV_WAIT([](EracRepository repository) -> QCoro::Task<QString> {
        try {
            co_await repository.list(QStringLiteral("OUT"));
        } catch (const AppError& e) {
            co_return e.message();
        }
        co_return QStringLiteral("the list was made");
    }(EracRepository(m_session)));
    EXPECT_EQ(failure, QStringLiteral("Dokument 70001 ima različite veze knjiženja (vnal)."));
}

TEST_F(EracRepositoryList, ManyRowsGiveTheSameRecordsAsReadOneByOne)
{
    // Enough rows for many pieces made side by side, a duplicate among them.
    QList<QVariantMap> rows;
    for (int n = 1; n <= 3000; ++n)
        rows.append(sent(n, QStringLiteral("2025020%1%2").arg(n % 9 + 1).arg(n % 7 == 0 ? "" : "080000"),
                         {{"komentar", n % 5 == 0 ? QStringLiteral("") : QStringLiteral("napomena %1").arg(n)},
                          {"naziv", n % 11 == 0 ? QStringLiteral("") : QStringLiteral("Kupac %1 d.o.o.").arg(n)},
                          {"raw_json", QStringLiteral("{\"InvoiceId\":%1,\"Naziv\":\"Ćirilica č ž\"}").arg(70000 + n)}}));
    rows.append(sent(3001, "20250101080000", {{"id", "70010"}, {"stzuv", "K"}}));
    insert(rows);
    const QList<EracRow> expected = readOneByOne(QStringLiteral("OUT"));
    const QList<EracRow> listed = list(QStringLiteral("OUT"));
    ASSERT_EQ(listed.size(), expected.size());
    ASSERT_EQ(listed.size(), 3000);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        ASSERT_EQ(listed[i].raw, expected[i].raw) << "row " << i;
        ASSERT_EQ(listed[i].invoiceId, expected[i].invoiceId) << "row " << i;
        ASSERT_EQ(listed[i].partnerName, expected[i].partnerName) << "row " << i;
        ASSERT_EQ(listed[i].lastModified, expected[i].lastModified) << "row " << i;
        ASSERT_EQ(ubl::money(listed[i].totalAmount, {}), ubl::money(expected[i].totalAmount, {})) << "row " << i;
    }
}

} // namespace
} // namespace zuv
