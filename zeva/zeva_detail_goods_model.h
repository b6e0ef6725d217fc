#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

namespace zuv::zevaDetailUi {

// The goods grid's rows, read only as they are shown: ten columns of a dispatch note, thirteen of
// a receipt.
class GoodsModel : public QAbstractTableModel
{
public:
    GoodsModel(QVariantList rows, bool receipt, QObject* parent);

    int rowCount(const QModelIndex& = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return m_receipt ? 13 : 10; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QVariant dispatchText(const QVariantMap& r, int column) const;
    QVariant receiptText(const QVariantMap& r, int column) const;

    QList<QVariantMap> m_rows;
    bool m_receipt;
};

} // namespace zuv::zevaDetailUi
