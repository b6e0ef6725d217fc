/*
 * Builds the six fixed lists of report destinations and joins them to the page builders that
 * screens register at run time. Two process-wide maps keyed by id hold the registrations, one for
 * plain builders and one for context pages. The lists are rebuilt on each call, and a destination
 * takes a copy of its plain builder at that moment, so one fetched before setBuilder stays without
 * it. Context pages are instead looked up when a page is asked for, and they come before the plain
 * builder.
 */
#include "ui/desktop/zuv_navigation_registry.h"

#include <QHash>
#include <array>
#include <stdexcept>

namespace zuv {

namespace {

using Builder = std::function<QWidget*(const ZuvDesktopSession&, QWidget*)>;

// A function-local static is created on first use, so a registration made during static
// initialisation elsewhere still finds a constructed map. Nothing locks it, so registering and
// reading belong on the same thread.
QHash<QString, Builder>& builders()
{
    static QHash<QString, Builder> map;
    return map;
}

QHash<QString, ZuvNavigationRegistry::ContextPageBuilder>& contextPages()
{
    static QHash<QString, ZuvNavigationRegistry::ContextPageBuilder> map;
    return map;
}

// Each row is id, title, short title and icon, in that order. A null short title falls back to the
// full title: "fin.pkurs" shows "Kursiranje" in both places.
QList<ZuvReportDestination> make(std::initializer_list<std::array<const char*, 4>> rows)
{
    QList<ZuvReportDestination> list;
    for (const auto& row : rows) {
        const QString id = QString::fromUtf8(row[0]);
        const QString title = QString::fromUtf8(row[1]);
        const QString shortTitle = row[2] ? QString::fromUtf8(row[2]) : title;
        // value() returns an empty function for an id with no registration and adds nothing to the
        // map, so a destination without a page is still listed.
        list.append({id, title, shortTitle, QString::fromUtf8(row[3]), builders().value(id)});
    }
    return list;
}

} // namespace

QList<ZuvReportDestination> ZuvNavigationRegistry::warehouse()
{
    return make({{"rob.popis", "Popis", "Popis", "goods"},
                 {"rob.lager", "Lager lista", "Lager", "goods"},
                 {"rob.kartica", "Kartica robe / materijala", "Kartica", "card"}});
}

QList<ZuvReportDestination> ZuvNavigationRegistry::financial()
{
    return make({{"fin.bilans", "Bruto bilans", "Bilans", "account"},
                 {"fin.analitika", "Analitičke kartice", "Anal.kar", "card"},
                 {"fin.partner", "Kartica poslovnog partnera", "PP kart", "people"},
                 {"fin.rekap", "Rekapitulacija partnera", "PP rekap", "groups"},
                 {"fin.obaveze", "Potraživanja i obaveze", "Obaveze", "money"}});
}

// Two entries share the title "Pretraga dokumenata" and its short form, so only the id, "fin.pvd"
// or "rob.search_documents", tells them apart. The prefix of an id does not decide its list: a
// "rob." id stands here among the "fin." ones.
QList<ZuvReportDestination> ZuvNavigationRegistry::financialTools()
{
    return make({{"fin.zlist", "Zaključni list", "Zak.list", "report"},
                 {"fin.skart", "Sintetičke kartice", "Sint.kar", "card"},
                 {"fin.pvd", "Pretraga dokumenata", "Pretraga", "report"},
                 {"rob.search_documents", "Pretraga dokumenata", "Pretraga", "report"},
                 {"fin.ios", "Izvodi otvorenih stavki (IOS-i)", "IOS", "report"},
                 {"fin.kamate", "Obračun kamate", "Kamata", "money"}});
}

QList<ZuvReportDestination> ZuvNavigationRegistry::partnerReports()
{
    return make({{"fin.pskart", "Stanje na svim kontima", nullptr, "report"},
                 {"fin.p2kn", "Uporedni pregled na dva konta", nullptr, "report"},
                 {"fin.pkomp", "Predlog za kompenzaciju", nullptr, "report"},
                 {"fin.pro_rocista", "Potraživanja i obaveze po ročištima", nullptr, "report"},
                 {"fin.akurs", "Kursiranje analitičkih konta", nullptr, "report"},
                 {"fin.pro_o", "Pregled obaveza po ročištima", nullptr, "report"},
                 {"fin.pro_p", "Pregled potraživanja po ročištima", nullptr, "report"},
                 {"fin.prnd", "Neplaćeni računi preko n dana", nullptr, "report"},
                 {"fin.pkurs", "Kursiranje", nullptr, "report"}});
}

QList<ZuvReportDestination> ZuvNavigationRegistry::operational()
{
    return make({{"rob.kepu", "KEP knjiga", "KEP", "report"},
                 {"rob.production.1", "Pregled utroška materijala prema radnom nalogu", nullptr, "report"},
                 {"rob.production.2", "Pregled dokumenata prema radnom nalogu", nullptr, "report"},
                 {"rob.production.3", "Pregled utroška materijala sa normativima prema proizvedenim GP", nullptr, "report"},
                 {"rob.production.4", "Pregled normativa prema proizvedenim GP", nullptr, "report"},
                 {"rob.production.5", "Pregled potrebnog materijala za GP", nullptr, "report"},
                 {"rob.production.6", "Kalkulacija cene koštanja gotovog proizvoda", nullptr, "report"},
                 {"rob.production.series", "Pregled po serijama", nullptr, "report"},
                 {"rob.production.7", "Pregled radnih naloga prema materijalu", nullptr, "report"}});
}

QList<ZuvReportDestination> ZuvNavigationRegistry::commercial()
{
    return make({{"rob.commercial.sales", "Prodaja artikala po mesecima", "Prodaja", "report"},
                 {"rob.commercial.purchases", "Nabavka artikala po mesecima", "Nabavka", "report"}});
}

// All six lists are built before the search begins, and the match is exact and case-sensitive:
// "Fin.bilans" is not found although "fin.bilans" is. The result is a copy, so changing it leaves
// the registry as it was. A new list must be added to this loop, or its ids count as unknown.
ZuvReportDestination ZuvNavigationRegistry::report(const QString& id)
{
    for (const auto& list : {financial(), partnerReports(), financialTools(), warehouse(), commercial(), operational()}) {
        for (const ZuvReportDestination& destination : list) {
            if (destination.id == id)
                return destination;
        }
    }
    throw std::out_of_range("no report destination " + id.toStdString());
}

// Relies on report() throwing for an unknown id, so both give the same answer about what exists.
// It says nothing about whether the destination has a page yet.
bool ZuvNavigationRegistry::contains(const QString& id)
{
    try {
        report(id);
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

// A second registration under the same id replaces the first. The id is not checked against the
// lists, and one that no row carries is stored but reaches no destination.
void ZuvNavigationRegistry::setBuilder(const QString& id, Builder builder)
{
    builders().insert(id, std::move(builder));
}

bool ZuvNavigationRegistry::isContextReport(const QString& id)
{
    // Four of these come from financial() and one from warehouse(). The set is kept by hand: an id
    // missing here has its setContextPage call dropped without an error.
    for (const char* known : {"fin.analitika", "fin.partner", "fin.rekap", "fin.obaveze", "rob.kartica"}) {
        if (id == QLatin1String(known))
            return true;
    }
    return false;
}

void ZuvNavigationRegistry::setContextPage(const QString& id, ContextPageBuilder builder)
{
    if (isContextReport(id))
        contextPages().insert(id, std::move(builder));
}

QWidget* zuvContextReportPage(const QString& id, const ZuvDesktopSession& session, const ZuvReportContext& context,
                              QWidget* parent)
{
    const ZuvNavigationRegistry::ContextPageBuilder builder = contextPages().value(id);
    // Calling an empty std::function would throw, so an unregistered id is answered with null,
    // which lets page() go on to the plain builder.
    return builder ? builder(session, context, parent) : nullptr;
}

QWidget* ZuvReportDestination::page(const ZuvDesktopSession& session, QWidget* parent) const
{
    // The context page is tried first even with nothing selected, so for an id registered both
    // ways the plain builder runs only when the context builder returns null.
    if (QWidget* preset = zuvContextReportPage(id, session, ZuvReportContext(), parent))
        return preset;
    return builder ? builder(session, parent) : nullptr;
}

// Tells from the registrations alone, without building a widget. The plain builder is the copy
// held by this destination, while the context page is read from the map as it stands now.
bool ZuvReportDestination::hasPage() const
{
    return builder || contextPages().value(id);
}

QString ZuvNavigationRegistry::workspaceId(const QString& id)
{
    // The four characters cut off are the "sif." prefix. The id is not checked against the lists,
    // so an unknown one still gets a "report:" name.
    if (id.startsWith(QLatin1String("sif.")))
        return QStringLiteral("dictionary:") + id.mid(4);
    return QStringLiteral("report:") + id;
}

} // namespace zuv
