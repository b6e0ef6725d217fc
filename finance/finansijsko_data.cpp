/*
 * Derives the window's permissions from the selected indices, loaded lists and loading flags on
 * each call, with row() as the bounds-checked way in.
 */
#include "finance/finansijsko_data.h"

#include "finance/orders/fin_nalozi_api.h"

namespace zuv {

std::optional<QJsonObject> FinansijskoData::row(int grid) const
{
    const QList<QJsonObject>& list = grid == Types ? types : grid == Orders ? headers : items;
    const int index = selected[grid];
    // An index outlasting a shorter reload, such as 5 with 3 rows, reads as no selection, like -1.
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list[index];
}

QString FinansijskoData::selectedVnal() const
{
    return finText(row(Types), QStringLiteral("VNAL"));
}

QString FinansijskoData::selectedNalog() const
{
    return finText(row(Orders), QStringLiteral("NALOG"));
}

bool FinansijskoData::official() const
{
    // A STATUS of only spaces counts as not official.
    return !finText(row(Orders), QStringLiteral("STATUS")).trimmed().isEmpty();
}

bool FinansijskoData::editable() const
{
    return !readonly && row(Orders).has_value() && !official() && !loading[1] && !loading[2];
}

bool FinansijskoData::typeDeletable() const
{
    // Empty headers prove nothing until headersVnal matches the selected kind; they could belong
    // to the kind shown before.
    return !loading[0] && !loading[1] && headersVnal && *headersVnal == selectedVnal() && headers.isEmpty();
}

} // namespace zuv
