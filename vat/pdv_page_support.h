#pragma once

// Small helpers the VAT screens share: a step run on a worker with its failure as the result, and
// a JSON member as text.

#include "platform/zuv_ordered_json.h"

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

// A member as text: a text as it is, a whole number in digits, null or missing empty, anything
// else its compact JSON.
inline QString pdvJsonText(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* v = map.find(QLatin1String(key));
    if (!v || v->isNull())
        return {};
    if (v->isInteger())
        return QString::number(v->toInteger());
    return v->isText() ? v->text() : QString::fromUtf8(zuvCompactJson(*v));
}

} // namespace zuv
