#pragma once

// The finance window's reads: the order kinds with their item fields, the orders of the selected
// kind, the items of the selected order, and ZUV.INI's labels of the optional codes. Every read of
// orders and items carries a generation, so that a late reply never overwrites a newer one; a
// failed read becomes the window's notice.

#include "app/session/app_session.h"
#include "finance/orders/fin_nalozi_api.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zuv {

class FinansijskoGrids;
class ZuvUserDictionaries;
struct FinansijskoData;

// A member of the window (a QObject only so that a read can tell it went while it waited).
class FinansijskoLoads : public QObject
{
public:
    // `rebuild` shows the window's data again.
    FinansijskoLoads(FinansijskoData& data, AppSession session, FinansijskoGrids& grids, std::function<void()> rebuild);

    // The kinds, selecting `keep` by its code, then their orders.
    QCoro::Task<void> types(std::optional<QString> keep);
    // The orders, selecting `keep` by its number (else, when asked, the nearest one), then its items.
    QCoro::Task<void> headers(std::optional<QString> keep, bool selectPreviousIfMissing);
    // The items; a silent read keeps the shown ones until the new ones come.
    QCoro::Task<void> items(std::optional<qint64> keep, bool silent);
    // ZUV.INI was saved: the optional codes' labels and the object flag are read again.
    QCoro::Task<void> dictionaries();

private:
    void takeDictionaries(const ZuvUserDictionaries& loaded);

    FinansijskoData& m_data;
    AppSession m_session;
    FinNaloziApi m_api;
    FinansijskoGrids& m_grids;
    std::function<void()> m_rebuild;
    bool m_dictionariesLoaded = false;
    int m_dictionariesGeneration = 0;
    int m_headersGeneration = 0;
    int m_itemsGeneration = 0;
};

} // namespace zuv
