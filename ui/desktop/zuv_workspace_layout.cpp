/*
 * Stores a user's desktop layout as JSON text in the preferences and fits saved window bounds to
 * the displays present now. Both the layout and its on/off flag hang on one key scoped to the
 * session; without that key reads give nothing or false, while writes throw AppError. Restoring
 * the main window first widens its size limits, then applies the fitted bounds, then maximises if
 * asked.
 */
#include "ui/desktop/zuv_workspace_layout.h"

#include "platform/app_error.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_preferences.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

const QString kNoIdentity = QStringLiteral("Nedostaje identitet korisnika ili uređaja.");

} // namespace

std::optional<QString> ZuvWorkspaceLayout::key(const ZuvDesktopSession& session)
{
    return TableWindowPreferences::scopedKey(session, QStringLiteral("desktop"), QStringLiteral("layout.v1"));
}

std::optional<QJsonObject> ZuvWorkspaceLayout::load(const ZuvDesktopSession& session)
{
    const auto k = key(session);
    if (!k)
        return std::nullopt;
    const QByteArray text = ZuvPreferences::value(*k).toString().toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-numeric version reads as -1 and is refused like any version other than 1.
    if (object.value(QLatin1String("version")).toDouble(-1) != 1 || !object.value(QLatin1String("windows")).isArray())
        return std::nullopt;
    return object;
}

void ZuvWorkspaceLayout::save(const ZuvDesktopSession& session, const QJsonObject& document)
{
    const auto k = key(session);
    if (!k)
        throw AppError(kNoIdentity);
    const QString text = QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
    if (!ZuvPreferences::setValue(*k, text))
        throw AppError(QStringLiteral("Radno okruženje nije sačuvano."));
    // Reached only after the layout was written, so a failed save does not switch the flag on.
    setEnabled(session, true);
}

bool ZuvWorkspaceLayout::enabled(const ZuvDesktopSession& session)
{
    const auto k = key(session);
    // setEnabled() stores a bool; as a string it reads "true" or "false", and an unset value
    // counts as off.
    return k && ZuvPreferences::value(*k + QStringLiteral(".enabled")).toString() == QLatin1String("true");
}

void ZuvWorkspaceLayout::setEnabled(const ZuvDesktopSession& session, bool on)
{
    const auto k = key(session);
    if (!k)
        throw AppError(kNoIdentity);
    if (!ZuvPreferences::setValue(*k + QStringLiteral(".enabled"), on))
        throw AppError(QStringLiteral("Podešavanje radnog okruženja nije sačuvano."));
}

std::optional<QRectF> ZuvWorkspaceLayout::rect(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray list = value.toArray();
    if (list.size() != 4)
        return std::nullopt;
    double n[4];
    for (int i = 0; i < 4; ++i) {
        // Refuses the whole rectangle when one entry is not a finite number, so a string or null
        // never turns into 0.
        if (!list[i].isDouble() || !std::isfinite(list[i].toDouble()))
            return std::nullopt;
        n[i] = list[i].toDouble();
    }
    if (n[2] <= 0 || n[3] <= 0)
        return std::nullopt;
    return QRectF(n[0], n[1], n[2], n[3]);
}

QJsonArray ZuvWorkspaceLayout::rectJson(const QRectF& r)
{
    return QJsonArray{r.left(), r.top(), r.width(), r.height()};
}

QList<QRectF> ZuvWorkspaceLayout::displays()
{
    QList<QRectF> list;
    for (const QScreen* screen : QGuiApplication::screens())
        list.append(QRectF(screen->availableGeometry()));
    return list;
}

QRectF ZuvWorkspaceLayout::fitNative(const QRectF& bounds, const QList<QRectF>& displays)
{
    if (displays.isEmpty())
        return bounds;
    QRectF all = displays.first();
    for (const QRectF& display : displays)
        all = all.united(display);
    const QSizeF size = TableWindowPreferences::fit(bounds.size(), all.size(), QSizeF(640, 600));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the window is larger than the desktop. On one 1920 wide display at 0, an 800
    // wide window saved at 3000 moves to 1120.
    const double left = std::clamp(bounds.left(), all.left(), std::max(all.left(), all.right() - size.width()));
    const double top = std::clamp(bounds.top(), all.top(), std::max(all.top(), all.bottom() - size.height()));
    const QRectF fitted(QPointF(left, top), size);
    // The title corner must land on a display, or the window could not be grabbed any more.
    const QRectF corner(left, top, std::min(size.width(), 160.0), 32);
    // The united rectangle can contain gaps. With displays at (0, 0) sized 1920x1080 and (1920,
    // 400) sized 1280x680, a window at (2000, 0) is inside the union, but its corner touches
    // neither, so it goes to (0, 0).
    for (const QRectF& display : displays) {
        const QRectF overlap = corner.intersected(display);
        if (overlap.width() > 0 && overlap.height() > 0)
            return fitted;
    }
    return QRectF(displays.first().topLeft(), size);
}

void ZuvWorkspaceLayout::allowSpanning(QWidget* mainWindow)
{
    if (!mainWindow)
        return;
    const QList<QRectF> all = displays();
    QSizeF maximum(10000, 10000);
    if (!all.isEmpty()) {
        QRectF united = all.first();
        for (const QRectF& display : all)
            united = united.united(display);
        // Takes the larger value per side: a 12000x2160 desktop gives 12000x10000. The cap below
        // is the largest size Qt accepts for a widget.
        maximum = maximum.expandedTo(united.size());
    }
    mainWindow->setMaximumSize(maximum.toSize().boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
    mainWindow->setMinimumSize(640, 600);
}

void ZuvWorkspaceLayout::restoreNative(QWidget* mainWindow, const QRectF& bounds, bool maximized)
{
    if (!mainWindow)
        return;
    const QList<QRectF> all = displays();
    // The limits come first because setGeometry() is held to them.
    allowSpanning(mainWindow);
    // Leaving the maximised state before the geometry is set makes the fitted bounds the normal
    // ones, to which a window maximised below can return.
    mainWindow->showNormal();
    mainWindow->setGeometry(fitNative(bounds, all).toRect());
    if (maximized)
        mainWindow->showMaximized();
}

} // namespace zuv
