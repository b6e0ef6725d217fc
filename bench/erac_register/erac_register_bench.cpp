// The e-invoice register's own work on large registers: reading 50,000 local rows into the list
// (merge by business identity, records with their display texts), 5,000 listed rows completed
// from their stored XML2, writing a delta of 50,000 server rows into the local table in one
// transaction, and the replication's check of 100,000 intact documents in the store.
#include "erac/register/erac_document_store.h"
#include "erac/register/erac_repository.h"
#include "erac/register/erac_row.h"

#include "platform/sql/sqlite_db.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace zuv;

namespace {

const QStringList kIndex{QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id")};

QJsonObject serverRow(int i)
{
    return QJsonObject{{"auto", QString::number(i + 1)}, {"eserv", "M"}, {"box", i % 2 ? "I" : "O"}, {"id", QString::number(70000000 + i)},
        {"brdok", QStringLiteral("F-%1/2025").arg(i)}, {"status", "30"}, {"st_30", "20250302091500"}, {"code", "380"}, {"predmet", "IR"},
        {"pib", QString::number(100000000 + i % 300)}, {"naziv", QStringLiteral("Partner %1 d.o.o.").arg(i % 300)},
        {"datizd", "2025-03-02"}, {"iznos", "3180.00"}, {"bd_poziv", QStringLiteral("97 %1").arg(i)},
        {"dt_last", QStringLiteral("2025-03-02 09:15:%1.000").arg(i % 60, 2, 10, QChar(u'0'))}};
}

void createTable(sql::Database& db)
{
    QStringList columns;
    for (const QString& c : eracLocalColumns())
        columns.append(c + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
    db.execute(QStringLiteral("CREATE TABLE erac(%1, PRIMARY KEY(auto))").arg(columns.join(u',')));
}

void BM_ListOfFiftyThousandLocalRows(benchmark::State& state)
{
    QList<QVariantMap> local;
    for (int i = 0; i < 50000; ++i)
        local.append(normalizeEracServerRow(serverRow(i)));
    for (auto _ : state) {
        QList<EracRow> rows;
        rows.reserve(local.size());
        for (const QVariantMap& r : uniqueEracReplicaRows(local, kIndex))
            rows.append(EracRow::fromJson(r));
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_ListOfFiftyThousandLocalRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeltaOfFiftyThousandRowsInOneTransaction(benchmark::State& state)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < 50000; ++i)
        rows.append(serverRow(i));
    for (auto _ : state) {
        sql::Database db(QStringLiteral(":memory:"));
        createTable(db);
        sql::Transaction tx(db);
        applyEracLocalRows(db, rows, kIndex);
        tx.commit();
        benchmark::DoNotOptimize(db.scalar(QStringLiteral("SELECT count(*) FROM erac")));
    }
}
BENCHMARK(BM_DeltaOfFiftyThousandRowsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(2);


QByteArray fixtureXml2()
{
    QFile f(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/sef/invoice_380.xml"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QString invoiceId(int i)
{
    return QString::number(80000000 + i);
}

// A store folder with one received XML2 per invoice, each beside its check record, written as the
// store writes them (without the flushes, which only slow the preparation down).
struct FilledStore
{
    explicit FilledStore(int count)
    {
        QDir().mkpath(dir.path() + QStringLiteral("/documents"));
        const QByteArray xml = fixtureXml2();
        for (int i = 0; i < count; ++i) {
            const QByteArray bytes = QByteArray(xml).replace("<cbc:ID>F-101/2026</cbc:ID>", "<cbc:ID>F-" + QByteArray::number(i) + "/2026</cbc:ID>");
            const QString name = EracDocumentStore::documentName(QStringLiteral("IN"), QStringLiteral("M"), invoiceId(i), QStringLiteral("xml2"));
            const QString path = dir.path() + QStringLiteral("/documents/") + name;
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            const QString sha = EracDocumentStore::sha256Hex(bytes);
            QFile meta(path + QStringLiteral(".json"));
            meta.open(QIODevice::WriteOnly);
            meta.write(QJsonDocument(QJsonObject{{"sha256", sha}, {"size", bytes.size()}}).toJson(QJsonDocument::Compact));
            hashes.append(sha);
            bytesOnDisk += bytes.size() + meta.size();
        }
    }
    QTemporaryDir dir;
    QStringList hashes;
    qint64 bytesOnDisk = 0;
};

// The list of 5,000 received rows that lack their partner's street, each completed from its XML2.
void BM_ListOfFiveThousandRowsCompletedFromStoredXml2(benchmark::State& state)
{
    constexpr int kRows = 5000;
    FilledStore filled(kRows);
    const EracDocumentStore store(filled.dir.path());
    QList<QVariantMap> local;
    for (int i = 0; i < kRows; ++i) {
        QJsonObject row = serverRow(i);
        row.insert(QStringLiteral("box"), QStringLiteral("I"));
        row.insert(QStringLiteral("id"), invoiceId(i));
        local.append(normalizeEracServerRow(row));
    }
    int completed = 0;
    for (auto _ : state) {
        completed = 0;
        for (const QVariantMap& r : uniqueEracReplicaRows(local, kIndex)) {
            const EracRow row = EracRepository::withLocalXmlSummary(EracRow::fromJson(r), store, QStringLiteral("M"));
            completed += EracRow::first(row.raw, {QStringLiteral("ADRESA")}).toString().isEmpty() ? 0 : 1;
        }
    }
    state.counters["completed"] = completed;
}
BENCHMARK(BM_ListOfFiveThousandRowsCompletedFromStoredXml2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The replication's pass over a manifest of 100,000 documents that are all in the store intact:
// one local check each (record, bytes, digest) and no request.
void BM_ReplicationPassOverHundredThousandIntactEntries(benchmark::State& state)
{
    constexpr int kEntries = 100000;
    FilledStore filled(kEntries);
    const EracDocumentStore store(filled.dir.path());
    qint64 bytesRead = 0;
    int intact = 0;
    for (auto _ : state) {
        bytesRead = 0;
        intact = 0;
        for (int i = 0; i < kEntries; ++i) {
            const std::optional<QByteArray> bytes =
                store.read(QStringLiteral("IN"), QStringLiteral("M"), invoiceId(i), QStringLiteral("xml2"), filled.hashes[i]);
            if (bytes) {
                ++intact;
                bytesRead += bytes->size();
            }
        }
    }
    state.counters["intact"] = intact;
    state.counters["bytes_read_MiB"] = double(filled.bytesOnDisk) / (1024.0 * 1024.0);
    state.counters["document_bytes_MiB"] = double(bytesRead) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReplicationPassOverHundredThousandIntactEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
