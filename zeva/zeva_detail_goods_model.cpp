/*
 * Turns the goods lines of a dispatch note or a receipt into the cells of a read-only table. The
 * constructor keeps the lines as maps, and m_receipt then decides the headings, the alignment and
 * which of the two text functions data() asks. The column numbers in headerData(), data(),
 * columnCount() and the two switches describe the same layout, so a column moved in one has to be
 * moved in all of them.
 */
#include "zeva/zeva_detail_goods_model.h"

#include "zeva/zeva_detail_values.h"

#include <QStringList>

namespace zuv::zevaDetailUi {

GoodsModel::GoodsModel(QVariantList rows, bool receipt, QObject* parent)
    : QAbstractTableModel(parent)
    , m_receipt(receipt)
{
    m_rows.reserve(rows.size());
    // An entry that is no map is dropped without a trace, so a row number here can be lower than
    // the entry's place in the list passed in.
    for (const QVariant& r : rows) {
        if (r.typeId() == QMetaType::QVariantMap)
            m_rows.append(r.toMap());
    }
}

QVariant GoodsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList despatch{"Rbr", "Šifra", "Naziv", "jm", "Količina", "Barkod / GTIN", "Akcizna kateg.",
                                      "Tip pakovanja/gramaža", "Šifra robne marke", "Šifra kupca"};
    static const QStringList receipt{"Rbr", "Šifra", "GTIN", "Naziv", "Kol. otpr.", "Pristigla", "Primljeno", "Vraćeno", "jm",
                                     "Akcizna", "Pakovanje/gramaža", "Robna marka", "Šifra kupca"};
    // value() gives an empty string for a section outside the list, where at() would assert.
    return (m_receipt ? receipt : despatch).value(section);
}

QVariant GoodsModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole) {
        // Receipt columns 4 to 7 are the four quantities; the dispatch note has just one, in
        // column 4.
        const bool number = m_receipt ? (index.column() == 0 || (index.column() >= 4 && index.column() <= 7))
                                      : (index.column() == 0 || index.column() == 4);
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole)
        return {};
    // at() needs a row below rowCount(); an invalid index, whose row is -1, must not get here.
    const QVariantMap& r = m_rows.at(index.row());
    return m_receipt ? receiptText(r, index.column()) : dispatchText(r, index.column());
}

QVariant GoodsModel::dispatchText(const QVariantMap& r, int column) const
{
    switch (column) {
    case 0: return rowText(r, {"rbr", "rb"});
    case 1: return s(r.value("sifra"));
    case 2: return s(r.value("naziv"));
    case 3: return s(r.value("jm"));
    case 4: return rowText(r, kShipped);
    case 5: return rowText(r, {"barkod", "gtin"});
    case 6: return s(r.value("akcizna_kategorija"));
    case 7: return s(r.value("tip_pakovanja_gramaza"));
    case 8: return s(r.value("sifra_robne_marke"));
    default: return s(r.value("sifra_kupca"));
    }
}

QVariant GoodsModel::receiptText(const QVariantMap& r, int column) const
{
    switch (column) {
    case 0: return rowText(r, {"rbr", "rb"});
    case 1: return s(r.value("sifra"));
    case 2: return rowText(r, {"barkod", "gtin"});
    case 3: return s(r.value("naziv"));
    case 4: return rowText(r, kShipped);
    case 5: return rowText(r, kArrived);
    case 6: return rowText(r, kReceived);
    case 7: return rowText(r, kReturned);
    case 8: return s(r.value("jm"));
    case 9: return s(r.value("akcizna_kategorija"));
    case 10: return s(r.value("tip_pakovanja_gramaza"));
    case 11: return s(r.value("sifra_robne_marke"));
    default: return s(r.value("sifra_kupca"));
    }
}

} // namespace zuv::zevaDetailUi
