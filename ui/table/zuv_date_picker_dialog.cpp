#include "ui/table/zuv_date_picker_dialog.h"

#include "ui/table/zuv_table_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

ZuvKeyboardDatePicker::ZuvKeyboardDatePicker(QDate date, QWidget* parent)
    : QDialog(parent)
    , m_selected(date)
{
    setObjectName(QStringLiteral("zuv-date-picker"));
    setWindowTitle(QStringLiteral("Izbor datuma"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("zuv-dialog-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* head = new QHBoxLayout;
    auto* previous = new QToolButton(this);
    previous->setText(QStringLiteral("‹"));
    previous->setFocusPolicy(Qt::NoFocus);
    auto* next = new QToolButton(this);
    next->setText(QStringLiteral("›"));
    next->setFocusPolicy(Qt::NoFocus);
    m_header = new QLabel(this);
    m_header->setAlignment(Qt::AlignCenter);
    head->addWidget(previous);
    head->addWidget(m_header, 1);
    head->addWidget(next);
    layout->addLayout(head);
    auto* grid = new QGridLayout;
    const QStringList days = {QStringLiteral("P"), QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("Č"),
                              QStringLiteral("P"), QStringLiteral("S"), QStringLiteral("N")};
    for (int i = 0; i < 7; ++i) {
        auto* l = new QLabel(days[i], this);
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, 0, i);
    }
    for (int i = 0; i < 42; ++i) {
        auto* cell = new QToolButton(this);
        cell->setFocusPolicy(Qt::NoFocus);
        cell->setAutoRaise(true);
        cell->setMinimumSize(40, 36);
        grid->addWidget(cell, 1 + i / 7, i % 7);
        connect(cell, &QToolButton::clicked, this, [this, i] { choose(gridStart().addDays(i)); });
        m_cells.append(cell);
    }
    layout->addSpacing(8);
    layout->addLayout(grid);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
    auto* pick = new QPushButton(QStringLiteral("Izaberi"), this);
    cancel->setFocusPolicy(Qt::NoFocus);
    pick->setFocusPolicy(Qt::NoFocus);
    cancel->setAutoDefault(false);
    pick->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(pick);
    layout->addLayout(actions);
    connect(previous, &QToolButton::clicked, this, [this] { changeMonth(-1); });
    connect(next, &QToolButton::clicked, this, [this] { changeMonth(1); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pick, &QPushButton::clicked, this, [this] { choose(m_selected); });
    setMinimumSize(340, 350);
    refresh();
}

QDate ZuvKeyboardDatePicker::gridStart() const
{
    const QDate first(m_selected.year(), m_selected.month(), 1);
    return first.addDays(-(first.dayOfWeek() - 1));
}

QString ZuvKeyboardDatePicker::headerText() const
{
    return m_selected.toString(QStringLiteral("MM.yyyy"));
}

QString ZuvKeyboardDatePicker::cellText(int index) const
{
    return m_cells.value(index) ? m_cells[index]->text() : QString();
}

void ZuvKeyboardDatePicker::changeDay(int delta)
{
    m_selected = m_selected.addDays(delta);
    refresh();
}

void ZuvKeyboardDatePicker::changeMonth(int delta)
{
    // addMonths keeps the day and clamps it to the length of the target month.
    m_selected = m_selected.addMonths(delta);
    refresh();
}

void ZuvKeyboardDatePicker::refresh()
{
    m_header->setText(headerText());
    const QDate start = gridStart();
    for (int i = 0; i < m_cells.size(); ++i) {
        const QDate d = start.addDays(i);
        QToolButton* cell = m_cells[i];
        cell->setText(QString::number(d.day()));
        QFont f = cell->font();
        f.setBold(d == m_selected);
        cell->setFont(f);
        QString style;
        if (d == m_selected)
            style = QStringLiteral("background:#BBDEFB;border-radius:6px;");
        else if (d.month() != m_selected.month())
            style = QStringLiteral("color:#9E9E9E;");
        cell->setStyleSheet(style);
    }
}

void ZuvKeyboardDatePicker::choose(QDate date)
{
    m_result = date;
    accept();
}

void ZuvKeyboardDatePicker::keyPressEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(m_selected);
        return;
    case Qt::Key_Left:
        changeDay(-1);
        return;
    case Qt::Key_Right:
        changeDay(1);
        return;
    case Qt::Key_Up:
        changeDay(-7);
        return;
    case Qt::Key_Down:
        changeDay(7);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

QCoro::Task<std::optional<QDate>> zuvDatePickerKeyboard(QWidget* context, QDate date)
{
    QPointer<ZuvKeyboardDatePicker> picker = new ZuvKeyboardDatePicker(date, context);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(0, picker, [picker] {
        if (picker)
            picker->setFocus(Qt::OtherFocusReason);
    });
    const std::optional<QDate>* result = nullptr;
    std::optional<QDate> chosen;
    QObject::connect(picker, &QDialog::accepted, picker, [&chosen, picker] { chosen = picker->result(); });
    co_await zuvExecDialog(picker, context);
    Q_UNUSED(result);
    co_return chosen;
}

} // namespace zuv
