// The shortcut cards as the cashier and the supervisor meet them: a page of 24 cards drawn from
// pictures kept on the workstation (4 MiB each, every copy's SHA-256 checked before use), and
// the group editor opened over a group of 500 articles.

#include "pos/screens/pos_shortcut_editor.h"
#include "pos/screens/pos_shortcut_grid.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

using namespace zuv;

constexpr int kCards = 24;

// One noisy picture, as large as a kept copy may be: it compresses to just under 4 MiB.
QByteArray largePicture(quint32 seed)
{
    QImage image(1150, 1150, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            line[x] = uchar(random.bounded(256));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return png;
}

// The server of the benchmark: a group page and the catalogue, from memory. No picture is ever
// fetched: every card's copy is on disk already.
class CardsTransport : public pos::PosTransport
{
public:
    QJsonArray rows;
    int fetched = 0;

    QCoro::Task<QJsonObject> post(QString path, QJsonObject body, std::chrono::seconds) override
    {
        if (path.endsWith(QStringLiteral("image"))) {
            ++fetched;
            co_return QJsonObject();
        }
        if (path.endsWith(QStringLiteral("shortcuts/items"))) {
            QJsonArray page;
            for (int i = 0; i < kCards; ++i)
                page.append(rows[i]);
            co_return QJsonObject{{"rows", page}, {"page", 0}, {"pages", 1}, {"total", kCards}, {"title", "Najprodavanije"}};
        }
        // shortcuts/catalog: the rows of the codes asked for, in their order.
        QJsonArray asked;
        for (const QJsonValue& code : body.value(QStringLiteral("codes")).toArray())
            asked.append(rows[code.toString().toInt() % rows.size()]);
        co_return QJsonObject{{"rows", asked}};
    }
};

struct CardsFixture
{
    QTemporaryDir folder;
    CardsTransport transport;

    explicit CardsFixture(int articles)
    {
        QList<QByteArray> pictures;
        for (int i = 0; i < kCards; ++i)
            pictures.append(largePicture(quint32(i + 1)));
        for (int i = 0; i < articles; ++i) {
            const QByteArray& png = pictures[i % kCards];
            const QString sha = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
            const QString name = QStringLiteral("R%1.png").arg(i % kCards);
            if (i < kCards) {
                QFile file(QDir(folder.path()).filePath(name));
                file.open(QIODevice::WriteOnly);
                file.write(png);
            }
            transport.rows.append(QJsonObject{{"sifra", QString::number(i)}, {"naziv", QStringLiteral("Artikal %1").arg(i)},
                                              {"cena", "129.99"}, {"available", true}, {"slika1", name}, {"image_sha256", sha}});
        }
    }
};

// Runs the event loop until the screen is ready: its pictures are checked on worker threads.
void settle(const std::function<bool()>& ready)
{
    QElapsedTimer waited;
    waited.start();
    while (!ready() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

void BM_CardPageOf24FromKeptPictures(benchmark::State& state)
{
    CardsFixture fixture(kCards);
    if (QFileInfo(QDir(fixture.folder.path()).filePath(QStringLiteral("R0.png"))).size() > 4 * 1024 * 1024)
        state.SkipWithError("a picture is over 4 MiB");
    pos::PosRepository repository(fixture.transport, QStringLiteral("00123"), QStringLiteral("2026"));
    for (auto _ : state) {
        pos::PosShortcutGrid grid(repository, QStringLiteral("bench"), 0, pos::PosShortcutLayout(QStringLiteral("6x4"), QStringLiteral("auto")),
                                  fixture.folder.path());
        grid.resize(1200, 900);
        grid.show();
        settle([&grid] { return !grid.loading(); });
        benchmark::DoNotOptimize(grid.grab());
        if (grid.loading() || grid.cards().size() != kCards)
            state.SkipWithError("the page did not load");
    }
    if (fixture.transport.fetched != 0)
        state.SkipWithError("a kept picture was fetched again");
}
BENCHMARK(BM_CardPageOf24FromKeptPictures)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GroupEditorOpensOver500Articles(benchmark::State& state)
{
    CardsFixture fixture(500);
    pos::PosRepository repository(fixture.transport, QStringLiteral("00123"), QStringLiteral("2026"));
    QStringList codes;
    for (int i = 0; i < 500; ++i)
        codes.append(QString::number(i));
    for (auto _ : state) {
        pos::PosGroupArticlesDialog editor(repository, QStringLiteral("Najprodavanije"), codes,
                                           pos::PosShortcutLayout(QStringLiteral("4x2"), QStringLiteral("auto")), fixture.folder.path());
        editor.show();
        settle([&editor] { return !editor.busy() && !editor.loadingPictures(); });
        benchmark::DoNotOptimize(editor.grab());
        if (editor.busy() || editor.articles().size() != 500)
            state.SkipWithError("the editor did not open");
    }
}
BENCHMARK(BM_GroupEditorOpensOver500Articles)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
