/*
 * Builds the registry's add and edit form for a firm or an operator, and the two pickers it opens.
 * The constructor turns a list of key and label pairs into rows, and the same keys name the
 * widgets, the error texts and the request body. The coroutines choose, loadNbs and save keep
 * their state in members, and updateChrome redraws the form from those, so it has to run after a
 * change. Results leave through the dialog surface: an invalid value for cancel, a map with the
 * saved id for success.
 */
#include "admin/console/supervisor_registry_edit_dialog.h"

#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_console.h"
#include "admin/console/supervisor_registry_api.h"
#include "app/assets/zuv_firm_catalog.h"
#include "app/server/api_client.h"
#include "app/session/login_http.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace zuv::admin {

namespace {

const char* kErrorStyle = "color: #b3261e; font-weight: 600;";

// Starts hidden; updateChrome shows the label when it has a text for it.
QLabel* errorLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setStyleSheet(QString::fromLatin1(kErrorStyle));
    l->hide();
    return l;
}

} // namespace

// A present row means editing, an absent one adding. m_labels decides which fields exist and in
// which order, so a new plain field needs no more than an entry there; special behaviour hangs on
// its key in isChoice, fieldValue and the branches below.
RegistryEditDialog::RegistryEditDialog(RegistryEditContext context, bool firm, std::optional<QJsonObject> row, QStringList freeCodes,
                                       ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_context(std::move(context))
    , m_firm(firm)
    , m_row(std::move(row))
    , m_freeCodes(std::move(freeCodes))
    , m_surface(surface)
{
    setObjectName(QStringLiteral("registryEditDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    if (m_firm) {
        // The number is shown for a local server only, so code elsewhere cannot assume that
        // m_edits holds it.
        if (m_context.local)
            m_labels.append({QStringLiteral("local_number"), QStringLiteral("Oznaka firme (001–999)")});
        m_labels += QList<QPair<QString, QString>>{{"naziv", "Naziv"},     {"pib", "PIB"},         {"mb", "Matični broj"},
                                                   {"jbkjs", "JBKJS"},     {"adresa", "Adresa"},   {"mesto", "Mesto"},
                                                   {"tel", "Telefon"},     {"kontakt", "Kontakt"}, {"email", "eMail"},
                                                   {"web", "Web"},         {"opis", "Opis"}};
        // The link can be picked only from a catalog under the legacy root, so without a root
        // there is no field. save() then sends the stored link itself.
        if (m_context.legacyLink && !m_context.legacyRoot.isEmpty())
            m_labels.append({QStringLiteral("zuv_number"), QStringLiteral("Veza sa ZUV-om (000–999)")});
    } else {
        m_labels = {{"oper_id", "Oznaka operatera"},
                    {"user_name", "Korisničko ime"},
                    {"user_pass", "Lozinka (prazno zadržava postojeću)"},
                    {"fullname", "Ime i prezime"},
                    {"email", "eMail"},
                    {"apl", "Dozvoljene aplikacije"}};
    }

    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QString(m_row ? QStringLiteral("Izmena") : QStringLiteral("Dodavanje")) + u' '
                                 + (m_firm ? QStringLiteral("firme") : QStringLiteral("operatera")),
                             this);
    title->setObjectName(QStringLiteral("registryEditTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    outer->addWidget(title);
    m_saveErrorLabel = errorLabel(this, "registryEditSaveError");
    m_choiceErrorLabel = errorLabel(this, "registryEditChoiceError");
    m_nbsLabel = new QLabel(this);
    m_nbsLabel->setObjectName(QStringLiteral("registryEditNbsMessage"));
    m_nbsLabel->setWordWrap(true);
    m_nbsLabel->hide();
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    outer->addWidget(m_saveErrorLabel);
    outer->addWidget(m_choiceErrorLabel);
    outer->addWidget(m_nbsLabel);
    outer->addWidget(m_progress);

    auto* fields = new QWidget(this);
    auto* form = new QFormLayout(fields);
    for (const auto& [key, label] : m_labels) {
        auto* edit = new QLineEdit(fields);
        edit->setObjectName(QStringLiteral("registry_") + key);
        // The start text is the row's value when editing. A new operator begins with all the
        // applications on offer, and a new entry with the first free code; value(0) gives an empty
        // text if no code is free.
        QString start = m_row ? registryText(*m_row, key) : QString();
        if (!m_row && key == u"apl")
            start = m_context.apl;
        if (!m_row && (key == u"oper_id" || key == u"local_number"))
            start = m_freeCodes.value(0);
        // The password field starts empty even if the row carries a value, so nothing stored is
        // displayed and an untouched field is sent empty.
        if (key == u"user_pass")
            start.clear();
        edit->setText(start);
        if (key == u"user_pass")
            edit->setEchoMode(QLineEdit::Password);
        auto* box = new QWidget(fields);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 5, 0, 5);
        auto* line = new QHBoxLayout;
        line->addWidget(edit, 1);
        if (m_firm && (key == u"pib" || key == u"mb")) {
            auto* nbs = new QPushButton(QStringLiteral("NBS"), box);
            nbs->setObjectName(QStringLiteral("registryNbs_") + key);
            m_nbsButtons.append(nbs);
            // updateChrome reads this key to find the edit whose text decides whether the button
            // is enabled.
            nbs->setProperty("registryKey", key);
            connect(nbs, &QPushButton::clicked, this, [this, key] {
                QCoro::Task<> looking = loadNbs(key);
                Q_UNUSED(looking);
            });
            line->addWidget(nbs);
        }
        v->addLayout(line);
        if (isChoice(key)) {
            // A choice field cannot be typed into. Its text changes through choose(), which the
            // event filter starts on a click or a key.
            edit->setReadOnly(true);
            edit->installEventFilter(this);
            auto* hint = new QLabel(key == u"apl" ? QStringLiteral("Kliknite za izbor aplikacija.")
                                                   : QStringLiteral("Kliknite za izbor slobodne oznake."),
                                    box);
            v->addWidget(hint);
        }
        auto* err = errorLabel(box, "registryFieldError");
        err->setObjectName(QStringLiteral("registryError_") + key);
        v->addWidget(err);
        m_errors.insert(key, err);
        // Counters exist only for firm fields with a limit, so m_counters has gaps and its lookups
        // may give null.
        if (m_firm && m_context.limits.contains(key)) {
            auto* counter = new QLabel(box);
            counter->setObjectName(QStringLiteral("registryCounter_") + key);
            counter->setAlignment(Qt::AlignRight);
            v->addWidget(counter);
            m_counters.insert(key, counter);
        }
        form->addRow(label, box);
        m_edits.insert(key, edit);
        // Connected after the start text is set: updateChrome uses the cancel and save buttons,
        // which are created further down, so it must not run before they exist.
        connect(edit, &QLineEdit::textChanged, this, [this, key] {
            // An edit makes the last save's verdict on this field outdated, so it goes together
            // with the general message. Errors at other fields stay.
            m_fieldErrors.remove(key);
            m_saveError.clear();
            updateChrome();
        });
    }
    // A firm's many fields scroll with the bar in a gutter of its own; an operator's few need none.
    auto* scroll = new ZuvParameterScrollPane(fields, m_firm ? 24 : 0, 12, false, this);
    scroll->setObjectName(QStringLiteral("registryEditFields"));
    // The fields take the keys; the area around them is no stop of its own.
    scroll->scrollArea()->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Otkaži"), this);
    m_cancel->setObjectName(QStringLiteral("registryEditCancel"));
    m_saveButton = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_saveButton->setObjectName(QStringLiteral("registryEditSave"));
    actions->addWidget(m_cancel);
    actions->addStretch();
    actions->addWidget(m_saveButton);
    outer->addLayout(actions);
    // While a save is under way the dialog stays open, since its reply still has to be shown here.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving && m_surface)
            m_surface->finish(QVariant());
    });
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        QCoro::Task<> saving = save();
        Q_UNUSED(saving);
    });
    // Must come before the focus loop, which asks each field whether it is enabled. When an
    // operator is edited, "oper_id" is disabled and the focus lands on "user_name".
    updateChrome();
    applySize();
    // The first field the user can change takes the focus.
    for (const auto& entry : m_labels) {
        QLineEdit* e = m_edits.value(entry.first);
        if (e->isEnabled()) {
            e->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// The window's width less 32, at most the larger of 420 and 26 % (firm) or 30 % (operator) of it;
// a firm's fields scroll beyond 70 % of the window's height less 36, an operator's take their height.
void RegistryEditDialog::applySize()
{
    // Without a window yet, 1280 by 900 is assumed. There a firm's 26 % would be 332.8 and an
    // operator's 30 % would be 384, so both get the 420 minimum as their limit. In a window 2000
    // wide the limits are 520 and 600.
    const QWidget* window = m_surface ? m_surface->window() : nullptr;
    const QSizeF area = window ? QSizeF(window->size()) : QSizeF(1280, 900);
    ZuvDialogSizeRule rule{.widthMargin = 32, .maxWidth = std::max(420.0, area.width() * (m_firm ? 0.26 : 0.30))};
    if (m_firm)
        rule.heightShare = 0.7;
    // The share is of the window here, less the room its edges keep.
    const QSizeF size = zuvDialogSizeFor(rule, QSizeF(0, m_firm ? 1e6 : sizeHint().height()), area, QSizeF(area.width(), std::max(0.0, area.height() - 36)));
    setFixedWidth(int(size.width()));
    // A firm's height is only capped, so the form may be lower than that; the width is fixed for
    // both kinds.
    if (m_firm)
        setMaximumHeight(int(size.height()));
}

// Tells which fields are picked from a list instead of typed. The codes count as a choice only for
// a new entry: on an existing row they are its identity, and updateChrome disables them.
bool RegistryEditDialog::isChoice(const QString& key) const
{
    if (key == u"apl" || key == u"zuv_number")
        return true;
    return !m_row && (key == u"oper_id" || key == u"local_number");
}

// Gives the value to be sent and measured. Typed text is trimmed, but text that still equals what
// NBS or the row supplied is returned as it is, so saving an untouched field does not alter it. A
// stored "Beta " stays "Beta " until the user changes it; typing "Gama " yields "Gama".
QString RegistryEditDialog::fieldValue(const QString& key) const
{
    const QString text = m_edits.contains(key) ? m_edits.value(key)->text() : QString();
    if (key == u"local_number" || key == u"zuv_number" || key == u"oper_id" || key == u"apl")
        return text;
    if (m_nbsValues.contains(key) && m_nbsValues.value(key) == text)
        return text;
    if (m_row && m_row->contains(key) && registryText(*m_row, key) == text)
        return text;
    return text.trimmed();
}

// Checks a firm field against its limit and returns the message, or nullopt if it fits or has no
// limit. The text is measured as fieldValue() would send it, so trailing spaces that get trimmed
// do not count.
std::optional<QString> RegistryEditDialog::lengthError(const QString& key) const
{
    if (!m_firm || !m_context.limits.contains(key))
        return std::nullopt;
    const int limit = m_context.limits.value(key);
    // Counted in code points and not in QChar units, so a character outside the basic plane, two
    // units in a QString, counts as one. With a limit of 40, 40 characters pass and 41 fail.
    if (fieldValue(key).toUcs4().size() <= limit)
        return std::nullopt;
    QString label;
    for (const auto& [k, l] : m_labels) {
        if (k == key)
            label = l;
    }
    return label + QStringLiteral(" može imati najviše ") + QString::number(limit) + QStringLiteral(" znakova.");
}

// Brings every label, field and button in line with the state members. It changes no state and no
// field text, so it can be called at any time after construction and does not trigger itself
// through textChanged.
void RegistryEditDialog::updateChrome()
{
    m_saveErrorLabel->setText(m_saveError);
    m_saveErrorLabel->setVisible(!m_saveError.isEmpty());
    m_choiceErrorLabel->setText(m_choiceError);
    m_choiceErrorLabel->setVisible(!m_choiceError.isEmpty());
    m_nbsLabel->setText(m_nbsMessage);
    m_nbsLabel->setStyleSheet(m_nbsMessageIsError ? QString::fromLatin1(kErrorStyle) : QString());
    m_nbsLabel->setVisible(m_firm && !m_nbsMessage.isEmpty());
    m_progress->setRunning(m_saving || m_nbsBusy);
    for (const auto& [key, label] : m_labels) {
        QLineEdit* e = m_edits.value(key);
        const bool identity = m_row && (key == u"oper_id" || key == u"local_number");
        // Choice fields stay enabled during an NBS lookup, where choose() itself turns the request
        // down. Typed fields are locked then, because the reply will overwrite some of them.
        e->setEnabled(isChoice(key) ? !m_saving : (!m_nbsBusy && !m_saving && !identity));
        const std::optional<QString> tooLong = lengthError(key);
        // The length error outranks a server message at the same field, as it is worked out afresh
        // from the current text.
        const QString error = tooLong ? *tooLong : m_fieldErrors.value(key);
        m_errors.value(key)->setText(error);
        m_errors.value(key)->setVisible(!error.isEmpty());
        if (QLabel* counter = m_counters.value(key))
            counter->setText(QString::number(fieldValue(key).toUcs4().size()) + QStringLiteral(" / ")
                             + QString::number(m_context.limits.value(key)));
    }
    // A lookup needs a number, so the button of an empty field is disabled. The digits themselves
    // are checked in loadNbs().
    for (QPushButton* nbs : m_nbsButtons)
        nbs->setEnabled(!m_nbsBusy && !m_saving && !m_edits.value(nbs->property("registryKey").toString())->text().trimmed().isEmpty());
    m_cancel->setEnabled(!m_saving);
    m_saveButton->setEnabled(!m_nbsBusy && !m_choosing && !m_saving);
}

// Opens the picker that fits the key and puts the pick into the field. Only one picker, lookup or
// save runs at a time, so a second click during a picker returns at once. The key is taken by
// value, as it is needed again after the awaits.
QCoro::Task<> RegistryEditDialog::choose(QString key)
{
    if (m_choosing || m_nbsBusy || m_saving)
        co_return;
    // The dialog can be destroyed while the coroutine is suspended. Each later use of its members
    // depends on a check of this pointer after the await.
    QPointer<RegistryEditDialog> self(this);
    m_choosing = true;
    m_choiceError.clear();
    updateChrome();
    std::optional<QString> chosen;
    QString failure;
    try {
        const QString current = m_edits.value(key)->text();
        if (key == u"apl") {
            QCoro::Task<std::optional<QString>> picking = chooseRegistryApplications(this, m_context.apl, current);
            chosen = co_await picking;
        } else if (key == u"zuv_number") {
            // A copy for the worker thread, which must not read the dialog's members.
            const QString root = m_context.legacyRoot;
            QFuture<QList<ZuvFirmEntry>> reading = runAsync([root] { return readZuvFirmCatalog(root); });
            const QList<ZuvFirmEntry> catalog = co_await reading;
            if (!self)
                co_return;
            // A ZUV firm may be linked once, so the links of the other firms are left out of the
            // offer. The edited firm's own link stays in: if it holds "012" and another firm
            // "015", "012" is offered and "015" is not.
            QSet<QString> used;
            for (const QJsonObject& f : m_context.firms) {
                if (!m_row || registryText(f, QStringLiteral("firm_id")) != registryText(*m_row, QStringLiteral("firm_id")))
                    used.insert(registryText(f, QStringLiteral("zuv_number")));
            }
            QList<QPair<QString, QString>> offered;
            for (const ZuvFirmEntry& e : catalog) {
                if (!used.contains(e.code))
                    offered.append({e.code, e.name});
            }
            // Caught a few lines below and shown as the choice error, so no empty list is opened.
            if (offered.isEmpty())
                throw AppError(QStringLiteral("Sve firme iz FIRME.INI već su povezane sa drugim firmama."));
            QCoro::Task<std::optional<QString>> picking =
                chooseRegistryCode(this, offered, current, QStringLiteral("zuv"), QStringLiteral("Slobodne firme iz ZUV-a"));
            chosen = co_await picking;
        } else {
            QList<QPair<QString, QString>> codes;
            // Free codes have no name, so the picker shows the bare code.
            for (const QString& c : m_freeCodes)
                codes.append({c, QString()});
            const bool oper = key == u"oper_id";
            QCoro::Task<std::optional<QString>> picking =
                chooseRegistryCode(this, codes, current, oper ? QStringLiteral("operator") : QStringLiteral("firm"),
                                   oper ? QStringLiteral("Slobodne oznake operatera") : QStringLiteral("Slobodne oznake firmi"));
            chosen = co_await picking;
        }
    } catch (...) {
        // Kept in a local until the dialog is known to exist; writing to a member here could touch
        // a destroyed object.
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    if (!self)
        co_return;
    // Cancel gives nullopt and leaves the field alone. An empty string is a real answer, for
    // example no application ticked, and clears the field.
    if (chosen)
        m_edits.value(key)->setText(*chosen);
    m_choiceError = failure;
    m_choosing = false;
    updateChrome();
    m_edits.value(key)->setFocus(Qt::OtherFocusReason);
}

// Asks NBS for a firm by its PIB or registration number and fills in the fields it gets. The
// number must have the right count of digits, otherwise the message is shown without any request.
// Nothing is saved: the user still has to confirm the values.
QCoro::Task<> RegistryEditDialog::loadNbs(QString key)
{
    if (m_nbsBusy || m_saving)
        co_return;
    QPointer<RegistryEditDialog> self(this);
    const QString number = m_edits.value(key)->text().trimmed();
    // Nine digits for "pib" and eight for "mb", after trimming. [0-9] keeps out the digits of
    // other scripts.
    static const QRegularExpression nine(QStringLiteral("^[0-9]{9}$")), eight(QStringLiteral("^[0-9]{8}$"));
    if (key == u"pib" && !nine.match(number).hasMatch()) {
        m_nbsMessage = QStringLiteral("PIB mora imati 9 cifara.");
        m_nbsMessageIsError = true;
        updateChrome();
        co_return;
    }
    if (key == u"mb" && !eight.match(number).hasMatch()) {
        m_nbsMessage = QStringLiteral("Matični broj mora imati 8 cifara.");
        m_nbsMessageIsError = true;
        updateChrome();
        co_return;
    }
    // Set before the first await, so that a second click or a save started meanwhile sees the flag
    // and returns.
    m_nbsBusy = true;
    m_nbsMessage.clear();
    m_nbsMessageIsError = false;
    updateChrome();
    server::NbsCompanyQuery query;
    (key == u"pib" ? query.pib : query.maticniBroj) = number;
    query.preserveSourceValues = true;
    QString failure;
    // Values are gathered first and applied only after the whole reply was read, so a failure
    // leaves the fields as they were.
    QList<QPair<QString, QString>> taken;
    try {
        QFuture<QJsonObject> asking = server::ApiClient(m_context.server).nbsCompany(m_context.token, query);
        const QJsonObject reply = co_await asking;
        const QJsonObject firma = reply.value(QStringLiteral("firma")).toObject();
        for (const auto& [field, source] : QList<QPair<QString, QString>>{
                 {"naziv", "naziv"}, {"pib", "pib"}, {"mb", "maticni_broj"}, {"adresa", "adresa"}, {"mesto", "mesto"}}) {
            const QJsonValue v = firma.value(source);
            // A blank or absent value in the reply is skipped and does not wipe out what the user
            // has typed there.
            if (v.isString() && !v.toString().trimmed().isEmpty() && m_edits.contains(field))
                taken.append({field, v.toString()});
        }
        if (taken.isEmpty())
            throw AppError(QStringLiteral("NBS nije vratio podatke za uneti broj."));
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    if (!self)
        co_return;
    m_nbsBusy = false;
    if (!failure.isEmpty()) {
        m_nbsMessage = QStringLiteral("NBS: ") + failure;
        m_nbsMessageIsError = true;
    } else {
        for (const auto& [field, value] : taken) {
            // Stored before setText, because that fires textChanged, whose handler measures the
            // field through fieldValue(). It must already know the text as one from NBS to count
            // it untrimmed.
            m_nbsValues.insert(field, value);
            m_edits.value(field)->setText(value);
            // textChanged is not sent when the text stays the same, so an old error at the field
            // is removed here as well.
            m_fieldErrors.remove(field);
        }
        m_saveError.clear();
        m_nbsMessage = QStringLiteral("Podaci su preuzeti iz NBS. Proverite ih i kliknite „Sačuvaj“.");
        m_nbsMessageIsError = false;
    }
    updateChrome();
}

// Checks the lengths, sends all fields in one request and either closes the dialog with the saved
// id or shows the errors. The button and the Enter key both lead here, so the guard at the top,
// and not the disabled button, is what prevents a second request.
QCoro::Task<> RegistryEditDialog::save()
{
    if (m_saving || m_nbsBusy || m_choosing)
        co_return;
    QPointer<RegistryEditDialog> self(this);
    // All fields are checked before anything is sent, so the user sees every length that is too
    // long at once and not one per attempt.
    QHash<QString, QString> tooLong;
    for (const auto& entry : m_labels) {
        if (const auto e = lengthError(entry.first))
            tooLong.insert(entry.first, *e);
    }
    if (!tooLong.isEmpty()) {
        m_fieldErrors = tooLong;
        m_saveError = QStringLiteral("Ispravite označena polja pre snimanja.");
        updateChrome();
        co_return;
    }
    QJsonObject body;
    // The complete set of fields is sent, changed or not, with values from fieldValue() and the
    // password possibly empty.
    for (const auto& entry : m_labels)
        body.insert(entry.first, fieldValue(entry.first));
    // Firms are identified by "firm_id", which is no field of the form. It is added for an
    // existing firm, while an operator's "oper_id" is already among the fields.
    if (m_firm && m_row)
        body.insert(QStringLiteral("firm_id"), registryText(*m_row, QStringLiteral("firm_id")));
    // Without a link field in the form, the row's link is sent along unchanged, so that the
    // request still states it. A new firm sends an empty one.
    if (m_firm && !m_edits.contains(QStringLiteral("zuv_number")))
        body.insert(QStringLiteral("zuv_number"), m_row ? registryText(*m_row, QStringLiteral("zuv_number")) : QString());
    m_saving = true;
    m_saveError.clear();
    m_fieldErrors.clear();
    updateChrome();
    // The worker's lambda captures these copies, so it does not depend on the dialog, which may
    // close before the reply.
    const QString server = m_context.server, token = m_context.token, operation = m_firm ? QStringLiteral("firm") : QStringLiteral("operator");
    QString failure;
    QList<QPair<QString, QString>> fields;
    QJsonObject reply;
    try {
        QFuture<QJsonObject> sending = runAsync([server, token, operation, body] { return registryCall(server, token, operation, body); });
        reply = co_await sending;
    } catch (const RegistryApiError& e) {
        failure = e.message();
        fields = e.fields();
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    if (!self)
        co_return;
    m_saving = false;
    if (failure.isEmpty()) {
        QString saved;
        // A new firm learns its id from the reply, and a reply without a text id gives an empty
        // one. An operator's id is the code that was sent.
        if (m_firm)
            saved = reply.value(QStringLiteral("firm_id")).isString() ? reply.value(QStringLiteral("firm_id")).toString() : QString();
        else
            saved = body.value(QStringLiteral("oper_id")).toString();
        // The map tells the opener apart from a cancel, which finishes with an invalid value.
        if (m_surface)
            m_surface->finish(QVariantMap{{"saved", true}, {"id", saved}});
        co_return;
    }
    m_saveError = failure;
    // Each message appears at the field with the same key. One whose key has no field in this form
    // is not displayed, but the general message above still is.
    for (const auto& [k, v] : fields)
        m_fieldErrors.insert(k, v);
    updateChrome();
}

// Opens the picker for a choice field on a mouse release, Enter or F2. The key comes from the
// object name: "registry_oper_id" gives "oper_id", so the prefix set in the constructor and the
// one cut off here must match.
bool RegistryEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && edit->isEnabled()) {
        const QString key = edit->objectName().mid(QStringLiteral("registry_").size());
        const bool click = event->type() == QEvent::MouseButtonRelease;
        const bool keyChoice = event->type() == QEvent::KeyPress
                               && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return
                                   || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter || static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2);
        if (isChoice(key) && (click || keyChoice)) {
            QCoro::Task<> choosing = choose(key);
            Q_UNUSED(choosing);
            // Consumes the event. Otherwise Enter would go on to keyPressEvent and start a save
            // while the picker opens.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void RegistryEditDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is taken during a save too but does nothing then, just as the cancel button is
        // disabled.
        if (!m_saving && m_surface)
            m_surface->finish(QVariant());
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on a focused button presses it, so on "Otkaži" it cancels and on "NBS" it starts
        // the lookup. Anywhere else in the form it saves.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else {
            QCoro::Task<> saving = save();
            Q_UNUSED(saving);
        }
        return;
    }
    QFrame::keyPressEvent(event);
}

namespace {

// A one-column picker that finishes its surface with the chosen code, or with an invalid value on
// "Otkaži" and Escape. The dialog has no confirm button: picking an entry closes it.
class CodeList : public QFrame
{
public:
    CodeList(ZuvDialogSurface* surface, const QList<QPair<QString, QString>>& codes, const QString& current, const QString& kind,
             const QString& title, int height)
    {
        setObjectName(QStringLiteral("registryCodeChoice"));
        setProperty("zuvDialogCard", true);
        setAutoFillBackground(true);
        auto* v = new QVBoxLayout(this);
        auto* t = new QLabel(title, this);
        QFont bold = t->font();
        bold.setBold(true);
        t->setFont(bold);
        v->addWidget(t);
        auto* list = new QListWidget(this);
        list->setObjectName(QStringLiteral("registryCodeList"));
        list->setFixedWidth(kind == u"zuv" ? 420 : 280);
        list->setFixedHeight(height);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // A 12-thick bar, always shown; the list never scrolls sideways.
        list->verticalScrollBar()->setFixedWidth(12);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
        list->setUniformItemSizes(true);
        for (const auto& [code, name] : codes) {
            // With code "012" and name "Alfa" the line is "012 — Alfa"; without a name it is the
            // code alone.
            const QString line = name.isEmpty() ? code : code + QStringLiteral(" — ") + name;
            // One line, cut with an ellipsis within the list beside its bar; the whole line is the tooltip.
            const int room = list->width() - 12 - 2 * list->frameWidth() - 12;
            auto* item = new QListWidgetItem(list->fontMetrics().elidedText(line, Qt::ElideRight, room), list);
            // The code is stored beside the text, since the visible line also holds the name and
            // may be cut short.
            item->setData(Qt::UserRole, code);
            item->setToolTip(line);
            if (code == current)
                list->setCurrentItem(item);
        }
        // If the current value is not among the codes, the first row is selected, so the keyboard
        // has a starting point.
        if (!list->currentItem() && list->count() > 0)
            list->setCurrentRow(0);
        v->addWidget(list);
        auto* cancel = new QPushButton(QStringLiteral("Otkaži"), this);
        cancel->setObjectName(QStringLiteral("registryCodeCancel"));
        v->addWidget(cancel, 0, Qt::AlignRight);
        // The handlers capture this guarded copy by value and so can check whether the surface
        // still exists when they run.
        QPointer<ZuvDialogSurface> s(surface);
        connect(list, &QListWidget::itemClicked, this, [s](QListWidgetItem* item) {
            if (s)
                s->finish(item->data(Qt::UserRole));
        });
        // Covers the keyboard: Enter on the selected row activates it without a click.
        connect(list, &QListWidget::itemActivated, this, [s](QListWidgetItem* item) {
            if (s)
                s->finish(item->data(Qt::UserRole));
        });
        connect(cancel, &QPushButton::clicked, this, [s] {
            if (s)
                s->finish(QVariant());
        });
        list->setFocus(Qt::OtherFocusReason);
        m_surface = surface;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && m_surface) {
            m_surface->finish(QVariant());
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    QPointer<ZuvDialogSurface> m_surface;
};

// A checkbox picker for application letters. It finishes with the ticked letters joined into one
// string, in the order of supervisorApps() and not in that of the current value.
class ApplicationList : public QFrame
{
public:
    ApplicationList(ZuvDialogSurface* surface, const QString& offered, const QString& current)
        : m_surface(surface)
    {
        setObjectName(QStringLiteral("registryAppsChoice"));
        setProperty("zuvDialogCard", true);
        setAutoFillBackground(true);
        setFixedWidth(360);
        auto* v = new QVBoxLayout(this);
        auto* t = new QLabel(QStringLiteral("Dozvoljene aplikacije"), this);
        QFont bold = t->font();
        bold.setBold(true);
        t->setFont(bold);
        v->addWidget(t);
        for (const SupervisorAppDef& app : supervisorApps()) {
            // Only letters on offer get a box. A letter in the current value without one is
            // missing from the result after "Potvrdi": if "AB" is offered and the current value is
            // "BX", leaving the boxes alone gives "B".
            if (!offered.contains(app.letter))
                continue;
            auto* box = new QCheckBox(app.name + QStringLiteral(" (") + app.letter + u')', this);
            box->setObjectName(QStringLiteral("registryApp_") + app.letter);
            box->setChecked(current.contains(app.letter));
            // The confirm handler reads the letter back from this property and need not parse the
            // label.
            box->setProperty("letter", QString(app.letter));
            m_boxes.append(box);
            v->addWidget(box);
        }
        auto* row = new QHBoxLayout;
        auto* cancel = new QPushButton(QStringLiteral("Otkaži"), this);
        cancel->setObjectName(QStringLiteral("registryAppsCancel"));
        auto* ok = new QPushButton(QStringLiteral("Potvrdi"), this);
        ok->setObjectName(QStringLiteral("registryAppsConfirm"));
        row->addWidget(cancel);
        row->addStretch();
        row->addWidget(ok);
        v->addLayout(row);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
        connect(ok, &QPushButton::clicked, this, [this] {
            QString letters;
            for (QCheckBox* b : m_boxes) {
                if (b->isChecked())
                    letters += b->property("letter").toString();
            }
            // With nothing ticked this is an empty string, still a valid QVariant, so the caller
            // can tell it from a cancel.
            finish(letters);
        });
        if (!m_boxes.isEmpty())
            m_boxes.first()->setFocus(Qt::OtherFocusReason);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            finish(QVariant());
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    void finish(const QVariant& v)
    {
        if (m_surface)
            m_surface->finish(v);
    }
    QPointer<ZuvDialogSurface> m_surface;
    QList<QCheckBox*> m_boxes;
};

} // namespace

// Opens the code picker over the context's window and resolves to the chosen code, or nullopt on
// cancel. The arguments are values because the coroutine stays suspended while the list is open.
// For the list height, a window 900 high gives 405, cut to 320; 600 gives 270; 200 gives 90,
// raised to 96.
QCoro::Task<std::optional<QString>> chooseRegistryCode(QWidget* context, QList<QPair<QString, QString>> codes, QString current,
                                                       QString kind, QString title)
{
    // 45 % of the window's height, within 96 and 320.
    const int height = std::clamp(static_cast<int>(context->window()->height() * 0.45), 96, 320);
    ZuvDialogSurface* surface = showSupervisorDialog(
        context, [=](ZuvDialogSurface* s) { return new CodeList(s, codes, current, kind, title, height); }, false);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    // Cancel and Escape finish with an invalid QVariant. Validity is tested instead of emptiness,
    // so an empty code would still count as a pick.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

// Works like chooseRegistryCode but resolves to a string of letters. An empty string means that
// all boxes were cleared and confirmed, nullopt that the user backed out, and choose() treats the
// two differently.
QCoro::Task<std::optional<QString>> chooseRegistryApplications(QWidget* context, QString offered, QString current)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context, [=](ZuvDialogSurface* s) { return new ApplicationList(s, offered, current); }, false);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace zuv::admin
