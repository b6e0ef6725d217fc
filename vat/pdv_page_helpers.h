/*
 * Gives the page's parts one shared form of each small step, mostly by passing on to the pdv
 * support functions. Work given to the global thread pool reports its failure as an exception
 * pointer, which the caller tests and turns into text.
 */
#pragma once

// Small steps the VAT page's parts (screen, workbench, prints, approval, SEF link) share: a step
// on the worker pool, failure texts, dates as the page shows them, JSON members, legacy text and
// the page's buttons.

#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_run_input.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_workflow_text.h"

#include <QDate>
#include <QFuture>
#include <QPushButton>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <optional>

namespace zuv::pdv_page_helpers {

inline QFuture<std::exception_ptr> onWorker(std::function<void()> action)
{
    return pdvOnWorker(*QThreadPool::globalInstance(), std::move(action));
}

inline QString failureText(const std::exception_ptr& failure)
{
    return pdvFailureText(failure);
}

// Tells a cancellation from a real failure by rethrowing it. The pointer must not be null, as
// rethrowing null is undefined.
inline bool isCancelled(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZuvCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

inline std::optional<QDate> parseDate(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'.');
    // Exactly three parts are required: "1.2.2024" passes, while "1.2.2024." splits into four and
    // is rejected.
    if (parts.size() != 3)
        return std::nullopt;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Typed as day, month, year, but QDate takes the year first. "31.02.2024" gives an invalid
    // date and so no value.
    const QDate d(v[2], v[1], v[0]);
    if (!d.isValid() || d.day() != v[0] || d.month() != v[1] || d.year() != v[2])
        return std::nullopt;
    return d;
}

inline QString dmy(QDate d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

inline QString textOf(const ZuvJsonMap& map, const char* key)
{
    return pdvJsonText(map, key);
}

// Null means either a missing key or a value that is not a map. The pointer refers into the given
// map and must not outlive it.
inline const ZuvJsonMap* mapOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* v = map.find(QLatin1String(key));
    return v && v->isMap() ? &v->map() : nullptr;
}

inline QString decodeLegacy(const QByteArray& bytes)
{
    return pdvLegacyText(bytes);
}

inline QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(true);
    return b;
}

} // namespace zuv::pdv_page_helpers
