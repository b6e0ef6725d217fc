/*
 * Builds the search form and collects what the user edits. The check boxes and the pickers write
 * to m_work as they change, while the four texts stay in their line edits until criteria() reads
 * them. The pickers are coroutines: they change m_work after the user has chosen, then call
 * redrawDates(), which copies the days back to the read-only fields. The constructor installs the
 * column layout first because the build methods append to layout(), and the order of those calls
 * is the order on screen.
 */
#include "erac/window/erac_search_form.h"

#include "erac/window/erac_window_support.h"
#include "ui/desktop/zuv_month_range_picker.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

using namespace erac_window;

namespace {

// An outlined field with its label above it.
QLineEdit* labelledField(QHBoxLayout* row, const QString& label, const QString& name, const QString& value, int stretch)
{
    // The label and the edit are created without a parent. They get one when the row joins the
    // form's layout, so the caller has to add the row there.
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setStyleSheet(QStringLiteral("color:#555555;"));
    zuvSetDesignFont(caption, 13);
    auto* edit = new QLineEdit(value);
    edit->setObjectName(name);
    caption->setBuddy(edit);
    column->addWidget(caption);
    column->addWidget(edit);
    row->addLayout(column, stretch);
    return edit;
}

} // namespace

EracSearchForm::EracSearchForm(const EracSearchCriteria& current, bool inbound, int width, QWidget* parent)
    : QWidget(parent)
    , m_work(current)
{
    setObjectName(QStringLiteral("eracSearchForm"));
    setMinimumWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    buildTexts(current, inbound);
    buildStatuses(current);
    buildPeriod();
    // The day fields are built with empty texts, so the days in m_work first appear here. It has
    // to follow buildPeriod(), which creates the fields.
    redrawDates();
    // The ID field takes the keys when the dialog shows.
    zuvSetInitialFocus(m_id);
}

void EracSearchForm::buildTexts(const EracSearchCriteria& current, bool inbound)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    // The stretch factors 1, 1, 1 and 2 give the partner's name two of the five shares of the
    // row's width.
    m_id = labelledField(row, QStringLiteral("ID"), QStringLiteral("eracSearchId"), current.id, 1);
    m_number = labelledField(row, QStringLiteral("Broj dokumenta"), QStringLiteral("eracSearchNumber"), current.number, 1);
    m_pib = labelledField(row, QStringLiteral("PIB"), QStringLiteral("eracSearchPib"), current.pib, 1);
    m_partner = labelledField(row, inbound ? QStringLiteral("Naziv dobavljača") : QStringLiteral("Naziv kupca"),
                              QStringLiteral("eracSearchPartner"), current.partner, 2);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    // Enter in the partner's name searches; in the other fields it moves on.
    connect(m_partner, &QLineEdit::returnPressed, this, [this] {
        // onApply is looked up at the key press, so it may be set after construction; while it is
        // empty, Enter does nothing here.
        if (onApply)
            onApply();
    });
    for (auto [field, next] : {std::pair{m_id, m_number}, std::pair{m_number, m_pib}, std::pair{m_pib, m_partner}})
        connect(field, &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
}

void EracSearchForm::buildStatuses(const EracSearchCriteria& current)
{
    auto* box = new QGroupBox(QStringLiteral("Status"), this);
    box->setObjectName(QStringLiteral("eracSearchStatuses"));
    box->setStyleSheet(QStringLiteral("QGroupBox { font-weight:bold; border:1px solid #B0B0B0; border-radius:4px; margin-top:10px; padding-top:6px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left:8px; padding:0 3px; }"
                                      "QCheckBox { font-weight:normal; }"));
    auto* flow = new ZuvFlowLayout(box, 4);
    flow->setContentsMargins(8, 8, 8, 8);
    // A status in the criteria that has no label here gets no box. It stays in m_work, and
    // criteria() returns it unchanged.
    for (const auto& [code, label] : statusLabels()) {
        auto* check = new QCheckBox(label, box);
        check->setObjectName(QStringLiteral("eracSearchStatus") + code);
        check->setFixedWidth(180);
        // Set before the connect, so the initial state does not run the handler; m_work already
        // holds these statuses.
        check->setChecked(current.statuses.contains(code));
        // The handler keeps its own copy of the code, because it runs long after the loop's
        // reference is gone.
        connect(check, &QCheckBox::toggled, this, [this, code = code](bool on) {
            if (on)
                m_work.statuses.insert(code);
            else
                m_work.statuses.remove(code);
        });
        flow->addWidget(check);
        m_statuses.append(check);
    }
    // The boxes wrap, so the height this group needs depends on its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    static_cast<QVBoxLayout*>(layout())->addWidget(box);
}

