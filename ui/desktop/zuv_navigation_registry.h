#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace zuv {

// The record selected in a module window, handed to the reports that start from it.
struct ZuvReportContext
{
    QString account;
    QString partner;
    QString code; // the article in the goods module
    // A period the report starts with instead of its own default, and whether it runs at once.
    std::optional<QDate> from;
    std::optional<QDate> to;
    bool runAtOnce = false;
    bool operator==(const ZuvReportContext&) const = default;
};

// One report destination of the goods and finance modules.
struct ZuvReportDestination
{
    QString id;
    QString title;
    QString shortTitle;
    QString icon;
    // Builds the report page for a session; the report screens register it (none until they do).
    std::function<QWidget*(const ZuvDesktopSession&, QWidget* parent)> builder;

    // The context page with the empty context when there is one, else the builder's; none without either.
    QWidget* page(const ZuvDesktopSession& session, QWidget* parent) const;
    bool hasPage() const;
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

    // The five reports that start preset from a selected record: "fin.analitika", "fin.partner",
    // "fin.rekap", "fin.obaveze" and "rob.kartica".
    static bool isContextReport(const QString& id);
    using ContextPageBuilder = std::function<QWidget*(const ZuvDesktopSession&, const ZuvReportContext&, QWidget* parent)>;
    // Registered by the report screens; ignored for any other id.
    static void setContextPage(const QString& id, ContextPageBuilder builder);
};

// A context report's page preset from the context; none for any other id or while its screen has
// not registered it, and the caller then uses the destination's own builder.
QWidget* zuvContextReportPage(const QString& id, const ZuvDesktopSession& session, const ZuvReportContext& context,
                              QWidget* parent);

} // namespace zuv
