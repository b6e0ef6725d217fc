/*
 * Builds a form from a question map, keeps each answer as text or a tick in its Field, and hands
 * back the values, or nothing on cancel. Typed text enters through userChanged and codes through
 * setSourceValue; both blank the dependent fields and may start resolve, which patches the field
 * definitions. Leaving a text field or accepting checks lookups, waits for a pending resolve and
 * validates last. These steps are coroutines on one form, so a QPointer tells them after a wait
 * whether it still exists, while m_checking and m_resolveCounter keep overlapping runs apart.
 */
#include "reports/screens/zuv_report_parameters.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "app/server/zuv_code_rules.h"
#include "legacy/reports/zuv_parameters.h"
#include "reports/screens/zuv_report_questions.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_parameter_choice.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include <qcoro/qcorotimer.h>

namespace zuv {

namespace rq = report_question;

namespace {

// The code-list entities of the financial tables a parameter may name.
const QHash<QString, QString>& financialEntities()
{
    // The keys are lower case, so a lookup name has to be lowered before it is searched here:
    // "S_OBJ" is found as "s_obj" and read as the entity "objekti".
    static const QHash<QString, QString> kEntities{
        {"s_ss", "porez_usluge"}, {"s_obj", "objekti"}, {"s_s1", "sif_1"}, {"s_s2", "sif_2"}, {"s_s3", "sif_3"},
        {"s_gs", "subanalitika"}, {"s_sub", "subanalitike"}, {"s_sd", "standardna"}, {"s_kl", "kurs"},
        {"s_ks", "kamata"}, {"s_zr", "racuni"}, {"s_aop", "aop"}, {"s_gr", "grupe"}, {"s_tbr", "tarife"},
        {"s_rn", "radni_nalozi"}, {"s_amg", "amortizacione_grupe"}, {"s_rvg", "poreske_grupe"}};
    return kEntities;
}

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

// Only the end is cut. Leading spaces stay because they can be part of a code, as in the padded
// candidates of checkLookup: "   12  " becomes "   12".
QString rightTrimmed(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

bool isTextType(const QVariantMap& def) { return def.value(rq::kType).toString() == QLatin1String("text"); }

// An exact search compares the whole code, case and spaces included. Otherwise the search is
// looked for in "code name" without regard to case, and a blank one matches every row. Without
// trimSearch the typed spaces count: " beo" finds "12 Beograd" but not "12 Novibeograd".
bool matches(const ZuvLookupRow& row, const QString& search, bool exact, bool trimSearch)
{
    if (exact)
        return row.code == search;
    const QString needle = trimSearch ? search.trimmed() : search;
    if ((trimSearch ? needle : search.trimmed()).isEmpty())
        return true;
    return (row.code + QLatin1Char(' ') + row.name).toLower().contains(needle.toLower());
}

QString failureText(const std::exception& e)
{
    // An AppError has its own message as a QString; any other exception offers only what(), which
    // is read as UTF-8.
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// What a picker reads once its form has gone.
QCoro::Task<ZuvLookupPage> noRows()
{
    co_return ZuvLookupPage{};
}

} // namespace

std::optional<QDate> zuvParameterDate(const QString& text)
{
    // Day and month need two digits and the year four, with an optional closing dot: "05.03.2024."
    // is read, "5.3.2024" is not.
    static const QRegularExpression kDate(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})\\.?$"));
    const auto m = kDate.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(3).toInt();
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    // The pattern also lets through days that do not exist, such as 31.02.2024, and the year 0000;
    // both are refused here.
    if (year <= 0 || !date.isValid())
        return std::nullopt;
    return date;
}

bool ZuvReportParameters::Field::readonly() const { return def.value(rq::kReadonly).toBool(); }

ZuvReportParameters::ZuvReportParameters(QVariantMap question, ZuvDesktopSession session, ZuvReportParametersOptions options,
                                         QWidget* parent)
    : QFrame(parent)
    , m_question(std::move(question))
    , m_session(std::move(session))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("zuvReportParameters"));
    setProperty("zuvDialogCard", true);
    for (const QVariant& v : m_question.value(rq::kFields).toList()) {
        Field f;
        f.def = v.toMap();
        f.name = f.def.value(rq::kName).toString();
        f.type = f.def.value(rq::kType).toString();
        const QVariant value = f.def.value(rq::kValue);
        // Only a real bool ticks the box; the text "true" or the number 1 leaves it clear.
        if (f.type == QLatin1String("bool"))
            f.checked = value.typeId() == QMetaType::Bool && value.toBool();
        else if (f.type == QLatin1String("text") && !f.def.contains(rq::kLookup) && !f.def.contains(rq::kChoices))
            f.text = rightTrimmed(value.toString());
        else
            f.text = value.isNull() ? QString() : value.toString();
        m_fields.push_back(std::move(f));
    }
    // The fields must be complete by now, since build makes one row for each and stores the row's
    // widgets in the Field itself.
    build();
    // Runs from the event loop, once the constructor has returned. With the form as the timer's
    // context, the call is dropped if the form is deleted first.
    QTimer::singleShot(0, this, [this] { openingResolve(); });
}

ZuvReportParameters::~ZuvReportParameters() { *m_alive = false; }

void ZuvReportParameters::build()
{
    const ZuvParameterLayout& look = m_options.layout;
    if (!m_options.embedded) {
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
    }
    auto* layout = new QVBoxLayout(this);
    const int margin = m_options.embedded ? 0 : 20;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    if (look.showTitle) {
        auto* title = new QLabel(m_question.contains(rq::kTitle) ? m_question.value(rq::kTitle).toString()
                                                                 : QStringLiteral("Parametri izveštaja"),
                                 this);
        zuvSetDesignFont(title, 18, QFont::Bold);
        title->setObjectName(QStringLiteral("zuvParametersTitle"));
        layout->addWidget(title);
        layout->addSpacing(12);
    }
    auto* form = new QWidget(this);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(look.compact ? 2 : 4);
    for (Field& f : m_fields)
        rows->addWidget(buildField(f));
    // Keeps the rows together at the top when the pane is taller than they are.
    rows->addStretch(1);
    // A long form scrolls under its title, its bar shown whenever there is more to see, or in
    // the gutter its caller asked for.
    if (look.gutterWidth > 0) {
        auto* pane = new ZuvParameterScrollPane(form, look.gutterWidth, look.thumbWidth, false, this);
        pane->scrollArea()->setObjectName(QStringLiteral("zuvParametersFields"));
        layout->addWidget(pane, 1);
    } else {
        QScrollArea* scroll = zuvScrollingContent(form, this);
        scroll->setObjectName(QStringLiteral("zuvParametersFields"));
        layout->addWidget(scroll, 1);
    }

    // The two failure labels and the busy bar are laid out once; refresh decides from the form's
    // state whether they show.
    m_lookupFailureLabel = new QLabel(this);
    m_lookupFailureLabel->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_lookupFailureLabel->setWordWrap(true);
    layout->addWidget(m_lookupFailureLabel);
    m_resolveBusy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    layout->addWidget(m_resolveBusy);
    m_resolveFailureLabel = new QLabel(this);
    m_resolveFailureLabel->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_resolveFailureLabel->setWordWrap(true);
    layout->addWidget(m_resolveFailureLabel);
    layout->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_accept = new QPushButton(m_question.contains(QStringLiteral("accept_label")) ? m_question.value(QStringLiteral("accept_label")).toString()
                                                                                  : QStringLiteral("Prihvati"),
                               this);
    m_accept->setObjectName(QStringLiteral("zuvParametersAccept"));
    m_accept->setStyleSheet(QStringLiteral("QPushButton#zuvParametersAccept { background: #1976D2; color: white; border-radius: 4px; "
                                           "padding: 6px 18px; } QPushButton#zuvParametersAccept:disabled { background: #9E9E9E; }"));
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);
    // Lets eventFilter handle Enter, Escape and the step back to the fields while a button has the
    // focus.
    for (QPushButton* b : {m_cancel, m_accept})
        b->installEventFilter(this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_accept, &QPushButton::clicked, this, [this] { accept(); });
    // The layout's width counts the fields alone, so both margins are added. A width of 500 with
    // margins of 20 gives at most 540 and at least 420; a width of 300 gives 340 for both limits.
    setMaximumWidth(look.maxWidth + 2 * margin);
    setMinimumWidth(qMin(look.maxWidth + 2 * margin, 420));
    // Never taller than 85 % of the screen: the fields scroll instead.
    setMaximumHeight(int(zuvDialogSize(this, ZuvDialogSizeRule{.heightShare = 0.85}, QSizeF(look.maxWidth, QWIDGETSIZE_MAX)).height()));
    // Validates the starting values too, so a required field that opens blank shows its message at
    // once.
    refresh();
}

