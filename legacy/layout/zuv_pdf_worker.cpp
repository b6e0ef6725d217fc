/*
 * Renders the reports on a second thread while the calling thread waits for it, relays page
 * numbers and polls for a cancel. The caller first reads the needed pictures through its own hook
 * and copies faces and reports, so the worker starts with everything it will use. After that the
 * two sides meet only in a message queue and one atomic stop flag. The caller returns or throws at
 * the first message that is not a page number.
 */
#include "legacy/layout/zuv_pdf_worker.h"

#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zuv {

namespace {

// Worker messages: page numbers, then the bytes or the failure's text, then the end notice.
struct Message
{
    enum class Kind { Page, Bytes, Error, End };
    Kind kind = Kind::End;
    int page = 0;
    QByteArray bytes;
    QString text;
};

// The one channel between the two threads; everything that crosses it is a copy.
class Port
{
public:
    void post(Message message)
    {
        {
            // The lock ends before the notify below, so the woken thread does not run into a mutex
            // that is still held.
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(message));
        }
        m_ready.notify_one();
    }
    std::optional<Message> wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // The predicate catches a message posted before the wait began and ignores spurious
        // wake-ups. False means the queue was still empty when the time ran out.
        if (!m_ready.wait_for(lock, timeout, [this] { return !m_queue.empty(); }))
            return std::nullopt;
        Message message = std::move(m_queue.front());
        m_queue.pop_front();
        return message;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Message> m_queue;
};

struct StartMessage
{
    ZuvFrpPdf pdf;
    QList<ZuvFrpPrepared> reports;
    QHash<QString, QByteArray> pictures;
};

void pdfWorker(StartMessage start, Port& port, const std::atomic<bool>& stop)
{
    try {
        // Drawing on this thread reads the copied map, never the caller's hook. A name the hook
        // had no bytes for is not in the map and gives nullopt here too.
        start.pdf.imageLookup = [&pictures = start.pictures](const QString& name) -> std::optional<QByteArray> {
            auto it = pictures.constFind(name);
            if (it == pictures.constEnd())
                return std::nullopt;
            return *it;
        };
        start.pdf.pageProgress = [&port](int page) { port.post({Message::Kind::Page, page, {}, {}}); };
        // Relaxed order is enough because the flag guards no other data; it only asks the drawing
        // to stop.
        QByteArray bytes = start.pdf.render(start.reports, [&stop] { return stop.load(std::memory_order_relaxed); });
        port.post({Message::Kind::Bytes, 0, std::move(bytes), {}});
    } catch (const ZuvError& e) {
        // A failure crosses as text, since an exception that leaves a std::thread function ends
        // the process. The caller throws it again as a ZuvError.
        port.post({Message::Kind::Error, 0, {}, e.message()});
    } catch (const std::exception& e) {
        port.post({Message::Kind::Error, 0, {}, QStringLiteral("PDF obrada je prekinuta: ") + QString::fromUtf8(e.what())});
    }
    port.post({Message::Kind::End, 0, {}, {}});
}

} // namespace

QStringList zuvReportPictureNames(const QList<ZuvFrpPrepared>& reports)
{
    // The name ends at the next comma: "#PIC:FILE:LOGO.PNG,X:40" gives "LOGO.PNG".
    static const QRegularExpression kFile(QStringLiteral("FILE:([^,]+)"));
    QStringList names;
    auto add = [&names](const QString& name) {
        if (!names.contains(name))
            names.append(name);
    };
    for (const ZuvFrpPrepared& report : reports) {
        for (const ZuvList& entries : report.sections) {
            for (const ZuvValue& entry : entries) {
                if (!entry.isArray() || entry.array()->items.empty() || !entry.array()->items[0].isText())
                    continue;
                const QString& text = entry.array()->items[0].text();
                if (!text.startsWith(QLatin1String("#PIC:")))
                    continue;
                const auto m = kFile.match(text);
                if (m.hasMatch())
                    add(m.captured(1));
            }
        }
        const ZuvValue pages = report.setting(QStringLiteral("_XPR"));
        if (!pages.isArray())
            continue;
        for (const ZuvValue& page : pages.array()->items) {
            if (!page.isArray())
                continue;
            for (const ZuvValue& item : page.array()->items) {
                if (!item.isRecord())
                    continue;
                const ZuvValue* kind = item.record()->find(u"kind");
                if (kind && kind->isText() && kind->text() == QLatin1String("PIC")) {
                    const ZuvValue* file = item.record()->find(u"file");
                    add(file ? zuvValueText(*file) : QString());
                }
            }
        }
    }
    return names;
}

QByteArray zuvRenderBackground(const ZuvFrpPdf& pdf, const QList<ZuvFrpPrepared>& reports,
                               const ZuvFrpPdf::Cancelled& cancelled)
{
    // An unset function means the work can't be cancelled; calling an empty std::function would
    // throw.
    auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    StartMessage start;
    for (const QString& name : zuvReportPictureNames(reports)) {
        if (isCancelled())
            throw ZuvCancelled();
        if (!pdf.imageLookup)
            continue;
        // Building from pointer and size makes a deep copy, so the worker's bytes share no buffer
        // with what the hook returned.
        if (std::optional<QByteArray> bytes = pdf.imageLookup(name))
            start.pictures.insert(name, QByteArray(bytes->constData(), bytes->size()));
    }
    start.pdf = pdf.facesOnly();
    for (const ZuvFrpPrepared& report : reports)
        start.reports.append(report.detached());

    Port port;
    std::atomic<bool> stop{false};
    std::thread worker(pdfWorker, std::move(start), std::ref(port), std::cref(stop));
    // Every way out stops the worker and waits for it, so nothing of it outlives the call.
    struct Joiner
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner()
        {
            // The flag must be raised before the join, or a cancel would wait for the whole
            // drawing. The port and the flag are declared before the joiner, so they are destroyed
            // after it and outlive the worker.
            stop.store(true);
            thread.join();
        }
    } joiner{stop, worker};

    for (;;) {
        std::optional<Message> message = port.wait(std::chrono::milliseconds(100));
        // Asked before the message is looked at, so a cancel wins even over finished bytes that
        // have just arrived.
        if (isCancelled())
            throw ZuvCancelled();
        if (!message)
            continue;
        switch (message->kind) {
        case Message::Kind::Page:
            if (pdf.pageProgress)
                pdf.pageProgress(message->page);
            break;
        case Message::Kind::Bytes:
            return std::move(message->bytes);
        case Message::Kind::Error:
            throw ZuvError(message->text);
        case Message::Kind::End:
            // The queue keeps its order, so the end notice is reached only when neither bytes nor
            // an error came before it.
            throw ZuvError(QStringLiteral("PDF obrada nije vratila rezultat"));
        }
    }
}

} // namespace zuv
