/*
 * Builds the window that shows a batch of documents as a table, in one of three modes: the
 * proposal before a write, the result after it, or the group an undo would return. The caller
 * fills one view structure, and the title, the summary line, the buttons and the row handling are
 * all derived from it. The dialog itself answers only with accept or reject; opening a row and
 * changing the check box go out through the view's callbacks, and the report is opened from the
 * same rows.
 */
#include "auto_posting/auto_posting_batch_dialog.h"

#include "auto_posting/auto_posting_report.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace zuv {

QString autoPostingBatchTitle(const AutoPostingBatchView& view)
{
    // The delete flag is read only in undo mode, where it chooses between two titles.
    if (view.undoMode)
        return view.deleteGroup ? QStringLiteral("UNDO — poslednja grupa brisanja") : QStringLiteral("UNDO — poslednja grupa knjiženja");
    if (view.resultMode)
        return QStringLiteral("Rezultat knjiženja");
    return QStringLiteral("Predlog knjiženja — ") + view.targetLabel;
}

QString autoPostingBatchSummary(const AutoPostingBatchView& view)
{
    const qsizetype n = view.rows.size();
    const qsizetype k = view.readyCount;
    // The ready count means posted documents here and documents to process in the other modes.
    // With 5 rows and a count of 3 the line ends in "Nije proknjiženo: 2". The count must not
    // exceed the rows, or the remainder turns negative.
    if (view.resultMode)
        return QStringLiteral("Dokumenata: %1 • Proknjiženo: %2 • Nije proknjiženo: %3").arg(n).arg(k).arg(n - k);
    return QStringLiteral("Dokumenata: %1 • %2: %3 • Ostaje neobrađeno: %4")
        .arg(n)
        .arg(view.undoMode ? QStringLiteral("Za vraćanje") : QStringLiteral("Za knjiženje"))
        .arg(k)
        .arg(n - k);
}

