#include "mail/email_reading_store_worker.h"

#include <QThreadPool>

namespace zuv::mail {

EmailReadingStoreWorker::EmailReadingStoreWorker(const QString& masterServerUrl, const QString& userId, const QString& operId, QString baseDir)
    : m_store(std::make_shared<EmailReadingStore>(masterServerUrl, userId, operId, std::move(baseDir)))
{
}

EmailReadingStoreWorker::~EmailReadingStoreWorker()
{
    // The last reference goes with this call, so the connection ends on the thread that used it.
    auto closing = run([](EmailReadingStore& store) { store.close(); });
    m_store.reset();
}

QThreadPool* EmailReadingStoreWorker::pool()
{
    static QThreadPool* const threads = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return threads;
}

} // namespace zuv::mail
