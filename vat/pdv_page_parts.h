/*
 * Supplies the small inline helpers and tables that the VAT page's code shares. Work goes to the
 * global thread pool and its failure comes back as an exception pointer, which other helpers turn
 * into text or test for cancellation. Typed dates are parsed strictly and written back in day,
 * month, year order. The last period is read from the preferences under a hashed key and checked
 * against the period length before it is used.
 */
#pragma once

// What the VAT page's files (screen, workbench, prints, approval) share inside the page: a step
// on the worker pool, failure texts, dates as the page shows them, JSON members, legacy text, the
// remembered period, new approval ids, the page's buttons and its report list.

#include "app/session/app_session.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_ordered_json.h"
#include "ui/desktop/zuv_preferences.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_run_input.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_workflow_text.h"

#include <QDate>
#include <QFuture>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <optional>

namespace zuv::pdv_page_parts {

// Callers co_await the future and take a null pointer as success; a failure arrives as a value and
// is not thrown at the await.
inline QFuture<std::exception_ptr> onWorker(std::function<void()> action)
{
    return pdvOnWorker(*QThreadPool::globalInstance(), std::move(action));
}

inline QString failureText(const std::exception_ptr& failure)
{
    return pdvFailureText(failure);
}

// The type can be seen only by rethrowing, so the pointer must not be null: rethrowing a null one
// is undefined.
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
    // Exactly three parts are needed, so a trailing dot fails: it adds a fourth, empty part.
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QDate d(v[2], v[1], v[0]);
    // Three whole numbers are not enough: day 31 with month 4 makes an invalid QDate and gives
    // none.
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

// Null when the member is missing or is no object. The pointer reaches into the given map, so use
// it only while that map lives unchanged.
inline const ZuvJsonMap* mapOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* v = map.find(QLatin1String(key));
    return v && v->isMap() ? &v->map() : nullptr;
}

inline QString decodeLegacy(const QByteArray& bytes)
{
    return pdvLegacyText(bytes);
}

inline QString periodKey(const AppSession& session, int months)
{
    QString server = session.displayWorkServerUrl();
    // Addresses that differ only in letter case or trailing slashes share one key.
    while (server.endsWith(u'/'))
        server.chop(1);
    // The order and content of these parts fix the hash; changing either makes periods remembered
    // so far unreachable.
    ZuvJsonList parts{ZuvJsonValue(server.toLower()), ZuvJsonValue(session.userId), ZuvJsonValue(session.firmId()),
                      ZuvJsonValue(session.displayPosGod()), ZuvJsonValue(qint64(months))};
    return QStringLiteral("pdv.lastPeriod.") + pdvSha256(zuvCompactJson(ZuvJsonValue(parts)));
}

inline std::optional<int> restorePeriod(const AppSession& session, int months)
{
    if (months != 1 && months != 3)
        return std::nullopt;
    bool ok = false;
    const int v = ZuvPreferences::value(periodKey(session, months)).toInt(&ok);
    // The range follows the length: months 1 allows 1 to 12, months 3 allows 12 / 3 = 4, so a
    // stored 5 gives none.
    if (!ok || v < 1 || v > 12 / months)
        return std::nullopt;
    return v;
}

inline QString newArchiveId()
{
    // Four 32-bit words are 16 random bytes, written as 32 hex digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words, 4);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 16).toHex());
}

inline QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(true);
    return b;
}

// Indexed from 0, so month 3 is kMonths[2].
inline const char* const kMonths[] = {"Januar", "Februar", "Mart",     "April",   "Maj",      "Jun",
                                      "Jul",    "Avgust",  "Septembar", "Oktobar", "Novembar", "Decembar"};

// The workbench's report list.
struct PdvReportEntry
{
    const char* code;
    const char* title;
};
inline const PdvReportEntry kReports[] = {
    {"POPDV", "Obrazac POPDV"},
    {"POPL", "Detaljna lista prema izabranom POPDV stavu"},
    {"POPK", "Detaljni pregled POPDV prema U/I knjigama"},
    {"POPZ", "Detaljna analitika POPDV stavova iz knjiga"},
    {"RECAP", "REKAPITULACIJA"},
    {"ORIGINS", "Veze knjiga sa predlogom EPP / ZE"},
    {"PP", "Obrazac PP PDV - poreska prijava"},
    {"XML", "Izvoz POPDV obrasca u XML formatu → ePorezi"},
    {"EXPORT", "Izvoz celog obračuna u PDF i Excel formatu"},
    {"FOLDER", "Otvori folder obračuna"},
};

// The business year as a whole number; text that is none counts as 0.
inline int businessYear(const AppSession& session)
{
    bool ok = false;
    const int year = session.displayPosGod().trimmed().toInt(&ok);
    return ok ? year : 0;
}

} // namespace zuv::pdv_page_parts
