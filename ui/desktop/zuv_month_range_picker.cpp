#include "ui/desktop/zuv_month_range_picker.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

namespace zuv {

namespace {
// Puts the list at its opening offset once it is shown: before that its scroll range is empty, and
// on showing it brings its current row into view at the bottom edge.
class OpeningOffset : public QObject
{
public:
    OpeningOffset(QListWidget* list, int offset)
        : QObject(list)
        , m_list(list)
        , m_offset(offset)
    {
        list->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_list && event->type() == QEvent::Show) {
            QTimer::singleShot(0, this, [this] {
                m_list->verticalScrollBar()->setValue(m_offset);
                deleteLater();
            });
        }
        return false;
    }

private:
    QListWidget* m_list;
    int m_offset;
};
} // namespace

QString MonthRangeSelection::label() const
{
    static const char* const names[] = {"Januar", "Februar", "Mart",     "April",   "Maj",      "Jun",
                                        "Jul",    "Avgust",  "Septembar", "Oktobar", "Novembar", "Decembar"};
    return QString::fromLatin1(names[std::clamp(month, 1, 12) - 1]) + u' ' + QString::number(year);
}

QList<MonthRangeSelection> buildMonthRangeOptions(const QDate& reference)
{
    QList<MonthRangeSelection> options;
    for (int year : {reference.year(), reference.year() - 1}) {
        for (int month = 12; month >= 1; --month)
            options.append({year, month});
    }
    return options;
}

QCoro::Task<std::optional<MonthRangeSelection>> showMonthRangePickerDialog(QWidget* context, QDate reference)
{
    const QList<MonthRangeSelection> options = buildMonthRangeOptions(reference);
    int marked = 0;
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].year == reference.year() && options[i].month == reference.month()) {
            marked = i;
            break;
        }
    }
    auto chosen = std::make_shared<std::optional<MonthRangeSelection>>();
    const QSize box(qRound(responsiveDialogWidth(context, 340)), qRound(responsiveDialogHeight(context, 430)));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [options, marked, chosen, box](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Odaberi mesec"));
        auto* list = new QListWidget;
        list->setObjectName(QStringLiteral("monthRangeList"));
        list->setFixedSize(box);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (int i = 0; i < options.size(); ++i) {
            auto* item = new QListWidgetItem(options[i].label());
            item->setSizeHint(QSize(320, 52));
            if (i == marked) {
                QFont f = item->font();
                f.setWeight(QFont::DemiBold);
                item->setFont(f);
                // A light tint of the theme's primary colour, not the selection's solid one.
                QColor tint = list->palette().color(QPalette::Highlight);
                tint.setAlphaF(0.1);
                item->setBackground(tint);
            }
            list->addItem(item);
        }
        // Enter takes the marked month and the arrows start from it, but it opens unselected so
        // that it shows its tint; a row the keys move to is selected as usual.
        list->setCurrentRow(marked, QItemSelectionModel::NoUpdate);
        new OpeningOffset(list, std::max(0, marked * 52 - 104));
        const auto take = [dialog, options, chosen, list] {
            const int row = list->currentRow();
            if (row < 0 || row >= options.size())
                return;
            *chosen = options[row];
            dialog->closeWith(true);
        };
        QObject::connect(list, &QListWidget::itemClicked, dialog, take);
        QObject::connect(list, &QListWidget::itemActivated, dialog, take);
        dialog->setContent(list);
        dialog->addCloseAction(QStringLiteral("Izlaz"), false);
        dialog->setKeyboardActions(true);
        list->setFocus();
        return dialog;
    });
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

} // namespace zuv
