#pragma once

// Small helpers the VAT screens share: a step run on a worker with its failure as the result, and
// a JSON member as text (pdvJsonText).

#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_json_text.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>

namespace zuv {

// The action on the pool; its failure, if any, comes back as the result.
inline QFuture<std::exception_ptr> pdvOnWorker(QThreadPool& pool, std::function<void()> action)
{
    auto promise = std::make_shared<QPromise<std::exception_ptr>>();
    QFuture<std::exception_ptr> future = promise->future();
    promise->start();
    pool.start([promise, action = std::move(action)] {
        std::exception_ptr failure;
        try {
            action();
        } catch (...) {
            failure = std::current_exception();
        }
        promise->addResult(failure);
        promise->finish();
    });
    return future;
}

} // namespace zuv
