#pragma once

// The intake screens' own reads and writes of the local evidence, off the UI thread: a lock held
// by another connection (the settings dialog, a second window, a run in progress) is waited out
// on the store's thread while the screen stays live.

#include "mail/email_reading_store.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <type_traits>

class QThreadPool;

namespace zuv::mail {

class EmailReadingStoreWorker
{
public:
    EmailReadingStoreWorker(const QString& masterServerUrl, const QString& userId, const QString& operId, QString baseDir);
    // Closes the connection on the store's thread once the calls already asked for are done; it
    // does not wait for them.
    ~EmailReadingStoreWorker();

    EmailReadingStoreWorker(const EmailReadingStoreWorker&) = delete;
    EmailReadingStoreWorker& operator=(const EmailReadingStoreWorker&) = delete;

    // Runs `work` on the store's one thread, after every call asked for before it; the future
    // delivers its result or rethrows its failure.
    template <typename Work>
    auto run(Work work) -> QFuture<std::invoke_result_t<Work, EmailReadingStore&>>
    {
        return QtConcurrent::run(pool(), [store = m_store, work = std::move(work)]() mutable { return work(*store); });
    }

private:
    // One thread for every intake store of the process: the calls of one store keep their order,
    // and a connection is only ever used by the thread that opened it.
    static QThreadPool* pool();

    std::shared_ptr<EmailReadingStore> m_store;
};

} // namespace zuv::mail
