/*
 * Asks for the company and filing data that go into the XML tax return, and hands them back to an
 * awaiting caller. The form builds its rows from one list of keys, checks them when the main
 * button is clicked, and emits either the accepted parameters or a cancellation. The coroutine
 * below shows the form in a resizable dialog, stores the accepted parameters in shared state, and
 * closes the dialog with true or false. The period is fixed by the caller; the form only displays
 * it and passes it on.
 */
#include "vat/pdv_xml_dialog.h"

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "vat/pdv_page_support.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace zuv {

namespace {

// Paired by position with PdvXmlForm::keys(): the label at index 8 belongs to "filed". Adding,
// removing or moving an entry must be done in both lists. The texts are UTF-8.
const char* const kLabels[] = {"Naziv firme",
                               "PIB",
                               "Adresa",
                               "Mesto",
                               "Organizaciona jedinica / filijala",
                               "Šifra opštine",
                               "Odgovorno lice",
                               "Elektronska pošta",
                               "Datum prijave (GGGG-MM-DD)",
                               "Tip podnosioca (1 ili 2)",
                               "ID prijave koja se menja (0 za novu)"};


// An ISO 8601 date, optionally with a time after it.
QDate filingDate(const QString& text)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date;
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    return moment.isValid() ? moment.date() : QDate();
}

} // namespace

// This order sets the rows on screen, the labels beside them and the positions in m_fields, so
// field() can look an edit up by the index of its key.
const QStringList& PdvXmlForm::keys()
{
    static const QStringList list{QStringLiteral("name"),   QStringLiteral("pib"),       QStringLiteral("address"),
                                  QStringLiteral("city"),   QStringLiteral("branch"),    QStringLiteral("municipality"),
                                  QStringLiteral("person"), QStringLiteral("email"),     QStringLiteral("filed"),
                                  QStringLiteral("submitter"), QStringLiteral("replacedId")};
    return list;
}

PdvXmlForm::PdvXmlForm(const ZuvJsonMap& identity, QDate from, QDate to, int periodMonths, QWidget* parent)
    : QWidget(parent)
    , m_from(from)
    , m_to(to)
    , m_periodMonths(periodMonths)
{
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Podaci za XML prijavu ePorezi"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(new QLabel(from.toString(Qt::ISODate) + QStringLiteral(" — ") + to.toString(Qt::ISODate)
                                     + QStringLiteral(" · ") + QString::number(periodMonths) + QStringLiteral(" mesec(a)"),
                                 this));

    auto* scroll = new QScrollArea(this);
    // The rows follow the width of the dialog, so no sideways scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* form = new QFormLayout(list);
    for (qsizetype i = 0; i < keys().size(); ++i) {
        const QString& key = keys()[i];
        auto* edit = new QLineEdit(list);
        edit->setObjectName(QStringLiteral("pdv-xml-") + key);
        // Three fields belong to the filing and start with defaults: today, type 1, and 0 for a
        // new return. The rest are filled from the identity map under the same key, so the key
        // names must match that map.
        if (key == u"filed")
            edit->setText(QDate::currentDate().toString(Qt::ISODate));
        else if (key == u"submitter")
            edit->setText(QStringLiteral("1"));
        else if (key == u"replacedId")
            edit->setText(QStringLiteral("0"));
        else
            edit->setText(pdvJsonText(identity, key.toLatin1().constData()));
        form->addRow(QString::fromUtf8(kLabels[i]), edit);
        m_fields.append(edit);
        // Enter in a field makes the XML, as the main button would.
        connect(edit, &QLineEdit::returnPressed, this, [this] { m_make->click(); });
    }
    scroll->setWidget(list);
    // The stretch gives spare height to the fields, while the error text and the buttons stay
    // visible below the scrolling part.
    column->addWidget(scroll, 1);

    m_refund = new QCheckBox(QStringLiteral("Povraćaj PDV-a"), this);
    column->addWidget(m_refund);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("pdv-xml-error"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_make = new QPushButton(QStringLiteral("Napravi XML"), this);
    m_make->setAutoDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_cancel->setAutoDefault(true);
    buttons->addWidget(m_make);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    // A refused check emits nothing, so the form stays open with what was typed and the error
    // showing.
    connect(m_make, &QPushButton::clicked, this, [this] {
        if (const std::optional<PdvXmlParameters> p = validate())
            emit accepted(*p);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit cancelled(); });
    // Focus given to the form as a whole lands in the first field.
    setFocusProxy(m_fields.first());
}

