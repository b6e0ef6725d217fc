/*
 * Shows one VAT book row in a dialog as a read-only grid, either its POPDV allocation or its
 * document data. One flag, passed down from the dialog call, picks the title, columns, rows,
 * widths and the remembered geometry together. The title, column and row functions only turn a
 * record into text, so they work without a window; the view puts their results into the grid. The
 * dialog call then waits until the surface is closed.
 */
#include "vat/pdv_book_details.h"

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "vat/books/pdv_books.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Pairs of record field and shown title, in display order. The row builder also reads the field's
// name: a "DAT_" prefix makes it a date, so a date field under another name would be shown as
// plain text.
const char* const kDataFields[][2] = {
    {"PIB", "PIB"},
    {"NAZIV", "Naziv partnera"},
    {"ADRESA", "Adresa"},
    {"BRDOK", "Broj dokumenta"},
    {"DAT_DOK", "Datum dokumenta"},
    {"DAT_PRIJ", "Datum prijema"},
    {"DAT_NAL", "Datum naloga"},
    {"VNAL", "Vrsta naloga"},
    {"NALOG", "Nalog u GLK"},
    {"OZNDOK", "Oznaka dokumenta"},
    {"SEF_BOX", "SEF izvor"},
    {"SEF_ID", "SEF ID"},
};

// A missing field and a nil value both become empty text, so callers can pass the result of a
// lookup straight in.
QString plain(const ZuvValue* v)
{
    return v && !v->isNil() ? zuvDisplayText(*v) : QString();
}

// A date as the books show it; the legacy programs' "no date" (01.01.1901) shows empty too.
QString dateText(const ZuvValue* v)
{
    if (!v || v->isNil() || v->kind() == ZuvKind::EmptyDate)
        return {};
    // A date becomes, for example, "08.01.2026". A value of another kind, such as a date kept as
    // text, falls through and is shown as it is.
    if (v->isDate())
        return v->date() == QDate(1901, 1, 1) ? QString() : v->date().toString(QStringLiteral("dd.MM.yyyy"));
    return plain(v);
}

// The dialog's content: the title, the grid and "Zatvori".
class PdvBookDetailsView : public QWidget
{
public:
    // Builds everything at once from the row; nothing is updated later. The column count comes
    // from the titles, so each row of cells must follow the same order.
    PdvBookDetailsView(const ZuvRecord& row, bool positions, QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        auto* title = new QLabel(pdvBookDetailsTitle(row, positions), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        const QStringList headers = pdvBookDetailsColumns(positions);
        const QList<QStringList> rows = pdvBookDetailsRows(row, positions);
        m_grid = new ZuvTable(this);
        m_grid->setObjectName(QStringLiteral("pdv-book-details"));
        const QList<int> widths = positions ? QList<int>{65, 210, 210} : QList<int>{190, 520};
        ZuvTableConfig config;
        for (int c = 0; c < headers.size(); ++c) {
            ZuvTableColumn shown;
            shown.key = QString::number(c);
            shown.title = headers[c];
            shown.width = widths.value(c, 120);
            // In the allocation the number and the amount are right aligned, and the position in
            // column 1 stays left. In the data view all columns are left aligned.
            const bool right = positions && c != 1;
            shown.align = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            config.columns.append(shown);
        }
        // Read only: no row menu and none of the standard row actions.
        config.rowActions = {};
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        QList<ZuvTableRow> shownRows;
        for (const QStringList& cells : rows) {
            ZuvTableRow r;
            // Cells are keyed by column number as text, the same keys the columns got above. A row
            // shorter than the titles gets empty cells.
            for (int c = 0; c < headers.size(); ++c)
                r.insert(QString::number(c), cells.value(c));
            shownRows.append(r);
        }
        ZuvTableParams params;
        params.editable = false;
        params.selectedIndex = 0;
        m_grid->build(shownRows, config, params);
        column->addWidget(m_grid, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        m_close = new QPushButton(QStringLiteral("Zatvori"), this);
        m_close->setAutoDefault(true);
        buttons->addWidget(m_close);
        column->addLayout(buttons);
        // Focus given to the view goes on to the grid, so the keyboard works on the rows from the
        // start.
        setFocusProxy(m_grid);
        zuvSetInitialFocus(m_grid);
    }
    QPushButton* closeButton() const { return m_close; }

private:
    ZuvTable* m_grid = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace

QString pdvBookDetailsTitle(const ZuvRecord& row, bool positions)
{
    // A null record or a missing "BRDOK" is allowed; the title then ends after the separator.
    return (positions ? QStringLiteral("Raspodela POPDV stavova") : QStringLiteral("Podaci dokumenta")) + QStringLiteral(" · ")
           + plain(row ? row->find(u"BRDOK") : nullptr).trimmed();
}

QStringList pdvBookDetailsColumns(bool positions)
{
    return positions ? QStringList{QStringLiteral("R.br."), QStringLiteral("POPDV stav"), QStringLiteral("Iznos")}
                     : QStringList{QStringLiteral("Podatak"), QStringLiteral("Vrednost")};
}

QList<QStringList> pdvBookDetailsRows(const ZuvRecord& row, bool positions)
{
    QList<QStringList> rows;
    if (positions) {
        // The nine positions are numbered fields, PDV_STP_1 with PDV_STI_1 and so on. All nine are
        // returned even when empty, so the row index is always the position number minus one.
        for (int n = 1; n <= 9; ++n) {
            const ZuvValue* amount = row ? row->find(QStringLiteral("PDV_STI_%1").arg(n)) : nullptr;
            // Only a missing or nil amount is left empty; other values go through the books'
            // number and money functions. With "3.2 " and 12345.5 in position 1 the row reads "1",
            // "3.2", "12.345,50".
            rows.append({QString::number(n), plain(row ? row->find(QStringLiteral("PDV_STP_%1").arg(n)) : nullptr).trimmed(),
                         !amount || amount->isNil() ? QString() : PdvBooks::money(PdvBooks::number(amount))});
        }
        return rows;
    }
    for (const auto& field : kDataFields) {
        const ZuvValue* v = row ? row->find(QString::fromLatin1(field[0])) : nullptr;
        rows.append({QString::fromUtf8(field[1]), QLatin1String(field[0]).startsWith(QLatin1String("DAT_")) ? dateText(v) : plain(v)});
    }
    return rows;
}

// Session and row are taken by value because the coroutine outlives the caller's expression. The
// context is used only before the wait.
QCoro::Task<void> showPdvBookDetails(QWidget* context, ZuvDesktopSession session, ZuvRecord row, bool positions)
{
    ZuvResizableDialogConfig frame;
    frame.session = std::move(session);
    frame.geometryId = positions ? QStringLiteral("pdv-book-positions") : QStringLiteral("pdv-book-document");
    frame.initialSize = positions ? QSizeF(560, 530) : QSizeF(780, 530);
    frame.minimumSize = QSizeF(320, 240);
    frame.showGeometryHint = true;
    frame.edgeResize = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, row, positions](ZuvDialogSurface* s) {
            // The guard turns null when the surface is destroyed, so a late click on the button
            // does not reach a deleted object.
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [row, positions, guard](QWidget* parent) {
                auto* view = new PdvBookDetailsView(row, positions, parent);
                QObject::connect(view->closeButton(), &QPushButton::clicked, view, [guard] {
                    if (guard)
                        guard->finish();
                });
                return view;
            });
        },
        ZuvDialogOptions{true, true, std::nullopt, true, std::nullopt});
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    // Resumes once the dialog has a result. The result is dropped, since nothing can be changed
    // here.
    co_await std::move(closed);
}

} // namespace zuv
