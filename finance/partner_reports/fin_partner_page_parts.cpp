#include "finance/partner_reports/fin_partner_page_parts.h"

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace zuv {

QCoro::Task<void> finShowModal(QPointer<QDialog> dialog, QWidget* focus)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    focus->setFocus();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

QWidget* finLabelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(label, box));
    column->addWidget(field);
    return box;
}

bool finFillKomercijalisti(QComboBox* box, const QList<FinCode>& komercijalisti, const FinInitInfo& info)
{
    const QString own = info.operatorKomer.trimmed();
    const bool locked = info.restrictedByKomer && !own.isEmpty();
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QStringLiteral("Svi komercijalisti"), QString());
    for (const FinCode& k : komercijalisti)
        box->addItem(k.displayText(), k.sifra.trimmed());
    box->setCurrentIndex(locked ? std::max(0, box->findData(own)) : 0);
    box->setEnabled(!locked);
    return locked;
}

void finFillKonta(QComboBox* box, const QList<FinCode>& konta, const QString& chosen)
{
    const QSignalBlocker block(box);
    box->clear();
    for (const FinCode& k : konta)
        box->addItem(k.displayText(), k.sifra.trimmed());
    box->setCurrentIndex(box->findData(chosen));
}

QTableView* finFooterTable(QWidget* parent, QTableView* table, FinTableModel** model)
{
    auto* footer = new QTableView(parent);
    footer->horizontalHeader()->hide();
    footer->verticalHeader()->hide();
    footer->verticalHeader()->setDefaultSectionSize(36);
    footer->setFixedHeight(38);
    footer->setFocusPolicy(Qt::NoFocus);
    footer->setSelectionMode(QAbstractItemView::NoSelection);
    footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    *model = new FinTableModel(footer);
    footer->setModel(*model);
    QObject::connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, footer->horizontalScrollBar(), &QScrollBar::setValue);
    return footer;
}

void finShowFooter(QTableView* footer, FinTableModel* model, const QList<FinTableModel::Column>& columns, const QStringList& totals, bool shown)
{
    model->reset(
        columns, shown ? 1 : 0, [totals](int, int column) { return totals.value(column); },
        [footer](int, int role) -> QVariant {
            if (role != Qt::FontRole)
                return {};
            QFont f = footer->font();
            f.setBold(true);
            return f;
        });
    for (int i = 0; i < columns.size(); ++i)
        footer->setColumnWidth(i, columns[i].width);
    footer->setVisible(shown);
}

} // namespace zuv
