#include "vat/pdv_position_selector.h"

#include "legacy/interpreter/zuv_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "vat/pdv_workflow_text.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

QString pdvSelectorPosition(const QString& row)
{
    const qsizetype dash = row.indexOf(QLatin1String(" - "));
    return (dash < 0 ? row : row.left(dash)).trimmed();
}

PdvPositionSelector::PdvPositionSelector(QStringList positions, OnChoose onChoose, QWidget* parent)
    : QWidget(parent)
    , m_positions(std::move(positions))
    , m_onChoose(std::move(onChoose))
{
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Izaberite stav POPDV obrasca za detaljan uvid u knjiženja"), this), 1);
    // A small mark out of the keyboard's way, as in the other dialogs: the keys start on the list,
    // and "Zatvori" and Esc close by keys.
    m_closeIcon = new QToolButton(this);
    zuvSetIconOnly(m_closeIcon, ZuvIcon::Close, QStringLiteral("Zatvori"));
    m_closeIcon->setAccessibleName(QStringLiteral("Zatvori"));
    m_closeIcon->setFocusPolicy(Qt::NoFocus);
    connect(m_closeIcon, &QToolButton::clicked, this, [this] {
        if (!m_working)
            emit closeRequested();
    });
    header->addWidget(m_closeIcon);
    zuvLeaveRoomForHelp(header, column->contentsMargins().right());
    column->addLayout(header);

    m_table = new QTableWidget(int(m_positions.size()), 1, this);
    m_table->setObjectName(QStringLiteral("pdv-popdv-positions"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Stav POPDV obrasca")});
    m_table->setColumnWidth(0, 880);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    for (int r = 0; r < m_positions.size(); ++r)
        m_table->setItem(r, 0, new QTableWidgetItem(m_positions[r]));
    if (!m_positions.isEmpty())
        m_table->setCurrentCell(0, 0);
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { open(row); });
    column->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setAutoDefault(true);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_working)
            emit closeRequested();
    });
    m_show = new QPushButton(QStringLiteral("Prikaži"), this);
    m_show->setAutoDefault(true);
    connect(m_show, &QPushButton::clicked, this, [this] { open(m_table->currentRow()); });
    buttons->addWidget(m_close);
    buttons->addWidget(m_show);
    column->addLayout(buttons);
    setFocusProxy(m_table);
    refresh();
}

void PdvPositionSelector::refresh()
{
    m_closeIcon->setEnabled(!m_working);
    m_close->setEnabled(!m_working);
    m_show->setEnabled(!m_working && m_table->currentRow() >= 0);
}

bool PdvPositionSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Consumed also while a list is being printed, when it does not close the selector.
            if (!m_working)
                emit closeRequested();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            open(m_table->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PdvPositionSelector::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_working)
            emit closeRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> PdvPositionSelector::open(int row)
{
    QPointer<PdvPositionSelector> self(this);
    if (m_working || row < 0 || row >= m_positions.size())
        co_return;
    m_table->setCurrentCell(row, 0);
    m_working = true;
    refresh();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> chosen = m_onChoose(this, pdvSelectorPosition(m_positions[row]));
        co_await std::move(chosen);
    } catch (const ZuvCancelled&) {
        // the user left the print: nothing to show
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        QCoro::Task<void> told = ZuvConfirmDialog::inform(this, QStringLiteral("Izveštaj nije pripremljen: ") + pdvFailureText(failure));
        co_await std::move(told);
        if (!self)
            co_return;
    }
    m_working = false;
    refresh();
    QTimer::singleShot(0, m_table, [table = QPointer<QTableWidget>(m_table)] {
        if (table)
            table->setFocus();
    });
}

QCoro::Task<int> showPdvPositionSelector(QStringList positions, QWidget* context, PdvPositionSelector::OnChoose onChoose,
                                         ZuvDesktopSession session)
{
    if (!context || !context->isVisible())
        throw ZuvCancelled();
    ZuvResizableDialogConfig frame;
    frame.session = std::move(session);
    frame.geometryId = QStringLiteral("pdv-popdv-position");
    frame.initialSize = QSizeF(950, 600);
    frame.minimumSize = QSizeF(320, 240);
    frame.showGeometryHint = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, positions, onChoose](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [positions, onChoose, guard](QWidget* parent) {
                auto* selector = new PdvPositionSelector(positions, onChoose, parent);
                // A detail list being printed holds the selector open, also against its window closing.
                if (guard)
                    guard->setCloseGuard([held = QPointer<PdvPositionSelector>(selector)]() -> QCoro::Task<bool> {
                        co_return !held || !held->working();
                    });
                QObject::connect(selector, &PdvPositionSelector::closeRequested, selector, [guard] {
                    if (guard)
                        guard->finish(0);
                });
                return selector;
            });
        },
        ZuvDialogOptions{false, true, std::nullopt, true, std::nullopt});
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await std::move(closed);
    co_return 0;
}

} // namespace zuv
