/*
 * Keeps a map from module code to page builder for the whole process and works out from a session
 * which modules an operator gets. Registration fills the map; offeredModules takes the list that
 * allowedModules builds from the session and drops entries with no builder. Modules must therefore
 * register before the selector asks.
 */
#include "app/desktop/zuv_module_registry.h"

#include <QLatin1Char>
#include <QMap>

namespace zuv {
namespace {

QMap<QString, ZuvModuleRegistry::PageBuilder>& pages()
{
    // Built on the first call, so a page registered during static initialisation in another source
    // file still finds a constructed map.
    static QMap<QString, ZuvModuleRegistry::PageBuilder> map;
    return map;
}

} // namespace

// Registering a code again replaces its earlier builder. Codes are case-sensitive: "F" and "f" are
// separate modules.
void ZuvModuleRegistry::registerPage(const QString& code, PageBuilder builder) { pages().insert(code, std::move(builder)); }
// An unknown code gives an empty std::function, which must be tested before it is called.
ZuvModuleRegistry::PageBuilder ZuvModuleRegistry::page(const QString& code) { return pages().value(code); }
ZuvScopedOverride ZuvModuleRegistry::freshForTests()
{
    return ZuvScopedOverride::replace(pages(), QMap<QString, PageBuilder>());
}

ZuvScopedOverride ZuvModuleRegistry::keepForTests()
{
    const QMap<QString, PageBuilder> now = pages();
    return ZuvScopedOverride::replace(pages(), now);
}



QList<AppModuleInfo> ZuvModuleRegistry::allowedModules(const AppSession& s)
{
    QList<AppModuleInfo> out;
    // Call order is display order. The texts go through fromUtf8 because they hold letters such as
    // "š" and "ž".
    auto add = [&out](bool when, const char* code, const char* title, const char* subtitle, ZuvIcon icon) {
        if (when)
            out.append({QString::fromUtf8(code), QString::fromUtf8(title), QString::fromUtf8(subtitle), icon});
    };
    add(s.canUseFinansijskoApp(), "F", "Finansijsko", "Vrste naloga, knjiženje i glavna knjiga", ZuvIcon::Wallet);
    add(s.canUseRobnoApp(), "R", "Robno", "Vrste naloga, nalozi, dokumenti i stavke", ZuvIcon::Inventory);
    add(s.canUseKasaApp(), "K", "Kasa (POS)", "Prodajna mesta, paragoni i rezervacije", ZuvIcon::PointOfSale);
    add(s.canUseZaradeApp(), "Z", "Zarade", "Modul u pripremi", ZuvIcon::Payments);
    add(s.canUseFinansijsko(), "f", "Finansijski izveštaji", "Bruto bilans i ostali finansijski izveštaji", ZuvIcon::Chart);
    add(s.canUseRobno(), "r", "Robni izveštaji", "Lager lista, kartica robe i robni izveštaji", ZuvIcon::StackedBoxes);
    add(s.canUseEracuni(), "e", "eRačuni", "Modul za eRačune", ZuvIcon::ReceiptLong);
    add(s.canUseEotpremnice(), "o", "eOtpremnice", "Otpremnice, prijemnice, SEF statusi i dokumenti", ZuvIcon::Lorry);
    add(s.canUseFiskalni(), "x", "Fiskalni računi", "Pregled i obrada fiskalnih računa", ZuvIcon::PointOfSale);
    // Code lists come with any one of these rights: operApl "e" alone is enough, while the till or
    // payroll right alone is not.
    const bool codeLists = s.canUseFinansijskoApp() || s.canUseRobnoApp() || s.canUseFinansijsko() || s.canUseRobno()
        || s.operApl.contains(QLatin1Char('e')) || s.operApl.contains(QLatin1Char('o'));
    add(codeLists, "sifarnici", "Šifarnici", "Magacini, poslovni partneri i roba", ZuvIcon::MenuBook);
    return out;
}

QList<AppModuleInfo> ZuvModuleRegistry::offeredModules(const AppSession& session)
{
    QList<AppModuleInfo> out;
    for (const AppModuleInfo& m : allowedModules(session)) {
        if (page(m.code))
            out.append(m);
    }
    return out;
}

} // namespace zuv