void EracSearchForm::buildPeriod()
{
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_allDates = new QCheckBox(QStringLiteral("Svi datumi"), this);
    m_allDates->setObjectName(QStringLiteral("eracSearchAllDates"));
    // This must come before the connect: the handler calls redrawDates(), which uses m_from and
    // m_to, and both are still null here.
    m_allDates->setChecked(m_work.allDates);
    connect(m_allDates, &QCheckBox::toggled, this, [this](bool all) {
        m_work.allDates = all;
        redrawDates();
    });
    row->addWidget(m_allDates);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Period:"), this));
    const auto dateField = [&](const QString& label, const QString& name) {
        auto* edit = labelledField(row, label, name, QString(), 0);
        // Days come only from the pickers, so no typed text ever has to be parsed.
        edit->setReadOnly(true);
        edit->setFixedWidth(130);
        edit->setPlaceholderText(QStringLiteral("dd.mm.gggg"));
        edit->addAction(zuvIcon(ZuvIcon::Calendar), QLineEdit::TrailingPosition);
        edit->installEventFilter(this);
        return edit;
    };
    m_from = dateField(QStringLiteral("Od"), QStringLiteral("eracSearchFrom"));
    m_to = dateField(QStringLiteral("Do"), QStringLiteral("eracSearchTo"));
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    m_month = new QPushButton(zuvIcon(ZuvIcon::CalendarMonth), QStringLiteral("Odaberi mesec"), this);
    m_month->setObjectName(QStringLiteral("eracSearchMonth"));
    m_month->setAutoDefault(true);
    connect(m_month, &QPushButton::clicked, this, [this] { selectMonth(); });
    static_cast<QVBoxLayout*>(layout())->addWidget(m_month, 0, Qt::AlignLeft);
}

bool EracSearchForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_from && watched != m_to)
        return QWidget::eventFilter(watched, event);
    // A click opens the picker; from the keyboard, Space, Enter or F4 do. Not while "Svi datumi" holds.
    bool open = event->type() == QEvent::MouseButtonPress;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        open = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F4;
    }
    if (!open)
        return QWidget::eventFilter(watched, event);
    // The returned task is not awaited. The coroutine runs until it waits for the picker, and
    // resumes by itself after this filter has returned.
    if (!m_work.allDates)
        pickDate(watched == m_from);
    // The event is consumed even when no picker opens, so Enter on a day field does not travel on
    // to the dialog.
    return true;
}

void EracSearchForm::redrawDates()
{
    const auto shown = [](const std::optional<QDate>& d) { return d ? formatDate(*d) : QString(); };
    // The days stay visible and stored while "Svi datumi" is on, so switching it off brings the
    // same period back. A missing day gives an empty text, which lets the placeholder show.
    m_from->setText(shown(m_work.from));
    m_to->setText(shown(m_work.to));
    // The fields stay in the Tab order; while "Svi datumi" holds they only look inactive.
    const QString look = m_work.allDates ? QStringLiteral("QLineEdit { color:#9E9E9E; background:#F2F2F2; }") : QString();
    m_from->setStyleSheet(look);
    m_to->setStyleSheet(look);
    m_from->setProperty("inactive", m_work.allDates);
    m_to->setProperty("inactive", m_work.allDates);
}

QCoro::Task<void> EracSearchForm::pickDate(bool from)
{
    // The form can be destroyed while the picker is open, so no member may be touched after the
    // wait until self has been checked.
    QPointer<EracSearchForm> self(this);
    const std::optional<QDate> first = from ? m_work.from : m_work.to;
    const std::optional<QDate> second = from ? m_work.to : m_work.from;
    ZuvDatePickerDialog::Options options;
    // Opens on the field's own day, else on the other end, else on today. With "Od" empty and "Do"
    // at 15.03.2024, the picker for "Od" starts at 15.03.2024.
    options.initialDate = first.value_or(second.value_or(QDate::currentDate()));
    options.firstDate = QDate(2021, 1, 1);
    options.lastDate = QDate(QDate::currentDate().year() + 1, 12, 31);
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(this, options);
    const std::optional<QDate> picked = co_await picking;
    if (!self || !picked)
        co_return;
    // Keeps from no later than to. With 10.03. to 20.03., choosing 25.03. as "Od" moves "Do" to
    // 25.03., a period of one day; choosing 15.03. leaves "Do" alone.
    if (from) {
        m_work.from = *picked;
        if (m_work.to && *m_work.to < *picked)
            m_work.to = *picked;
    } else {
        m_work.to = *picked;
        if (m_work.from && *m_work.from > *picked)
            m_work.from = *picked;
    }
    redrawDates();
}

QCoro::Task<void> EracSearchForm::selectMonth()
{
    QPointer<EracSearchForm> self(this);
    QCoro::Task<std::optional<MonthRangeSelection>> picking = showMonthRangePickerDialog(this, QDate::currentDate());
    const std::optional<MonthRangeSelection> month = co_await picking;
    if (!self || !month)
        co_return;
    // Unlike the day fields, this also works while "Svi datumi" is on. The days are stored before
    // the box changes, because its handler redraws at once.
    m_work.from = month->from();
    m_work.to = month->to();
    m_work.allDates = false;
    m_allDates->setChecked(false);
    // Still needed after setChecked(): if the box was already off, toggled is not emitted and
    // nothing has redrawn the new days.
    redrawDates();
}

EracSearchCriteria EracSearchForm::criteria() const
{
    EracSearchCriteria out = m_work;
    out.id = m_id->text().trimmed();
    out.number = m_number->text().trimmed();
    out.pib = m_pib->text().trimmed();
    out.partner = m_partner->text().trimmed();
    // Only the copy loses its days; m_work keeps them, so the form can go on being edited after
    // this call.
    if (out.allDates) {
        out.from.reset();
        out.to.reset();
    }
    return out;
}

} // namespace zuv
