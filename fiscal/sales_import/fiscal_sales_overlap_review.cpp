/*
 * Shows the operator which days and registers of a new export already hold receipts, and asks
 * whether to go on with the new ones. The coverage and location lists are turned into rows for
 * read-only grids, which both windows build through one helper. ask() waits for the answer, and
 * activating a coverage row meanwhile opens a second window with the locations of the same
 * register and day. That second window is not waited for, so the question under it stays open.
 */
#include "fiscal/sales_import/fiscal_sales_overlap_review.h"

#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales_import/fiscal_sales_dialog_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"

#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace zuv {
namespace {

using fiscal_json::textOf;

// Turns "2024-03-05" into "05.03.2024". Text that is not an ISO date gives an invalid QDate and so
// an empty cell.
QString dayText(const QString& iso)
{
    return QDate::fromString(iso, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
}

// Each entry of a map becomes a cell under the same key, so the column ids used below have to
// match the keys of the lists.
QList<ZuvTableRow> mapRows(const ZuvJsonList& list)
{
    QList<ZuvTableRow> rows;
    for (const ZuvJsonValue& v : list) {
        if (!v.isMap())
            continue;
        ZuvTableRow row;
        // Whole numbers stay numbers in the cell, and every other value is stored as its text.
        for (const ZuvJsonMapEntry& e : v.map().entries())
            row[e.key] = e.value.isInteger() ? QVariant(qint64(e.value.toInteger())) : QVariant(e.value.text());
        rows.append(row);
    }
    return rows;
}

// Text that is not a whole number counts as 0, so such a row is taken to have no earlier receipts
// or duplicates.
int numberOf(const ZuvJsonMap& map, const char* key)
{
    return textOf(map, key).toInt();
}

// A dialog that asks for its size: the parent-anchored surface lays a dialog out at its size hint,
// not at a size it was resized to, and the columns of these lists need the room.
class SizedDialog : public QDialog
{
public:
    SizedDialog(QWidget* parent, QSize size)
        : QDialog(parent)
        , m_size(size)
    {}
    // The larger value is taken for width and height separately: a wanted 850 by 370 with a layout
    // minimum of 900 by 300 gives 900 by 370, so the content is not cut.
    QSize sizeHint() const override { return m_size.expandedTo(QDialog::minimumSizeHint()); }

private:
    QSize m_size;
};

// A read-only grid in a dialog of its own, closed by its one button or Escape.
QDialog* gridDialog(QWidget* parent, const QString& title, const QString& line, QList<ZuvTableRow> rows,
                    QList<ZuvTableColumn> columns, QSize size, std::function<void(int)> onActivate = {})
{
    auto* dialog = new SizedDialog(parent, size);
    // The dialog deletes itself once closed, so callers must not use the pointer after waiting for
    // it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(heading);
    // With an empty line no label is added, so no gap is left under the heading.
    if (!line.isEmpty())
        layout->addWidget(new QLabel(line, dialog));
    auto* grid = new ZuvTable(dialog);
    grid->setObjectName(QStringLiteral("fiscalSalesGrid"));
    ZuvTableConfig config;
    config.columns = std::move(columns);
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    params.onActivate = std::move(onActivate);
    grid->build(std::move(rows), std::move(config), std::move(params));
    // The grid alone has a stretch factor, so it takes the spare height, and the buttons that
    // callers add below keep their own.
    layout->addWidget(grid, 1);
    dialog->resize(size);
    return dialog;
}

} // namespace

FiscalSalesOverlapReview::FiscalSalesOverlapReview(ZuvJsonList coverage, ZuvJsonList locations)
    : m_coverage(std::move(coverage))
    , m_locations(std::move(locations))
{}

// One row with a "previous" count above zero is enough. An empty coverage list gives false.
bool FiscalSalesOverlapReview::hasEarlier() const
{
    for (const ZuvJsonValue& c : m_coverage)
        if (c.isMap() && numberOf(c.map(), "previous") > 0)
            return true;
    return false;
}

QCoro::Task<bool> FiscalSalesOverlapReview::ask(QWidget* parent) const
{
    // The parent can be destroyed while the operator decides, and a QPointer then turns null
    // instead of dangling.
    QPointer<QWidget> owner(parent);
    QList<ZuvTableColumn> columns = {fiscalSalesColumn("cash", "Kasa", 120),
                                     fiscalSalesColumn("date", "Datum", 120),
                                     fiscalSalesColumn("previous", "Ranije evidentirano", 145, true),
                                     fiscalSalesColumn("incoming", "U novom izvozu", 130, true),
                                     fiscalSalesColumn("duplicates", "Duplikati", 100, true),
                                     fiscalSalesColumn("new", "Novi računi", 110, true)};
    // Index 1 is the date column, so this number has to follow any change in the column order.
    columns[1].format = [](const QVariant& v) { return std::optional<QString>(dayText(v.toString())); };
    // The row callback holds copies of both lists, so it does not depend on this review object
    // while the dialog is open.
    const ZuvJsonList rowsOf = m_coverage;
    const ZuvJsonList where = m_locations;
    QDialog* dialog = gridDialog(parent, QStringLiteral("Provera RI-ZUZ preklapanja"),
                                 QStringLiteral("Dan i kasa mogu imati dopunu. Ponovljeni PFR računi neće biti ponovo dodati."),
                                 mapRows(m_coverage), columns, QSize(850, 370), [owner, rowsOf, where](int index) {
                                     if (owner && index >= 0 && index < int(rowsOf.size()))
                                         showDuplicates(owner, rowsOf[size_t(index)].map(), where);
                                 });
    dialog->setObjectName(QStringLiteral("fiscalSalesOverlapReview"));
    auto* cancel = new QPushButton(QStringLiteral("Odustani"), dialog);
    auto* go = new QPushButton(QStringLiteral("Nastavi samo sa novim računima"), dialog);
    ZuvConfirmDialog::styleButton(go, ZuvConfirmDialog::ActionStyle::Filled);
    go->setDefault(true);
    QObject::connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The cast holds because gridDialog() gives every dialog a QVBoxLayout, which is a QBoxLayout.
    static_cast<QBoxLayout*>(dialog->layout())->addLayout(fiscalSalesActionRow({}, {cancel, go}));
    // "Odustani" stands first, but Enter goes on as the filled button says.
    zuvSetInitialFocus(go);
    const int answer = co_await zuvExecDialog(dialog, parent);
    // If the parent has gone, the answer is false even when the dialog was accepted, so the caller
    // does not go on without its window.
    co_return owner && answer == QDialog::Accepted;
}

void FiscalSalesOverlapReview::showDuplicates(QWidget* parent, const ZuvJsonMap& coverage, const ZuvJsonList& locations)
{
    // A row without duplicates has nothing to show, so activating it opens no window.
    if (numberOf(coverage, "duplicates") == 0)
        return;
    ZuvJsonList shown;
    // A location belongs to the row when both the register and the day match. They are compared as
    // text, so a register "1" does not match "01".
    for (const ZuvJsonValue& l : locations)
        if (l.isMap() && textOf(l.map(), "cash") == textOf(coverage, "cash") && textOf(l.map(), "date") == textOf(coverage, "date"))
            shown.push_back(l);
    QDialog* dialog = gridDialog(parent, QStringLiteral("Gde su evidentirani duplikati"), {}, mapRows(shown),
                                 {fiscalSalesColumn("pfr", "PFR broj", 230), fiscalSalesColumn("document", "Dokument", 180),
                                  fiscalSalesColumn("location", "Mesto", 150), fiscalSalesColumn("vnal", "Vrsta naloga", 100),
                                  fiscalSalesColumn("nalog", "Nalog", 90), fiscalSalesColumn("warehouse", "Magacin", 85),
                                  fiscalSalesColumn("kind", "Vrsta", 65), fiscalSalesColumn("number", "Broj", 85)},
                                 QSize(1100, 370));
    dialog->setObjectName(QStringLiteral("fiscalSalesDuplicates"));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Zatvori"), QDialogButtonBox::RejectRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    // Shown without waiting: the review under it stays open for the next row.
    [](QDialog* shownDialog, QPointer<QWidget> owner) -> QCoro::Task<void> {
        // The dialog and its owner come in as parameters, which a coroutine keeps in its own
        // frame. Captures would be lost with the temporary lambda at the first suspension.
        if (owner)
            co_await zuvExecDialog(shownDialog, owner.data());
    }(dialog, QPointer<QWidget>(parent));
}

} // namespace zuv
