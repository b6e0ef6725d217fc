#pragma once

#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"

#include <QSet>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace zuv {

// The code-list tables behind the entities that the pickers show (the inverse of
// ZuvSifarnik::entityFor, then the table of a financial list); none for an entity without a table.
std::optional<QString> zuvTableOfEntity(const QString& entity);
// The entities of the financial code-list table: they open on the financial code-list page.
bool zuvIsFinancialDictionary(const QString& entity);

struct ZuvSifarnikPickerOptions
{
    QString initialCode;
    std::optional<QSet<QString>> allowedCodes;
    ZuvPriceLoader priceLoader;
};

// The code-list picker of an entity: refused with a message when the operator may not open the
// list ("Pristup nije dozvoljen", or "Provera pristupa" when the right cannot be read); financial
// lists go to openFinancialDictionaryPicker. The lists the code-list module serves open in its own
// list page in picker mode (when the window holding `context` has the code-list dialogs and no
// price column is asked for), every other list in the plain row picker. A press beside it does not
// close it.
QCoro::Task<std::optional<QVariantMap>> openSifarnikPicker(QWidget* context, QString entity, AppSession session,
                                                           QString title, ZuvSifarnikPickerOptions options = {});

// The code-list module's own picker: which entities it serves, and how it opens one (the operator's
// access already checked).
struct ZuvSifarnikPickerOpener
{
    std::function<bool(const QString& entity)> serves;
    std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* context, QString entity, AppSession session,
                                                          QString title, ZuvSifarnikPickerOptions options)>
        open;
};

struct ZuvFinancialPickerOptions
{
    QString title;
    // Field of the list to value: only rows whose linking field has that value (for subanalytics
    // {sifra: AMG code} keeps the rows whose tip is that code).
    QVariantMap parent;
    std::optional<QSet<QString>> allowedCodes;
};

// The financial code-list picker of an entity in selection mode, after the same access check.
QCoro::Task<std::optional<QVariantMap>> openFinancialDictionaryPicker(QWidget* context, QString entity,
                                                                      QString initialCode, AppSession session,
                                                                      ZuvFinancialPickerOptions options = {});

// How the financial code-list page opens: as a page of its own (a module's menu, the code-list
// home, a restored inner window) and as a picker; without it the financial pickers are the plain
// row picker.
struct ZuvFinancialPageRequest
{
    QString entity;
    QString title;
    bool selectionMode = false;
    QString initialCode;
    std::optional<QSet<QString>> allowedCodes;
    // The page closes: with the picked row in selection mode, else with nothing.
    std::function<void(std::optional<QVariantMap>)> onClose;
};
struct ZuvFinancialDictionaryOpener
{
    std::function<QWidget*(const AppSession& session, ZuvFinancialPageRequest request, QWidget* parent)> page;
    // The picker after the operator's access was checked.
    std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* context, QString entity, QString initialCode,
                                                          AppSession session, ZuvFinancialPickerOptions options)>
        picker;
};

// The price list in picking mode at the initial code: the price-list screen when the window holding
// `context` has it, else the plain row picker of s_cen.
QCoro::Task<std::optional<QVariantMap>> openCenovnik(QWidget* context, AppSession session, QString initialCode);

// The price-list screen as a page: the widget and how its close reaches the caller.
struct ZuvCenovnikPage
{
    QWidget* widget = nullptr;
    std::function<void(std::function<void(std::optional<QVariantMap>)> onClose)> setCloseHandler;
};
// How the price-list module opens its screen.
struct ZuvCenovnikOpener
{
    std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* context, AppSession session, QString initialCode)> pick;
    std::function<ZuvCenovnikPage(const AppSession& session, bool selectionMode, const QString& initialCode, QWidget* parent)> page;
};

// The code-list dialogs a window's fields open on F2 and its code-list pages show, from the modules
// above this one: the code-list module's list page, the financial code-list page and the price-list
// screen. The program gives one to every window (ZuvServices); an empty member keeps that family on
// the plain row picker.
struct ZuvCodeListDialogs
{
    ZuvSifarnikPickerOpener lists;
    ZuvFinancialDictionaryOpener financial;
    ZuvCenovnikOpener priceList;
};

// The code-list dialogs of the window holding `from`. A window without them keeps its fields' own
// plain row picker: that is logged once a window, as a window put together without them.
const ZuvCodeListDialogs* zuvWindowCodeListDialogs(QObject* from);

} // namespace zuv