QString autoPostingStatusTooltip(const QString& status)
{
    QStringList lines;
    // "A; ;B" gives two lines, A and B, because the blank middle part is dropped. A status of
    // blanks and semicolons gives an empty string, which the status column turns into no tooltip.
    for (const QString& part : status.split(u';')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines.join(u'\n');
}

namespace {

// Wide and tall where there is room; inside a smaller window it takes that window's room (the
// list scrolls), its edges and buttons never cut off.
class BatchDialog : public QDialog
{
public:
    using QDialog::QDialog;
    // Until it is set this is an invalid size of -1 by -1, which leaves the normal hint unchanged.
    // It only raises the hint and sets no minimum, so the window can still be made smaller.
    QSize preferred;
    QSize sizeHint() const override { return QDialog::sizeHint().expandedTo(preferred); }
};

// The order date as a day where it reads as one (ISO or dd.mm.yyyy), else the text as it came.
QVariant orderDay(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    // The first ten characters cut off a time part: "2024-03-05T10:00:00" is read as 2024-03-05.
    // "05.03.2024" fails here and is read by the second format.
    QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    if (!day.isValid())
        day = QDate::fromString(text.left(10), QStringLiteral("dd.MM.yyyy"));
    return day.isValid() ? QVariant(day) : QVariant(text);
}

// One row opens at a time: the second click of a double click, or a click while the document
// loads, would open the same document again over it.
QCoro::Task<void> openOnce(QCoro::Task<void> opening, std::shared_ptr<bool> busy)
{
    // The guard releases the flag when the coroutine ends, also by an exception. Both parameters
    // are taken by value so they live in the coroutine's frame, and the shared flag stays valid
    // even if the dialog is gone by then.
    const auto free = qScopeGuard([busy] { *busy = false; });
    co_await opening;
}

} // namespace

// The dialog is returned built but not shown. Because it deletes itself on closing, a caller that
// keeps it across an await should hold it in a QPointer.
QDialog* autoPostingBatchDialog(QWidget* parent, const AutoPostingBatchView& view)
{
    auto* dialog = new BatchDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("autoPostingBatchDialog"));
    dialog->setWindowTitle(autoPostingBatchTitle(view));
    // The help topic of the dialog, whatever its mode.
    dialog->setProperty("zuvHelpTopic", QStringLiteral("eknjizenje.batch_review"));
    dialog->setProperty("zuvHelpTitle", QStringLiteral("eKnjiženje — pregled predloga i rezultata"));
    dialog->setProperty("zuvHelpPriority", 10);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(dialog->windowTitle(), dialog);
    heading->setObjectName(QStringLiteral("autoPostingBatchTitle"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(heading);
    auto* summary = new QLabel(autoPostingBatchSummary(view), dialog);
    summary->setObjectName(QStringLiteral("autoPostingBatchSummary"));
    layout->addWidget(summary);
    if (view.resultMode) {
        auto* show = new QCheckBox(QStringLiteral("Prikaži rezultat posle uspešnog knjiženja"), dialog);
        show->setObjectName(QStringLiteral("autoPostingShowResult"));
        // Set before the signal is connected, so the starting value does not call the callback.
        show->setChecked(view.showResult);
        show->setEnabled(bool(view.onShowResultChanged));
        if (view.onShowResultChanged)
            QObject::connect(show, &QCheckBox::toggled, dialog, view.onShowResultChanged);
        layout->addWidget(show);
        // A short notice when a change of the box was refused.
        auto* notice = new QLabel(dialog);
        notice->setObjectName(QStringLiteral("autoPostingBatchNotice"));
        notice->setStyleSheet(QStringLiteral("color: #c62828;"));
        notice->setWordWrap(true);
        // While hidden, the notice takes no room in the layout.
        notice->hide();
        layout->addWidget(notice);
    }

    auto* grid = new ZuvTable(dialog);
    QList<ZuvTableRow> shown;
    for (const QVariantMap& row : view.rows) {
        ZuvTableRow line;
        for (const char* key : {"document", "partner", "destination", "vnal", "nalog", "operation", "status"})
            line.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
        line.insert(QStringLiteral("datum"), orderDay(row.value(QStringLiteral("datum"))));
        shown.append(line);
    }
    ZuvTableConfig config;
    config.columns = {autoPostingColumn("document", "Dokument", 165),      autoPostingColumn("partner", "Partner", 190),
                      autoPostingColumn("destination", "Poslovanje", 115), autoPostingColumn("vnal", "Vrsta naloga", 105),
                      autoPostingColumn("nalog", "Nalog", 90),             autoPostingColumn("datum", "Datum naloga", 115, true),
                      autoPostingColumn("operation", "Novi/Dopuna", 185),  autoPostingColumn("status", "Status i kontrola", 340)};
    // This relies on the status being the last column; a column added after it would receive the
    // tooltip instead.
    config.columns.last().tooltip = [](const ZuvTableRow& row) -> std::optional<QString> {
        const QString tip = autoPostingStatusTooltip(row.value(QStringLiteral("status")).toString());
        return tip.isEmpty() ? std::nullopt : std::optional<QString>(tip);
    };
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    if (view.onOpenRow) {
        const QPointer<QDialog> review(dialog);
        const auto opening = std::make_shared<bool>(false);
        // The callback gets the full row from the copied list, not the table's line, so it also
        // has fields the table does not show.
        const auto openAt = [review, rows = view.rows, open = view.onOpenRow, opening](int index) {
            if (!review || *opening || index < 0 || index >= rows.size())
                return;
            *opening = true;
            // A QCoro task starts running inside this call, so the flag has to be raised before
            // it.
            QCoro::Task<void> task = open(rows.at(index), review);
            openOnce(std::move(task), opening);
        };
        params.onActivate = openAt;
        // The tapped line is ignored and the grid's selection is used, because the handler needs
        // an index.
        params.onRowTap = [grid, openAt](const ZuvTableRow&) { openAt(grid->selectedIndex()); };
    }
    grid->build(std::move(shown), std::move(config), std::move(params));
    // A status's findings, one per line, wake soon, stay long enough to be read and wrap at 600.
    ZuvToolTips::setTiming(grid, {350, 30000, 600});
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout();
    // The button Enter presses: go on when there is something to do, else close.
    QPushButton* main = nullptr;
    auto* close = new QPushButton(view.resultMode ? QStringLiteral("Zatvori") : QStringLiteral("Otkaži"), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(close);
    auto* report = new QPushButton(zuvIcon(ZuvIcon::Pdf), QStringLiteral("Izveštaj"), dialog);
    report->setObjectName(QStringLiteral("autoPostingBatchReport"));
    const QPointer<QDialog> guard(dialog);
    // The view is captured by copy, since the button can be pressed long after the caller's view
    // is gone.
    QObject::connect(report, &QPushButton::clicked, dialog, [guard, view] {
        if (guard)
            openAutoPostingReport(guard, view.resultMode, view.firmName, view.rows, view.session, view.year);
    });
    buttons->addWidget(report);
    buttons->addStretch(1);
    if (!view.resultMode) {
        auto* go = new QPushButton((view.undoMode ? QStringLiteral("Vrati (%1)") : QStringLiteral("Nastavi (%1)")).arg(view.readyCount),
                                   dialog);
        go->setObjectName(QStringLiteral("autoPostingBatchGo"));
        // With nothing ready the button reads "Nastavi (0)" and is disabled, and Enter then falls
        // to the closing button, which rejects.
        go->setEnabled(view.readyCount > 0);
        QObject::connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
        buttons->addWidget(go);
        main = go->isEnabled() ? go : close;
    } else {
        main = close;
    }
    main->setDefault(true);
    // The read-only grid would hold the focus and take Enter for itself: the keys start on the
    // button Enter presses.
    zuvSetInitialFocus(main);
    layout->addLayout(buttons);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // A screen with 1000 usable pixels gives 650; one with 600 gives 390, which the next line
    // raises to 420. Without any screen 600 is used.
    const int height = screen ? int(screen->availableGeometry().height() * 0.65) : 600;
    dialog->preferred = QSize(1150, std::max(420, height));
    return dialog;
}

} // namespace zuv