// Fills in f's widget pointers while building the row. Which of check, choice and edit is set
// decides how focusing, validation and key handling treat the field later.
QWidget* ZuvReportParameters::buildField(Field& f)
{
    const ZuvParameterLayout& look = m_options.layout;
    auto* row = new QWidget(this);
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(1);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    f.row = row;
    f.label = new QLabel(f.def.value(rq::kLabel).toString(), row);
    const QVariant colour = f.def.value(QStringLiteral("label_color"));
    if (colour.canConvert<QColor>() && colour.value<QColor>().isValid())
        f.label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.value<QColor>().name()));
    // The handlers capture the name instead of the Field and look it up when they run.
    const QString name = f.name;
    if (f.type == QLatin1String("bool")) {
        f.check = new QCheckBox(row);
        f.check->setChecked(f.checked);
        f.check->setEnabled(!f.readonly());
        f.check->installEventFilter(this);
        connect(f.check, &QCheckBox::toggled, this, [this, name](bool on) {
            if (Field* g = field(name)) {
                g->checked = on;
                m_edited.insert(name);
                refresh();
            }
        });
        // A leading check puts the box before its label and gives the label the remaining width;
        // otherwise the two share the row in the layout's proportions.
        if (f.def.value(QStringLiteral("leading_check")).toBool()) {
            line->addWidget(f.check);
            line->addWidget(f.label, 1);
        } else {
            line->addWidget(f.label, look.labelFlex);
            line->addWidget(f.check, look.inputFlex, Qt::AlignLeft);
        }
        // A tick box returns before a message label is made, which is why refresh passes over
        // fields without one.
        outer->addLayout(line);
        return row;
    }
    line->addWidget(f.label, look.labelFlex);
    auto* input = new QWidget(row);
    auto* inputLine = new QHBoxLayout(input);
    inputLine->setContentsMargins(0, 0, 0, 0);
    inputLine->setSpacing(2);
    if (f.def.contains(rq::kChoices)) {
        f.choice = makeChoice(f, input);
        inputLine->addWidget(f.choice, 1);
    } else {
        f.edit = new QLineEdit(f.text, input);
        f.edit->setReadOnly(f.readonly());
        f.edit->setAccessibleName(f.def.value(rq::kLabel).toString());
        const int width = f.def.value(rq::kWidth).toInt();
        // QLineEdit cuts its text down to a new limit, so a value that is already too long gets
        // none and is reported by validate instead. With a width of 5, "ABC" gets the limit while
        // "ABCDEFG" stays whole and is flagged.
        if (isTextType(f.def) && width > 0 && f.text.size() <= width)
            f.edit->setMaxLength(width);
        if (look.compact)
            f.edit->setTextMargins(0, -2, 0, -2);
        f.edit->installEventFilter(this);
        // textEdited comes from the user's typing and not from setText, so values written by code
        // do not come back through userChanged.
        connect(f.edit, &QLineEdit::textEdited, this, [this, name](const QString& text) {
            if (Field* g = field(name))
                userChanged(*g, text);
        });
        inputLine->addWidget(f.edit, 1);
        const bool lookup = f.def.contains(rq::kLookup);
        if (lookup || f.type == QLatin1String("date")) {
            f.button = new QToolButton(input);
            // A click leaves the keyboard in the edit, and Tab does not stop at the button.
            f.button->setFocusPolicy(Qt::NoFocus);
            f.button->setToolTip(lookup ? QStringLiteral("Izbor (F2)") : QStringLiteral("Kalendar (F2)"));
            f.button->setAccessibleName(f.button->toolTip());
            f.button->setIcon(zuvIcon(lookup ? ZuvIcon::Search : ZuvIcon::Calendar));
            f.button->setEnabled(!f.readonly());
            connect(f.button, &QToolButton::clicked, this, [this, name, lookup] {
                if (lookup) {
                    pickAndAdvance(name);
                    return;
                }
                calendarAndAdvance(name);
            });
            inputLine->addWidget(f.button);
        }
    }
    line->addWidget(input, look.inputFlex);
    outer->addLayout(line);
    f.message = new QLabel(row);
    f.message->setStyleSheet(QStringLiteral("color: #B3261E;"));
    zuvSetDesignFont(f.message, 11);
    f.message->setAlignment(Qt::AlignRight);
    // Only a message takes a line under its row; a choice field shows its own under itself.
    f.message->hide();
    outer->addWidget(f.message);
    return row;
}

