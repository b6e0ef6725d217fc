#pragma once

// What the posting screens share: the text a failure shows and the outcome of one awaited reply.

#include "goods/rob_api.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonObject>

#include <exception>
#include <utility>

namespace zuv::posting_ui {

// The message a failure shows: its own text without a leading "Exception: ".
inline QString failureText(const std::exception_ptr& failure)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const ZuvError& e) {
        text = e.message();
    } catch (const AppError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Neočekivana greška.");
    }
    if (text.startsWith(QStringLiteral("Exception: ")))
        text.remove(0, 11);
    return text;
}

// The reply, or the failure it ended with. (No co_return inside a try block: the compiler in use
// destroys the frame's locals twice there.)
inline QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> outcomeOf(QFuture<QJsonObject> reply)
{
    std::pair<QJsonObject, std::exception_ptr> outcome;
    try {
        QCoro::Task<QJsonObject> waiting = robAwait(reply);
        outcome.first = co_await waiting;
    } catch (...) {
        outcome.second = std::current_exception();
    }
    co_return outcome;
}

} // namespace zuv::posting_ui
