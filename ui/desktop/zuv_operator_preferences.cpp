/*
 * Reads and writes an operator's small choices as entries in the preferences store, each under a
 * key made of server, user, operator and a suffix. The two switches are plain booleans, while the
 * window options and the PDF view are compact JSON text. Writes go through store(), which turns a
 * refusal into an AppError with a text for the operator. Storing the window options also raises a
 * process-wide counter and emits changed(); the other setters notify nobody.
 */
#include "ui/desktop/zuv_operator_preferences.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

const QString kReportMenu = QStringLiteral(".returnReportMenu");

// Derives a key by swapping the ending of the report menu key, so the scoping by server, user and
// operator is written in one place: "….00042.01.returnReportMenu" becomes "….00042.01.pdfView".
// reportMenuKey must therefore go on ending in kReportMenu. Changing the key format cuts operators
// off from the choices they have already stored.
QString withSuffix(const ZuvDesktopSession& session, const QString& suffix)
{
    QString key = ZuvOperatorPreferences::reportMenuKey(session);
    key.replace(key.indexOf(kReportMenu), kReportMenu.size(), suffix);
    return key;
}

void store(const QString& key, const QVariant& value, const QString& failure)
{
    if (!ZuvPreferences::setValue(key, value))
        throw AppError(failure);
}

bool flag(const QString& key)
{
    // A stored boolean true reads back as the text "true". A missing entry gives an empty string
    // and so counts as off, as does other text such as "1".
    return ZuvPreferences::value(key).toString() == QLatin1String("true");
}

} // namespace

QString ZuvOperatorPreferences::reportMenuKey(const ZuvDesktopSession& session)
{
    // Trailing slashes are dropped so that two spellings of one server address share their
    // settings.
    const QString server = zuvWithoutTrailingSlashes(session.masterServerUrl);
    // As a URI component: everything but the unreserved characters and !'()* is escaped.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(server, "!'()*"));
    return QStringLiteral("zuv.operator.") + encoded + QLatin1Char('.') + session.userId + QLatin1Char('.')
           + session.operId + kReportMenu;
}

QString ZuvOperatorPreferences::documentPreviewKey(const ZuvDesktopSession& session)
{
    return withSuffix(session, QStringLiteral(".detachedDocumentPreview"));
}

QString ZuvOperatorPreferences::windowsKey(const ZuvDesktopSession& session)
{
    return withSuffix(session, QStringLiteral(".windows"));
}

QString ZuvOperatorPreferences::pdfViewKey(const ZuvDesktopSession& session)
{
    return withSuffix(session, QStringLiteral(".pdfView"));
}

bool ZuvOperatorPreferences::returnReportMenu(const ZuvDesktopSession& session)
{
    return flag(reportMenuKey(session));
}

void ZuvOperatorPreferences::setReturnReportMenu(const ZuvDesktopSession& session, bool on)
{
    store(reportMenuKey(session), on, QStringLiteral("Podešavanje nije sačuvano. Pokušajte ponovo."));
}

bool ZuvOperatorPreferences::detachedDocumentPreview(const ZuvDesktopSession& session)
{
    return flag(documentPreviewKey(session));
}

void ZuvOperatorPreferences::setDetachedDocumentPreview(const ZuvDesktopSession& session, bool on)
{
    store(documentPreviewKey(session), on, QStringLiteral("Način pregleda dokumenta nije sačuvan."));
}

QMap<QString, bool> ZuvOperatorPreferences::windowOptions(const ZuvDesktopSession& session)
{
    const QVariant stored = ZuvPreferences::value(windowsKey(session));
    QJsonObject object;
    // No entry at all is normal and leaves the object empty, so both options come out false. An
    // entry that is present but unreadable is an error, unlike in pdfView.
    if (stored.isValid()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw AppError(QStringLiteral("Podešavanje prozora nije ispravno."));
        object = document.object();
    }
    // "desktop" wins whenever it is present, even when false; "applications" is the older name and
    // is read only without it. {"desktop":false,"applications":true} therefore gives false. A
    // value that is not a boolean also reads as false.
    const QJsonValue desktop = object.contains(QLatin1String("desktop")) ? object.value(QLatin1String("desktop"))
                                                                          : object.value(QLatin1String("applications"));
    return {{QStringLiteral("applications"), desktop.toBool(false)}, {QStringLiteral("reports"), false}};
}

void ZuvOperatorPreferences::setWindowOptions(const ZuvDesktopSession& session, bool desktop)
{
    // The entry is replaced whole, not merged, so an older "applications" value disappears with
    // the first write.
    const QJsonObject object{{QStringLiteral("desktop"), desktop}};
    store(windowsKey(session), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)),
          QStringLiteral("Podešavanje prozora nije sačuvano."));
    // Reached only when the write succeeded, since store() throws otherwise. The counter rises
    // before the signal goes out, so a slot that calls changes() sees the new number. Storing the
    // same choice again counts too.
    ZuvOperatorPreferences& self = instance();
    emit self.changed(++self.m_changes);
}

// A missing or damaged entry gives nullopt instead of an exception, so the caller can fall back to
// a default of its own.
std::optional<ZuvPdfView> ZuvOperatorPreferences::pdfView(const ZuvDesktopSession& session)
{
    const QVariant stored = ZuvPreferences::value(pdfViewKey(session));
    if (!stored.isValid())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue zoom = document.object().value(QLatin1String("zoom"));
    // An out-of-range zoom is rejected here, not clamped: 0.5 or 7 discards the whole entry,
    // fitWholePage included. isDouble() also turns away a missing zoom and the string "2".
    if (!zoom.isDouble() || !std::isfinite(zoom.toDouble()) || zoom.toDouble() < 1 || zoom.toDouble() > 5)
        return std::nullopt;
    return ZuvPdfView{document.object().value(QLatin1String("fitWholePage")).toBool(false), zoom.toDouble()};
}

void ZuvOperatorPreferences::setPdfView(const ZuvDesktopSession& session, bool fitWholePage, double zoom)
{
    // Clamping keeps the entry within what pdfView accepts: 9 is stored as 5 and 0.5 as 1.
    // Infinity and NaN become 1; JSON has no number for them, and the entry could not be read
    // back.
    const double stored = std::isfinite(zoom) ? std::clamp(zoom, 1.0, 5.0) : 1.0;
    const QJsonObject object{{QStringLiteral("zoom"), stored}, {QStringLiteral("fitWholePage"), fitWholePage}};
    store(pdfViewKey(session), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)),
          QStringLiteral("Podešavanje PDF prikaza nije sačuvano."));
}

ZuvOperatorPreferences& ZuvOperatorPreferences::instance()
{
    static ZuvOperatorPreferences preferences;
    return preferences;
}

} // namespace zuv
