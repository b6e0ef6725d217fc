#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace zuv {

// One report destination of the goods and finance modules.
struct ZuvReportDestination
{
    QString id;
    QString title;
    QString shortTitle;
    QString icon;
    // Builds the report page for a session; the report screens register it (none until they do).
    std::function<QWidget*(const ZuvDesktopSession&, QWidget* parent)> builder;
};

// Every goods and finance report destination, found by its id. The lists and their order are fixed
// here; the page of each destination is registered by the screen that owns it.
class ZuvNavigationRegistry
{
public:
    static QList<ZuvReportDestination> warehouse();
    static QList<ZuvReportDestination> financial();
    static QList<ZuvReportDestination> financialTools();
    static QList<ZuvReportDestination> partnerReports();
    static QList<ZuvReportDestination> operational();
    static QList<ZuvReportDestination> commercial();

    // The destination of that id, searched in financial, partner reports, financial tools,
    // warehouse, commercial, operational; throws std::out_of_range for an unknown id.
    static ZuvReportDestination report(const QString& id);
    static bool contains(const QString& id);

    static void setBuilder(const QString& id, std::function<QWidget*(const ZuvDesktopSession&, QWidget*)> builder);

    // "sif.partneri" gives "dictionary:partneri"; any other id "report:" and the id.
    static QString workspaceId(const QString& id);
};

} // namespace zuv
