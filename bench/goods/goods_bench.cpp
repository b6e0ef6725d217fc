// The documents list of the goods window with 10,000 documents in one order: paging through it
// (a key and the repaint it causes) and putting a reloaded order's documents on the screen.

#include "goods/rob_main_inline_table.h"
#include "goods/robno_app.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Fills the documents list with 10,000 documents of one order and times two things on it: a paging
// key with its repaint, and the full path from records to a painted list. documentsOnce() keeps
// the records, setup() turns them into rows on every call, and List holds the widget with the
// image it is painted into. Paging builds the list once before its loop, while the reload
// benchmark calls setup() inside the loop, so there the making of the rows is timed too.
constexpr int kDocuments = 10000;

QList<RobDokument> documents()
{
    QList<RobDokument> list;
    list.reserve(kDocuments);
    const char* kinds[][2] = {{"FAK", "Faktura veleprodaje"}, {"MP", "Maloprodajni račun"}, {"PRE", "Međumagacinski prenos"}};
    for (int i = 0; i < kDocuments; ++i) {
        RobDokument d;
        d.vnal = QStringLiteral("OTP");
        d.nalog = QStringLiteral("2");
        // All documents share the order OTP/2, the same one setup() names as its scope.
        d.vrsta = QString::fromLatin1(kinds[i % 3][0]);
        d.dokument = QString::fromUtf8(kinds[i % 3][1]);
        d.sifoj = QStringLiteral("   %1").arg(i % 4 + 1);
        // Three neighbouring documents share a number and differ in kind, so kind and number
        // together stay unique. For i = 7 this gives MP, sifoj 4 after three spaces, and number 3.
        d.broj = QString::number(i / 3 + 1);
        // The width of 5 pads with spaces on the left, so partner 8 becomes four spaces and an 8.
        d.sifpp = QStringLiteral("%1").arg(i % 300 + 1, 5);
        d.partnerNaziv = QStringLiteral("Kupac %1 d.o.o.").arg(i % 300 + 1);
        d.datum = QStringLiteral("2026-05-%1").arg(i % 28 + 1, 2, 10, QChar(u'0'));
        d.status = i % 5 == 0 ? QStringLiteral("*") : QString();
        d.eracMark = i % 7 == 0 ? QStringLiteral("eR") : QString();
        d.brdok = QStringLiteral("PO-%1").arg(i);
        list.append(d);
    }
    return list;
}

const QList<RobDokument>& documentsOnce()
{
    static const QList<RobDokument> list = documents();
    return list;
}

AppSession session()
{
    AppSession s;
    s.storedFirmId = QStringLiteral("00123");
    s.posGod = QStringLiteral("2026");
    s.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    s.operId = QStringLiteral("00");
    return s;
}

RobMainInlineSetup setup(ZuvTableController* controller)
{
    RobMainInlineSetup s;
    s.level = RobMainInlineSetup::Documents;
    s.controller = controller;
    s.canAdd = s.editable = s.canDelete = true;
    s.scope = QStringLiteral("OTP/2");
    s.orderDate = QStringLiteral("31.05.2026");
    for (const RobDokument& d : documentsOnce())
        s.rows.append(RobnoApp::documentRow(d));
    return s;
}

struct List
{
    List()
        : list(RobApi(QStringLiteral("http://127.0.0.1:1")), session())
    {
        list.resize(1100, 700);
        // Taken after the resize, so that the image has the size of the widget painted into it.
        image = QImage(list.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint() { list.render(&image); }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        // sendEvent() delivers the key before it returns, so an event on the stack is enough and
        // its effect is there for the next paint().
        QApplication::sendEvent(list.table(), &e);
    }
    // The controller comes before the list so that it is destroyed after it; setup() gives the
    // list a pointer to it.
    ZuvTableController controller;
    RobMainInlineTable list;
    QImage image;
};

// One page down (or back up near the end) and the repaint that shows it.
void DocumentsPageDown(benchmark::State& state)
{
    List l;
    l.list.build(setup(&l.controller));
    l.list.show();
    l.paint();
    QCoreApplication::processEvents();
    int presses = 0;
    for (auto _ : state) {
        // Presses 1 to 199 go down, 200 to 399 up, 400 to 599 down again, so long runs keep moving
        // between the start and further down the list.
        l.key(++presses % 400 < 200 ? Qt::Key_PageDown : Qt::Key_PageUp);
        l.paint();
    }
}
BENCHMARK(DocumentsPageDown)->Unit(benchmark::kMillisecond);

// A reloaded order: its records made into rows, given to the list and painted.
void DocumentsShown(benchmark::State& state)
{
    List l;
    l.list.show();
    for (auto _ : state) {
        l.list.build(setup(&l.controller));
        l.paint();
        benchmark::DoNotOptimize(l.image.bits());
    }
}
BENCHMARK(DocumentsShown)->Unit(benchmark::kMillisecond);

} // namespace
