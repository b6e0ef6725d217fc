#pragma once

// A saved SEF record on screen: a return (PPP) as its Appendix 1, Appendix 2 and return tables in
// tabs, with the Appendix 1 analytics; any other record as its fields under their headings, with
// a PDF. And the analytics of a return's positions ("pdv-position-analytics").

#include "platform/zuv_ordered_json.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "vat/workflow/pdv_position_analytics.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuv {

struct PdvFormGroupStates;

struct PdvSavedFormOptions
{
    QList<ZuvJsonMap> fields;            // the record kind's field definitions (path, label, type)
    std::optional<QString> statusText;   // shown for the raw status
    bool allowAnalyticsRefresh = true;
    // A return's analytics (refresh asks SEF again); none for a return not read from SEF.
    std::function<QCoro::Task<PdvPositionAnalytics>(bool refresh)> analyticsLoader;
    std::optional<QString> titleOverride;
    // The opening page's folded record groups (see PdvFormGroupStates); none keeps them in the form.
    std::shared_ptr<PdvFormGroupStates> groupStates;
};

// source: "record", or "system-calculation" for Appendix 1 data given as the document itself.
QCoro::Task<void> showPdvSavedForm(QWidget* context, ZuvDesktopSession session, ZuvJsonMap document, QString id, QString kind,
                                   QString source, QString service, PdvSavedFormOptions options = {});
// The dialog's title for the kind and source.
QString pdvSavedFormTitle(const QString& kind, const QString& source, const QString& id);

// The analytics' rows of the position (all without one) with "Izvezi u CSV", "Sačuvaj izvorni
// fajl" (all rows only) and "PDF"; a failed export or save shows in the dialog's status line.
QCoro::Task<void> showPdvPositionAnalytics(QWidget* context, ZuvDesktopSession session, PdvPositionAnalytics analytics,
                                           std::optional<QString> position);

// Where the analytics dialog saves instead of asking (tests); an empty answer is a cancel.
void pdvSetAnalyticsSaveTarget(std::function<QString(const QString& suggested)> target);

} // namespace zuv