// The first field of that name wins. Null means there is none, which matters when the name comes
// from another field's definition and may point at nothing.
ZuvReportParameters::Field* ZuvReportParameters::field(const QString& name)
{
    for (Field& f : m_fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const ZuvReportParameters::Field* ZuvReportParameters::field(const QString& name) const
{
    // The search changes nothing; the cast only lets both versions share one loop.
    return const_cast<ZuvReportParameters*>(this)->field(name);
}

// Null for the accept and cancel buttons, which eventFilter handles apart from the fields.
ZuvReportParameters::Field* ZuvReportParameters::fieldOf(QObject* widget)
{
    for (Field& f : m_fields)
        if (widget == f.edit || widget == f.check || widget == f.choice)
            return &f;
    return nullptr;
}

QWidget* ZuvReportParameters::input(const QString& name) const
{
    const Field* f = field(name);
    return f ? focusWidget(*f) : nullptr;
}

// The one widget of a row that takes the keyboard. move searches focusOrder for this very pointer,
// so both have to get it from here.
QWidget* ZuvReportParameters::focusWidget(const Field& f) const
{
    if (f.edit)
        return f.edit;
    if (f.check)
        return f.check;
    return f.choice;
}

QString ZuvReportParameters::message(const QString& name) const
{
    const Field* f = field(name);
    // isHidden tells whether the label itself was hidden. A message therefore counts even while
    // the form as a whole is not on screen.
    return f && f->message && !f->message->isHidden() ? f->message->text() : QString();
}

QString ZuvReportParameters::text(const QString& name) const
{
    const Field* f = field(name);
    return f ? f->text : QString();
}

QString ZuvReportParameters::lookupFailure() const { return m_lookupFailure; }
QString ZuvReportParameters::resolveFailure() const { return m_resolveFailure; }

// The rules run in a fixed order and the first broken one gives the message; none means the text
// is valid. The text to judge is passed in, whereas comparisons with other fields read what those
// hold now.
std::optional<QString> ZuvReportParameters::validate(const QVariantMap& def, const QString& text) const
{
    const QString type = def.value(rq::kType).toString();
    const int width = def.value(rq::kWidth).toInt();
    // Spaces at the end do not count towards the width: "ABC  " still fits a width of 3.
    if (type == QLatin1String("text") && width > 0 && rightTrimmed(text).size() > width)
        return QStringLiteral("Najviše %1 znakova").arg(width);
    if (def.value(rq::kRequired).toBool() && blank(text))
        return QStringLiteral("Obavezan unos");
    if (def.contains(rq::kChoices) && !def.value(rq::kChoices).toMap().contains(text))
        return QStringLiteral("Izaberite ponuđenu vrednost");
    if (type == QLatin1String("date") && !blank(text) && !zuvParameterDate(text))
        return QStringLiteral("Unesite datum dd.mm.gggg.");
    const QString name = def.value(rq::kName).toString();
    // The end date is held against I_DOD only when both texts are readable dates. Equal dates
    // pass; 09.03.2024 under a start of 10.03.2024 is refused.
    if (name == QLatin1String("I_DDO")) {
        const Field* from = field(QStringLiteral("I_DOD"));
        if (from && from->type != QLatin1String("bool")) {
            const auto a = zuvParameterDate(from->text);
            const auto b = zuvParameterDate(text);
            if (a && b && *b < *a)
                return QStringLiteral("Datum do ne može biti pre datuma od");
        }
    }
    // An empty text sorts before any other, so a blank upper bound under a set start is refused.
    if (const Field* from = def.contains(rq::kRangeFrom) ? field(def.value(rq::kRangeFrom).toString()) : nullptr;
        from && from->type != QLatin1String("bool") && zuvRangeEndBelowStart(text, from->text))
        return QStringLiteral("Broj do mora biti veći ili jednak broju od");
    if (type == QLatin1String("number")) {
        bool ok = false;
        const double number = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return QStringLiteral("Unesite broj");
    }
    const QVariantMap errors = m_question.value(rq::kErrors).toMap();
    // Messages that came with the question last until the first edit of any field, not just of
    // their own. Until then they stop accept as well.
    if (errors.contains(name) && m_edited.isEmpty())
        return errors.value(name).toString();
    return std::nullopt;
}

// Dates and numbers are answered as the text typed, not converted; lookup codes and choice keys go
// out unchanged.
QVariantMap ZuvReportParameters::values() const
{
    QVariantMap answer;
    for (const Field& f : m_fields) {
        if (f.type == QLatin1String("bool"))
            answer.insert(f.name, f.checked);
        else if (f.type == QLatin1String("text") && !f.def.contains(rq::kLookup) && !f.def.contains(rq::kChoices))
            answer.insert(f.name, rightTrimmed(f.text));
        else
            answer.insert(f.name, f.text);
    }
    return answer;
}

// Unlike values(), this passes on free text with the spaces at its end, so the resolver gets
// exactly what the form holds.
QVariantMap ZuvReportParameters::resolverValues() const
{
    QVariantMap values;
    for (const Field& f : m_fields)
        values.insert(f.name, f.type == QLatin1String("bool") ? QVariant(f.checked) : QVariant(f.text));
    return values;
}

// Messages are worked out anew from the definitions and texts each time, so whatever changes
// either of them has to end with a call here.
void ZuvReportParameters::refresh()
{
    for (Field& f : m_fields) {
        // A choice is passed over because it reports through the validator given to it in
        // makeChoice.
        if (!f.edit || !f.message)
            continue;
        const std::optional<QString> m = validate(f.def, f.text);
        f.message->setText(m.value_or(QString()));
        f.message->setVisible(m.has_value());
    }
    m_lookupFailureLabel->setText(m_lookupFailure);
    m_lookupFailureLabel->setVisible(!m_lookupFailure.isEmpty());
    m_resolveFailureLabel->setText(m_resolveFailure);
    m_resolveFailureLabel->setVisible(!m_resolveFailure.isEmpty());
    m_resolveBusy->setRunning(m_resolving);
    // Invalid fields do not disable the button: accept finds the first of them and puts the focus
    // there.
    m_accept->setEnabled(!m_resolving && m_resolveFailure.isEmpty());
}

// Read-only fields and the cancel button are left out, and accept closes the order, so a step
// forward from the last field reaches it.
QList<QWidget*> ZuvReportParameters::focusOrder() const
{
    QList<QWidget*> order;
    for (const Field& f : m_fields)
        if (!f.readonly())
            order.append(focusWidget(f));
    order.append(m_accept);
    return order;
}

void ZuvReportParameters::focusInitial()
{
    // The opening resolve may take a while. Once the user has clicked or pressed a key, the focus
    // is no longer pulled away.
    if (m_interacted)
        return;
    if (m_options.layout.focusAcceptFirst) {
        m_accept->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (const Field& f : m_fields) {
        QWidget* w = focusWidget(f);
        if (f.readonly() || !w || !w->isEnabled())
            continue;
        w->setFocus(Qt::OtherFocusReason);
        if (f.edit)
            f.edit->setCursorPosition(0);
        return;
    }
    m_accept->setFocus(Qt::OtherFocusReason);
}

void ZuvReportParameters::move(QWidget* from, int step)
{
    // A widget outside the order, such as that of a read-only field, moves nothing.
    const QList<QWidget*> order = focusOrder();
    const int at = int(order.indexOf(from));
    if (at < 0)
        return;
    // The ends do not wrap: with three fields and the accept button at 0 to 3, a step forward from
    // 3 stays at 3 and a step back from 0 stays at 0.
    const int to = qBound(0, at + step, int(order.size()) - 1);
    order.at(to)->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Callers that have already settled the value pass check as false. The name is taken by value
// because the coroutine goes on after the caller's own string may be gone.
QCoro::Task<void> ZuvReportParameters::advance(QString name, bool check)
{
    QPointer<ZuvReportParameters> self(this);
    if (check && !(co_await leaveCheck(name)))
        co_return;
    if (!self)
        co_return;
    // The widget is looked up only after the wait, since a resolve may have replaced a choice
    // meanwhile.
    if (const Field* f = field(name))
        move(focusWidget(*f), 1);
}

// The order matters: checking the lookup can change the code and so start a resolve, and the
// resolve can change the field's rules. Validation therefore comes last, on the field as it stands
// by then.
QCoro::Task<bool> ZuvReportParameters::leaveCheck(QString name)
{
    QPointer<ZuvReportParameters> self(this);
    const Field* f = field(name);
    if (!f)
        co_return true;
    if (f->def.contains(rq::kLookup) && !(co_await checkLookup(name, false)))
        co_return false;
    co_await waitPendingResolve();
    // A failed resolve keeps the user in the field, just as an invalid text does.
    if (!self || m_resolving || !m_resolveFailure.isEmpty())
        co_return false;
    f = field(name);
    co_return !validate(f->def, f->text).has_value();
}

QCoro::Task<void> ZuvReportParameters::waitPendingResolve()
{
    QPointer<ZuvReportParameters> self(this);
    // Looks again every 5 milliseconds. m_resolving stays set while a newer run replaces an older
    // one, so the wait lasts until the newest has ended. The form is tested first because it may
    // be deleted during the sleep.
    while (self && m_resolving)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

ZuvParameterChoiceField* ZuvReportParameters::makeChoice(Field& f, QWidget* parent)
{
    const QString name = f.name;
    ZuvOrderedTexts choices;
    const QVariantMap map = f.def.value(rq::kChoices).toMap();
    // The map runs in the order of its keys as text, so "10" is added before "2".
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        choices.append({it.key(), it.value().toString()});
    // A value that is not among the choices starts as no choice at all, and validate refuses it
    // until one is made.
    const bool known = map.contains(f.text);
    auto* choice = new ZuvParameterChoiceField(choices, known ? std::optional<QString>(f.text) : std::nullopt, parent);
    choice->setDense(m_options.layout.compact);
    // A read-only field, or one without choices, gets no change handler, so nothing is written
    // back from it.
    if (!f.readonly() && !choices.isEmpty())
        choice->setOnChanged([this, name](const QString& code) {
            // Marked as edited before setSourceValue refreshes, so the messages that came with the
            // question are already out of the way.
            m_edited.insert(name);
            setSourceValue(name, code);
            refresh();
        });
    choice->setAfterChoice([this, name] { advance(name, false); });
    // The code passed in is ignored: the Field's own text is judged, which is also what values()
    // answers with.
    choice->setValidator([this, name](const std::optional<QString>&) {
        const Field* g = field(name);
        return g ? validate(g->def, g->text) : std::nullopt;
    });
    choice->installEventFilter(this);
    return choice;
}

// A choice resolved anew (its choices or its value) is drawn anew in its place, keeping the focus.
void ZuvReportParameters::replaceChoice(Field& f)
{
    ZuvParameterChoiceField* old = f.choice;
    QWidget* parent = old->parentWidget();
    const bool focused = old->hasFocus();
    f.choice = makeChoice(f, parent);
    // replaceWidget returns the old layout item to its caller, who has to delete it; the old
    // widget itself is dealt with below.
    if (QLayout* layout = parent->layout())
        delete layout->replaceWidget(old, f.choice);
    old->removeEventFilter(this);
    old->hide();
    // A resolve started by the old widget's own change handler can lead here, so the widget must
    // not be destroyed while that handler may still be running.
    old->deleteLater();
    // A child added to a parent that is already on screen stays hidden until it is shown.
    f.choice->show();
    if (focused)
        f.choice->setFocus(Qt::OtherFocusReason);
}

void ZuvReportParameters::setText(Field& f, const QString& text)
{
    f.text = text;
    // Text that already stands in the edit is not written again, because setText would move the
    // cursor to the end.
    if (f.edit && f.edit->text() != text)
        f.edit->setText(text);
}

void ZuvReportParameters::userChanged(Field& f, const QString& text)
{
    const QString name = f.name;
    f.text = text;
    m_edited.insert(name);
    if (m_options.resolveOn.contains(name))
        resolve(name);
    // A dependent code was chosen under the old value, as an order number is under its order kind,
    // so it is blanked. Only direct dependents are touched: setText does not go on to theirs.
    for (Field& g : m_fields)
        if (g.def.value(rq::kDependsOn).toString() == name)
            setText(g, QString());
    refresh();
}

// The way in for codes from a picker, a choice or a lookup check. It does not mark the field as
// edited; callers do that when the user made the change.
void ZuvReportParameters::setSourceValue(const QString& name, const QString& code)
{
    Field* f = field(name);
    if (!f)
        return;
    const QString before = f->text;
    setText(*f, code);
    // Setting the same code again blanks nothing and resolves nothing, so checking an unchanged
    // field leaves the fields that depend on it alone.
    if (before != code) {
        for (Field& g : m_fields)
            if (g.def.value(rq::kDependsOn).toString() == name)
                setText(g, QString());
        // Comes after the blanking, so the resolver is given the dependents already empty.
        if (m_options.resolveOn.contains(name))
            resolve(name);
    }
    f = field(name);
    // The other end of a range is filled only while it is blank: picking 10 as the start sets a
    // blank end to 10 but leaves an end of 99 as it is. This happens even when the code itself has
    // not changed.
    if (f->def.contains(rq::kFillRange))
        if (Field* to = field(f->def.value(rq::kFillRange).toString()); to && blank(to->text))
            setText(*to, code);
    refresh();
}

// No name stands for the opening run. A named field starts a run only when it is listed in
// resolveOn, and without a resolver nothing happens and m_resolving stays as it is.
QCoro::Task<void> ZuvReportParameters::resolve(std::optional<QString> changed)
{
    if (!m_options.resolve || (changed && !m_options.resolveOn.contains(*changed)))
        co_return;
    QPointer<ZuvReportParameters> self(this);
    // Each run takes the next number. If run 2 starts while run 1 is waiting, run 1 comes back to
    // a counter of 2 and leaves without applying its patches or clearing m_resolving, which by
    // then belongs to run 2.
    const int run = ++m_resolveCounter;
    m_resolving = true;
    m_resolveFailure.clear();
    // Shows the busy bar and disables the accept button before the wait begins.
    refresh();
    try {
        auto resolveTask = m_options.resolve(resolverValues(), changed);
        const QVariantMap patches = co_await resolveTask;
        if (!self || run != m_resolveCounter)
            co_return;
        for (Field& f : m_fields) {
            if (!patches.contains(f.name))
                continue;
            // A patch is merged key by key: what it does not mention keeps its earlier setting,
            // and later validation reads the merged definition. Name and type were copied out at
            // construction, so a patch does not change them.
            const QVariantMap patch = patches.value(f.name).toMap();
            for (auto it = patch.cbegin(); it != patch.cend(); ++it)
                f.def.insert(it.key(), it.value());
            f.label->setText(f.def.value(rq::kLabel).toString());
            if (f.edit)
                f.edit->setReadOnly(f.readonly());
            if (f.check)
                f.check->setEnabled(!f.readonly());
            if (patch.contains(rq::kValue)) {
                const QVariant v = patch.value(rq::kValue);
                if (f.type == QLatin1String("bool")) {
                    f.checked = v.typeId() == QMetaType::Bool && v.toBool();
                    // Without the blocker the toggled handler would count the resolver's tick as
                    // an edit by the user.
                    const QSignalBlocker quiet(f.check);
                    f.check->setChecked(f.checked);
                } else {
                    setText(f, v.isNull() ? QString() : v.toString());
                }
            }
            // Done after the value has been set, so the new widget starts on the patched code.
            if (f.choice && (patch.contains(rq::kChoices) || patch.contains(rq::kValue)))
                replaceChoice(f);
        }
    } catch (const std::exception& e) {
        // The failure of an outdated run is dropped just like its result.
        if (!self || run != m_resolveCounter)
            co_return;
        // Stays on the form and keeps the accept button disabled until the next run starts.
        m_resolveFailure = failureText(e);
    }
    if (self && run == m_resolveCounter) {
        m_resolving = false;
        refresh();
    }
}

// Gives the account whose subanalytics an S_PP field should offer, or none when the field is to be
// read in another way.
std::optional<QString> ZuvReportParameters::accountFor(const Field& f) const
{
    if (f.def.value(rq::kLookup).toString() != QLatin1String("S_PP"))
        return std::nullopt;
    const Field* account = nullptr;
    // A named source field is binding: if it does not exist there is no account, and the first
    // S_KP field is not tried instead.
    if (f.def.contains(rq::kAccountFrom))
        account = field(f.def.value(rq::kAccountFrom).toString());
    else
        for (const Field& g : m_fields)
            if (g.def.value(rq::kLookup).toString() == QLatin1String("S_KP")) {
                account = &g;
                break;
            }
    if (!account || blank(account->text))
        return std::nullopt;
    return account->text;
}

QString ZuvReportParameters::code(const Field& f, const QString& text) const
{
    // Under an account the code belongs to that account's own list, so the partner format does not
    // apply.
    if (accountFor(f))
        return text;
    const QString lookup = f.def.value(rq::kLookup).toString().toUpper();
    std::optional<ZuvCodeKind> kind;
    if (lookup == QLatin1String("S_MAG"))
        kind = ZuvCodeKind::magacin;
    else if (lookup == QLatin1String("S_PP"))
        kind = ZuvCodeKind::partner;
    else if (lookup == QLatin1String("S_ROBA"))
        kind = ZuvCodeKind::roba;
    // Only warehouse, partner and goods lookups have a format rule here; the text of any other
    // stays as typed.
    if (!kind)
        return text;
    return SifarnikRepository::codeRulesSource()
        .rules(m_session.token, m_session.workServerUrl, m_session.firmId, m_session.posGod, QStringLiteral("Parametri izveštaja"))
        .format(*kind, text);
}

// With exact set, only rows whose code equals the search are wanted, as when checking typed text;
// otherwise it is a picker's search. The sources are tried in order: the account's subanalytics,
// the financial tables, order kinds and orders, and finally the general lookup on the server.
QCoro::Task<ZuvLookupPage> ZuvReportParameters::readLookup(QVariantMap def, QString search, bool exact)
{
    QPointer<ZuvReportParameters> self(this);
    const QString lookup = def.value(rq::kLookup).toString();
    const QString lower = lookup.toLower();
    const QString group = [&] {
        const Field* g = def.contains(rq::kGroupFrom) ? field(def.value(rq::kGroupFrom).toString()) : nullptr;
        return g ? g->text : QString();
    }();
    ZuvLookupPage page;
    if (const Field* own = field(def.value(rq::kName).toString()); own)
        if (const std::optional<QString> account = accountFor(*own)) {
            // The account's subanalytics: its partners, or the rows of its own subanalytic kind.
            const SifarnikRepository repository(zuvAppSessionOf(m_session));
            const ZuvAccountSubanalytic target = co_await ZuvSifarnik::subanalyticTarget(repository, *account);
            const auto rows = co_await ZuvSifarnik::subanalyticRows(repository, target.table());
            const int codeColumn = rows->column(QStringLiteral("sifra"));
            const int nameColumn = rows->column(QStringLiteral("naziv"));
            const int tipColumn = rows->column(QStringLiteral("tip"));
            for (qsizetype i = 0; i < rows->size(); ++i) {
                // When the account works with partners every row counts. Otherwise only rows whose
                // tip equals the account's code belong to it, and without a tip column none do.
                if (!target.usesPartners() && (tipColumn < 0 || rows->value(i, tipColumn) != target.amgCode))
                    continue;
                const ZuvLookupRow row{codeColumn >= 0 ? rows->value(i, codeColumn) : QString(),
                                       nameColumn >= 0 ? rows->value(i, nameColumn) : QString(), {}};
                if (exact ? row.code == search
                          : (search.isEmpty() || (row.code + QLatin1Char(' ') + row.name).toLower().contains(search.toLower())))
                    page.rows.append(row);
            }
            co_return page;
        }
    // An S_PP lookup whose group field is filled lists the subanalytics of that group. With a
    // blank group it falls through to the general lookup at the end.
    const bool financialGroup = lookup == QLatin1String("S_PP") && !blank(group);
    if (financialGroup || financialEntities().contains(lower)) {
        const QString entity = financialGroup ? QStringLiteral("subanalitike") : financialEntities().value(lower);
        // Reads a list page by page, asking from the number of rows gathered so far: after a first
        // page of 200 the next request starts at 200. The lambda is a coroutine whose captures
        // live in this local object, so it has to outlive each call, which it does because the
        // calls are awaited here.
        auto readAll = [this](QString entity, QJsonObject parent) -> QCoro::Task<QList<QJsonObject>> {
            QList<QJsonObject> all;
            for (;;) {
                const QJsonObject body{{QStringLiteral("firm_id"), m_session.firmId}, {QStringLiteral("pos_god"), m_session.posGod},
                                       {QStringLiteral("entity"), entity}, {QStringLiteral("parent"), parent},
                                       {QStringLiteral("offset"), int(all.size())}};
                const QString path = QStringLiteral("/sifarnici/financial/list");
                const QString fallback = QStringLiteral("Greška šifarnika");
                const QByteArray method("POST");
                const QList<std::pair<QString, QString>> noQuery;
                const QJsonObject reply = co_await zuvLookupRequest(m_session, method, path, noQuery, body, 60000, fallback);
                for (const QJsonValue& v : reply.value(QStringLiteral("data")).toArray())
                    all.append(v.toObject());
                if (!reply.value(QStringLiteral("more")).toBool())
                    break;
            }
            co_return all;
        };
        QList<QJsonObject> rows;
        if (financialGroup) {
            const QJsonObject parent{{QStringLiteral("sifra"), group}};
            rows = co_await readAll(entity, parent);
        } else if (entity == QLatin1String("subanalitike")) {
            // Without a group there is no single parent to ask under, so the groups are read first
            // and then the rows of each in turn. Groups with a blank code are skipped.
            const QString groups = QStringLiteral("subanalitika");
            const QList<QJsonObject> all = co_await readAll(groups, QJsonObject());
            for (const QJsonObject& g : all)
                if (!zuvLookupText(g.value(QStringLiteral("sifra"))).trimmed().isEmpty())
                    rows.append(co_await readAll(entity, g));
        } else {
            rows = co_await readAll(entity, QJsonObject());
        }
        for (const QJsonObject& r : rows) {
            const ZuvLookupRow row{zuvLookupText(r.value(QStringLiteral("sifra"))), zuvLookupText(r.value(QStringLiteral("naziv"))), {}};
            if (matches(row, search, exact, false))
                page.rows.append(row);
        }
        co_return page;
    }
    const QString upper = lookup.toUpper();
    if (upper == QLatin1String("R_VNAL") || upper == QLatin1String("F_VNAL") || upper == QLatin1String("R_NALOG")
        || upper == QLatin1String("F_NALOG")) {
        // The first letter chooses between goods (R) and finance (F). Names ending in VNAL list
        // the order kinds, the NALOG ones the orders of one kind.
        const bool goods = upper.startsWith(QLatin1Char('R'));
        const QList<std::pair<QString, QString>> scope{{QStringLiteral("firm_id"), m_session.firmId},
                                                       {QStringLiteral("pos_god"), m_session.posGod}};
        QList<ZuvLookupRow> rows;
        if (upper.endsWith(QLatin1String("VNAL"))) {
            std::optional<QList<ZuvLookupRow>>& cache = goods ? m_goodsKinds : m_financeKinds;
            // Read once and kept for as long as the form lives, separately for goods and finance,
            // so later searches filter the kept list without a new request.
            if (!cache) {
                const QString path = goods ? QStringLiteral("/rob/nalozi/vrste") : QStringLiteral("/fin/nalozi/vrste");
                const QString fallback = QStringLiteral("Greška pri čitanju vrsta naloga");
                const QByteArray method("GET");
                const QJsonObject noBody;
                const int timeoutMs = goods ? 30000 : 45000;
                const QJsonObject reply = co_await zuvLookupRequest(m_session, method, path, scope, noBody, timeoutMs, fallback);
                // The cache is a reference into the form, so the form must be known to exist
                // before it is written.
                if (!self)
                    co_return page;
                QList<ZuvLookupRow> kinds;
                for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray()) {
                    const QJsonObject r = v.toObject();
                    // The two services name their keys differently: lower case for goods, upper
                    // case for finance.
                    kinds.append({zuvLookupText(r.value(goods ? QStringLiteral("vnal") : QStringLiteral("VNAL"))),
                                  zuvLookupText(r.value(goods ? QStringLiteral("naziv") : QStringLiteral("NAZIV"))), {}});
                }
                cache = kinds;
            }
            rows = *cache;
        } else {
            const Field* kindField = field(def.value(rq::kDependsOn).toString());
            const QString kind = kindField ? kindField->text : QString();
            // Orders are listed under a kind only. When a lookup check made the call, this text
            // ends in the form's lookup failure label.
            if (blank(kind))
                throw AppError(QStringLiteral("Najpre izaberite vrstu naloga."));
            // The lookup name keeps goods and finance orders of the same kind apart, as in
            // "R_NALOG:10" and "F_NALOG:10".
            const QString key = lookup + QLatin1Char(':') + kind;
            if (!m_orders.contains(key)) {
                const QList<ZuvLookupRow> orders = co_await loadZuvOrderChoices(m_session, goods, kind);
                if (!self)
                    co_return page;
                m_orders.insert(key, orders);
            }
            rows = m_orders.value(key);
            // Only orders with a blank status remain. The filter works on a copy, so the kept list
            // stays complete for another field that asks for the same kind without this
            // restriction.
            if (def.value(rq::kUnofficialOnly).toBool())
                rows.removeIf([](const ZuvLookupRow& r) { return !r.status.trimmed().isEmpty(); });
        }
        for (const ZuvLookupRow& row : rows)
            if (matches(row, search, exact, true))
                page.rows.append(row);
        co_return page;
    }
    // Here the server does the searching, so its rows are taken as they come, and it also says
    // whether there are more than it sent.
    const QJsonObject body{{QStringLiteral("firm_id"), m_session.firmId}, {QStringLiteral("pos_god"), m_session.posGod},
                           {QStringLiteral("table"), lookup}, {QStringLiteral("search"), search}, {QStringLiteral("exact"), exact}};
    const QString path = QStringLiteral("/rob/reports/parameter-lookup");
    const QString fallback = QStringLiteral("Greška šifrarnika");
    const QByteArray method("POST");
    const QList<std::pair<QString, QString>> noQuery;
    const QJsonObject reply = co_await zuvLookupRequest(m_session, method, path, noQuery, body, 30000, fallback);
    for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = v.toObject();
        page.rows.append({zuvLookupText(r.value(QStringLiteral("code"))), zuvLookupText(r.value(QStringLiteral("name"))),
                          zuvLookupText(r.value(QStringLiteral("status")))});
    }
    page.more = reply.value(QStringLiteral("more")).toBool();
    co_return page;
}

// Opens the picker that suits the field and stores the code chosen there; false means it closed
// without one. The field must exist, which checkLookup has tested before calling.
QCoro::Task<bool> ZuvReportParameters::pick(QString name)
{
    QPointer<ZuvReportParameters> self(this);
    const Field* f = field(name);
    // Copied before any wait, since a resolve may patch the field's definition while the picker is
    // open.
    const QVariantMap def = f->def;
    const QString label = def.value(rq::kLabel).toString();
    const QString current = f->text;
    std::optional<QString> chosen;
    const QString lower = def.value(rq::kLookup).toString().toLower();
    const QString group = [&] {
        const Field* g = def.contains(rq::kGroupFrom) ? field(def.value(rq::kGroupFrom).toString()) : nullptr;
        return g ? g->text : QString();
    }();
    const bool financialGroup = def.value(rq::kLookup).toString() == QLatin1String("S_PP") && !blank(group);
    const std::optional<QString> account = accountFor(*f);
    // The code of a row a code-list picker gave back, or none when it closed without one.
    auto codeOf = [](const std::optional<QVariantMap>& row) -> std::optional<QString> {
        if (!row)
            return std::nullopt;
        return ZuvSifarnik::rowCode(*row);
    };
    // The account comes first, even before the caller's own picker; the remaining branches follow
    // the order of readLookup.
    if (account) {
        const SifarnikRepository repository(zuvAppSessionOf(m_session));
        ZuvSifarnikOpenOptions options;
        options.accountCode = *account;
        options.initialCode = current;
        QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(this, repository, QStringLiteral("s_pp"), options);
        chosen = codeOf(co_await std::move(opening));
    } else if (const auto hooks = m_options.codeHooks.value(name); hooks.pick) {
        QCoro::Task<std::optional<QString>> picking = hooks.pick(current);
        chosen = co_await std::move(picking);
    } else if (financialGroup || financialEntities().contains(lower)) {
        const QString entity = financialGroup ? QStringLiteral("subanalitike") : financialEntities().value(lower);
        ZuvFinancialPickerOptions options;
        if (financialGroup)
            options.parent = {{QStringLiteral("sifra"), group}};
        QCoro::Task<std::optional<QVariantMap>> opening =
            openFinancialDictionaryPicker(this, entity, current, zuvAppSessionOf(m_session), options);
        chosen = codeOf(co_await std::move(opening));
    } else if (ZuvSifarnik::entityFor(lower)) {
        const SifarnikRepository repository(zuvAppSessionOf(m_session));
        ZuvSifarnikOpenOptions options;
        options.initialCode = current;
        QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(this, repository, lower, options);
        chosen = codeOf(co_await std::move(opening));
    } else {
        // The picker may call this later, so the loader keeps its own copy of the definition and a
        // QPointer instead of relying on the form being there.
        ZuvLookupLoader loader = [self, def](QString search) {
            return self ? self->readLookup(def, std::move(search), false) : noRows();
        };
        chosen = co_await showZuvParameterLookup(this, label, current, std::move(loader));
    }
    if (!chosen || !self)
        co_return false;
    setSourceValue(name, *chosen);
    m_edited.insert(name);
    // setSourceValue has refreshed already, but before the field was marked as edited. Only this
    // second pass removes the messages that came with the question.
    refresh();
    co_return true;
}

// True means the field holds a code that was found, picked or left to the caller's picker, or that
// it may stay blank. With force the picker opens without looking at the text. A field without a
// lookup gives false, and so does a call made while another check is running.
QCoro::Task<bool> ZuvReportParameters::checkLookup(QString name, bool force)
{
    QPointer<ZuvReportParameters> self(this);
    const Field* f = field(name);
    if (m_checking || !f || !f->def.contains(rq::kLookup))
        co_return false;
    // The field this one depends on is settled first, and it has to be a lookup itself or the
    // inner call gives false. This must come before m_checking is set, otherwise the inner call
    // would return at once.
    if (const QString dependency = f->def.value(rq::kDependsOn).toString(); !dependency.isEmpty() && field(dependency)) {
        if (!(co_await checkLookup(dependency, false)) || !self)
            co_return false;
        // Settling the other field can blank this one, so its text is read only after that.
        f = field(name);
    }
    m_checking = true;
    bool result = false;
    try {
        if (force) {
            result = co_await pick(name);
        } else {
            const QVariantMap def = f->def;
            const QString text = f->text;
            // An optional field may be left blank without asking anyone.
            if (blank(text) && !def.value(rq::kRequired).toBool()) {
                result = true;
            } else {
                bool found = false;
                const ZuvParameterCodeHooks hooks = m_options.codeHooks.value(name);
                // The caller's own search takes the place of readLookup, and the code it returns
                // may differ from the typed one, in which case it replaces it.
                if (hooks.find) {
                    QCoro::Task<std::optional<QString>> finding = hooks.find(text);
                    const std::optional<QString> code = co_await std::move(finding);
                    if (!self)
                        co_return false;
                    const Field* now = field(name);
                    // The user typed on meanwhile: this answer is for a text that is gone.
                    if (!now || now->text != text) {
                        // This exit skips the end of the method, so the guard has to be released
                        // here or no later check could start.
                        m_checking = false;
                        co_return false;
                    }
                    if (code) {
                        setSourceValue(name, *code);
                        found = true;
                    }
                } else if (hooks.pick) {
                    // The typed text stands; the caller resolves it.
                    found = true;
                } else if (!blank(text)) {
                    QStringList candidates{text};
                    // The typed text is tried first, then the same digits padded on the left to
                    // the field's width. With the default width of 5, "12" is tried as "12" and
                    // then as "   12"; text with other characters, or longer than the width, gets
                    // no second try.
                    if (def.value(rq::kNumericFallback).toBool()) {
                        const QString digits = text.trimmed();
                        const int width = def.contains(rq::kWidth) ? def.value(rq::kWidth).toInt() : 5;
                        static const QRegularExpression kDigits(QStringLiteral("^\\d+$"));
                        if (kDigits.match(digits).hasMatch() && digits.size() <= width)
                            candidates.append(digits.rightJustified(width, QLatin1Char(' ')));
                    } else {
                        // The second try is the text in the format the code rules give for this
                        // kind of lookup.
                        candidates.append(code(*f, text));
                    }
                    // Text that is already in its full form would give the same candidate twice
                    // and cost a second read.
                    candidates.removeDuplicates();
                    for (const QString& candidate : candidates) {
                        const ZuvLookupPage page = co_await readLookup(def, candidate, true);
                        if (!self)
                            co_return false;
                        if (!page.rows.isEmpty()) {
                            // The code as stored replaces the typed one: if only "   12" was
                            // found, the form now holds "   12".
                            setSourceValue(name, page.rows.first().code);
                            found = true;
                            break;
                        }
                    }
                }
                if (found) {
                    result = true;
                } else {
                    // Nothing matched, so the picker opens with the typed text, and whether a row
                    // was chosen there becomes the result of the check.
                    QCoro::Task<bool> picking = pick(name);
                    result = co_await picking;
                }
            }
        }
    } catch (const std::exception& e) {
        // A failed read or picker ends as text on the form and as a plain false, so callers need
        // no handling of their own.
        if (self) {
            m_lookupFailure = failureText(e);
            refresh();
        }
        result = false;
    }
    if (!self)
        co_return false;
    m_checking = false;
    // The keyboard returns to the checked field whatever the outcome; callers that advance move on
    // from there.
    if (Field* g = field(name))
        if (QWidget* w = focusWidget(*g))
            w->setFocus(Qt::OtherFocusReason);
    co_return result;
}

// The first focus waits for the opening resolve because that can make fields read-only. Without a
// resolver the wait ends at once and the focus is still set.
QCoro::Task<void> ZuvReportParameters::openingResolve()
{
    QPointer<ZuvReportParameters> self(this);
    co_await resolve(std::nullopt);
    if (self)
        focusInitial();
}

// The new date is checked like a typed one before moving on, since it may break a range rule;
// closing the calendar without a date stays put.
QCoro::Task<void> ZuvReportParameters::calendarAndAdvance(QString name)
{
    QPointer<ZuvReportParameters> self(this);
    if (co_await calendar(name) && self)
        co_await advance(name, true);
}

// Both directions pass the same check, so an invalid field cannot be left backwards with the
// keyboard either.
QCoro::Task<void> ZuvReportParameters::leaveAndMove(QString name, int step)
{
    QPointer<ZuvReportParameters> self(this);
    if (!(co_await leaveCheck(name)) || !self)
        co_return;
    if (const Field* g = field(name))
        move(focusWidget(*g), step);
}

// A picked code may have started a resolve, and the next field is only certain once that has
// ended. The code came from a picker, so advance does not check it again.
QCoro::Task<void> ZuvReportParameters::pickAndAdvance(QString name)
{
    QPointer<ZuvReportParameters> self(this);
    if (!(co_await checkLookup(name, true)) || !self)
        co_return;
    co_await waitPendingResolve();
    if (self && m_resolveFailure.isEmpty())
        co_await advance(name, false);
}

QCoro::Task<bool> ZuvReportParameters::calendar(QString name)
{
    QPointer<ZuvReportParameters> self(this);
    const Field* f = field(name);
    std::optional<QDate> start = zuvParameterDate(f->text);
    // Text that is not a date, or a year outside the calendar's range, opens on today, so the
    // initial date keeps within the limits set below.
    if (!start || start->year() < 1900 || start->year() > 2200)
        start = QDate::currentDate();
    ZuvDatePickerDialog::Options options;
    options.initialDate = *start;
    options.firstDate = QDate(1900, 1, 1);
    options.lastDate = QDate(2200, 12, 31);
    const std::optional<QDate> picked = co_await showZuvDatePicker(this, options);
    if (!picked || !self)
        co_return false;
    Field* g = field(name);
    // Written in the form that zuvParameterDate reads back: 5 March 2024 becomes "05.03.2024".
    setText(*g, picked->toString(QStringLiteral("dd.MM.yyyy")));
    m_edited.insert(name);
    refresh();
    co_return true;
}

QCoro::Task<void> ZuvReportParameters::accept()
{
    QPointer<ZuvReportParameters> self(this);
    // A second press is ignored while a check or resolve is running, after a failed resolve, and
    // once the dialog has been answered.
    if (m_checking || m_resolving || !m_resolveFailure.isEmpty() || m_submitted)
        co_return;
    // The names are gathered up front so that the loop below, which waits between fields, holds no
    // references into the field list.
    const QStringList lookups = [&] {
        QStringList names;
        for (const Field& f : m_fields)
            if (f.def.contains(rq::kLookup))
                names.append(f.name);
        return names;
    }();
    // Lookups are checked in field order, and the first that fails ends the attempt.
    for (const QString& name : lookups) {
        if (!(co_await checkLookup(name, false)) || !self)
            co_return;
    }
    // A check that changed a code may have started a resolve, whose patches must be in place
    // before the final validation.
    co_await waitPendingResolve();
    if (!self || m_resolving || !m_resolveFailure.isEmpty())
        co_return;
    refresh();
    bool valid = true;
    QWidget* first = nullptr;
    for (Field& f : m_fields) {
        // A choice validates through its own widget, and a tick box has no text that could be
        // wrong, so it passes.
        const bool ok = f.choice ? f.choice->validate() : !(f.edit && validate(f.def, f.text));
        if (!ok && !first)
            first = focusWidget(f);
        // The loop runs on after a failure so that the remaining choices validate too; the focus
        // goes to the first bad field only.
        valid = valid && ok;
    }
    if (!valid) {
        if (first)
            first->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    submit(values());
}

void ZuvReportParameters::cancel() { submit(std::nullopt); }

// No answer means cancel. With a caller's handler the form is never marked as submitted, so it can
// answer more than once; a dialog answers only the first time.
void ZuvReportParameters::submit(std::optional<QVariantMap> answer)
{
    if (m_options.onSubmit) {
        m_options.onSubmit(std::move(answer));
        return;
    }
    if (m_submitted)
        return;
    m_submitted = true;
    // An accepted answer is wrapped as a map and stays a valid QVariant even when empty, which
    // sets it apart from the invalid one sent on cancel.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(answer ? QVariant(*answer) : QVariant());
}

bool ZuvReportParameters::eventFilter(QObject* watched, QEvent* event)
{
    // Only noted, not consumed: the press still reaches the widget.
    if (event->type() == QEvent::MouseButtonPress)
        m_interacted = true;
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
    Field* f = fieldOf(watched);
    // Handled before everything else, so it cancels from a choice as well as from the buttons.
    if (key->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    // Accepts from wherever the focus is, except inside a choice, which receives Enter itself.
    if (enter && ctrl && !(f && f->choice)) {
        m_interacted = true;
        accept();
        return true;
    }
    if (watched == m_accept || watched == m_cancel) {
        // Both buttons step back from accept because cancel is not part of the focus order; the
        // step lands on the last field that can be edited.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Backtab) {
            move(m_accept, -1);
            return true;
        }
        if (enter) {
            m_interacted = true;
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }
    if (!f)
        return QFrame::eventFilter(watched, event);
    m_interacted = true;
    const QString name = f->name;
    // Enter moves on like Tab and the down arrow, except in a choice. Shift with Tab arrives as a
    // key of its own, Backtab.
    const bool next = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Down || (enter && !f->choice);
    const bool previous = key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Up;
    // A choice keeps the arrows, Enter and F2 for itself; only Tab and Backtab lead out of it.
    if (f->choice && !(key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
        return QFrame::eventFilter(watched, event);
    // F2 is swallowed too, so neither a picker nor the calendar opens from a read-only field.
    if (f->readonly() && (next || previous || key->key() == Qt::Key_F2))
        return true;
    if (key->key() == Qt::Key_F2 && f->edit) {
        if (f->def.contains(rq::kLookup))
            pickAndAdvance(name);
        else if (f->type == QLatin1String("date"))
            calendarAndAdvance(name);
        return true;
    }
    if (next || previous) {
        // Tick boxes and choices are left at once, without a lookup check or validation; accept
        // validates choices later.
        if (!f->edit) {
            move(focusWidget(*f), next ? 1 : -1);
            return true;
        }
        // The check may have to wait for the server, so the key is consumed now and the focus
        // moves only once the check has passed.
        leaveAndMove(name, next ? 1 : -1);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Receives keys that arrive at the form itself, outside the widgets watched by eventFilter, so
// that Escape and Ctrl with Enter work there too.
void ZuvReportParameters::keyPressEvent(QKeyEvent* event)
{
    m_interacted = true;
    if (event->key() == Qt::Key_Escape) {
        cancel();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers().testFlag(Qt::ControlModifier)) {
        accept();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ZuvReportParameters::mousePressEvent(QMouseEvent* event)
{
    m_interacted = true;
    QFrame::mousePressEvent(event);
}

QCoro::Task<std::optional<QVariantMap>> showZuvReportParameters(QWidget* context, QVariantMap question, ZuvDesktopSession session,
                                                                ZuvReportParametersOptions options)
{
    ZuvDialogOptions dialogOptions;
    dialogOptions.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context, [&](ZuvDialogSurface* parent) { return new ZuvReportParameters(question, session, options, parent); },
        dialogOptions);
    const QVariant result = co_await zuvDialogResult(surface);
    // An invalid result means the form was cancelled; an accepted but empty set of values still
    // comes back as a map.
    co_return result.isValid() ? std::optional<QVariantMap>(result.toMap()) : std::nullopt;
}

} // namespace zuv