void PdvXmlForm::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves the form as "Odustani" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting the event keeps it from travelling on to the parent widget, so one key press
        // cancels once. Esc with a modifier takes the normal path.
        event->accept();
        emit cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns null for a key not in keys(). validate() uses the result unchecked, so each key it names
// must be in that list.
QLineEdit* PdvXmlForm::field(const QString& key) const
{
    const qsizetype at = keys().indexOf(key);
    return at < 0 ? nullptr : m_fields[at];
}

// Checks in a fixed order and stops at the first refusal: blank fields from top to bottom, then
// the submitter type, then the date. Only a form that passes all of them yields parameters.
std::optional<PdvXmlParameters> PdvXmlForm::validate()
{
    // Both the checks and the result use trimmed text, so a field of spaces counts as blank and "
    // 1 " passes as type 1.
    const auto text = [this](const char* key) { return field(QLatin1String(key))->text().trimmed(); };
    // The keyboard goes to the field the refusal is about, its text selected to be typed over.
    const auto refuse = [this](const QString& message, QLineEdit* at) {
        m_errorText = message;
        m_error->setText(message);
        m_error->show();
        at->setFocus(Qt::OtherFocusReason);
        at->selectAll();
        return std::nullopt;
    };
    for (QLineEdit* edit : m_fields)
        if (edit->text().trimmed().isEmpty())
            return refuse(QStringLiteral("Popunite sva polja."), edit);
    if (text("submitter") != u"1" && text("submitter") != u"2")
        return refuse(QStringLiteral("Tip podnosioca mora biti 1 ili 2."), field(QStringLiteral("submitter")));
    const QDate filed = filingDate(text("filed"));
    if (!filed.isValid())
        return refuse(QStringLiteral("Unesite ispravan datum prijave."), field(QStringLiteral("filed")));
    // Clears the refusal of an earlier attempt, which would otherwise stay on screen after a good
    // one.
    m_errorText.clear();
    m_error->hide();
    PdvXmlParameters p;
    p.name = text("name");
    p.pib = text("pib");
    p.address = text("address");
    p.city = text("city");
    p.branch = text("branch");
    p.municipality = text("municipality");
    p.person = text("person");
    p.email = text("email");
    p.submitter = text("submitter");
    p.replacedId = text("replacedId");
    p.filed = filed;
    p.from = m_from;
    p.to = m_to;
    p.periodMonths = m_periodMonths;
    p.refund = m_refund->isChecked();
    return p;
}

// The arguments are taken by value because the coroutine outlives the call: references could
// dangle by the time the dialog is closed.
QCoro::Task<std::optional<PdvXmlParameters>> showPdvXmlParameters(QWidget* context, ZuvDesktopSession session,
                                                                   ZuvJsonMap identity, QDate from, QDate to,
                                                                   int periodMonths)
{
    ZuvResizableDialogConfig frame;
    frame.session = std::move(session);
    frame.geometryId = QStringLiteral("pdv-xml-parameters");
    frame.initialSize = QSizeF(850, 700);
    frame.minimumSize = QSizeF(320, 240);
    // Shared between this coroutine and the form's handler, so the storage stays alive whichever
    // of them goes first. It is empty until the form is accepted.
    auto answer = std::make_shared<std::optional<PdvXmlParameters>>();
    const auto shared = std::make_shared<ZuvJsonMap>(std::move(identity));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, shared, answer, from, to, periodMonths](ZuvDialogSurface* s) {
            // The handlers hold a guarded pointer, which turns null if the surface is destroyed,
            // so a late signal does not touch a dead object.
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [=](QWidget* parent) {
                auto* form = new PdvXmlForm(*shared, from, to, periodMonths, parent);
                // The answer is stored before finish(), because closing the dialog may resume the
                // coroutine that reads it.
                QObject::connect(form, &PdvXmlForm::accepted, form, [guard, answer](const PdvXmlParameters& p) {
                    *answer = p;
                    if (guard)
                        guard->finish(true);
                });
                QObject::connect(form, &PdvXmlForm::cancelled, form, [guard] {
                    if (guard)
                        guard->finish(false);
                });
                return form;
            });
        },
        ZuvDialogOptions{false, true, std::nullopt, true, std::nullopt});
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await std::move(closed);
    // False from the cancel handler gives nullopt, and so does an empty result, since an invalid
    // QVariant converts to false.
    if (!result.toBool())
        co_return std::nullopt;
    co_return *answer;
}

} // namespace zuv
