/*
 * Shows one register's fiscal configuration in a form and sends the operator's actions on it to
 * the server. The constructor builds the widgets, load() then fills them from the server's reply,
 * and redraw() derives what is visible, enabled and read-only from m_data, m_loading, m_busy and
 * the two role flags. run() sends the form's values for a test, a parameter query, an unblocking
 * or a save, and m_busy keeps a second operation from starting meanwhile. The coroutines can
 * resume after the dialog has been destroyed, so they test a QPointer to it before touching
 * members again.
 */
#include "pos/screens/pos_fiscal_settings.h"

#include "pos/screens/pos_screen_support.h"
#include "ui/desktop/zuv_tab_keys.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv::pos {

namespace {

// These strings serve as JSON keys of the configuration, as object names and as keys of m_fields.
// The constructor pairs them by index with its array of labels, so a key added or moved here needs
// the same change there.
const QStringList kTextKeys{"input_folder", "output_folder", "expected_uid", "timeout"};

// The device's parameters in the order it lists them (a JSON object keeps no order of its own).
const QList<std::pair<QString, QString>>& parameterLabels()
{
    // A parameter missing from this table is still shown, after the listed ones and under its raw
    // key, so an entry here gives a parameter its label and its place but does not decide whether
    // it appears.
    static const QList<std::pair<QString, QString>> labels{{"make", "Proizvođač"},
                                                           {"model", "Model"},
                                                           {"deviceSerialNumber", "Serijski broj uređaja"},
                                                           {"uid", "UID bezbednosnog elementa"},
                                                           {"sdcDateTime", "Vreme uređaja"},
                                                           {"lastInvoiceNumber", "Poslednji račun"},
                                                           {"protocolVersion", "Verzija protokola"},
                                                           {"hardwareVersion", "Verzija hardvera"},
                                                           {"secureElementVersion", "Verzija bezbednosnog elementa"},
                                                           {"softwareVersion", "Verzija softvera"},
                                                           {"supportedLanguages", "Podržani jezici"},
                                                           {"isPinRequired", "Potreban PIN"},
                                                           {"auditRequired", "Potrebno iščitavanje"},
                                                           {"taxCoreApi", "Poreski servis"}};
    return labels;
}

// A dialog that asks for the size it was designed at; smaller screens shrink it to its minimum.
class ParametersDialog : public QDialog
{
public:
    // showParameters() passes the same 820 by 650 to posExecInFrame(), so the two sizes belong
    // together.
    QSize sizeHint() const override { return QSize(820, 650); }
};

// Turns one device parameter into display text: true becomes "Da", and an array of "sr" and "en"
// becomes "sr, en". Array elements go straight to posValueText(), so the Da/Ne wording applies to
// a boolean standing alone and not to one inside an array.
QString parameterText(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("Da") : QStringLiteral("Ne");
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue& v : value.toArray())
            parts.append(posValueText(v));
        return parts.join(QStringLiteral(", "));
    }
    return posValueText(value);
}

} // namespace

// Builds the widgets and registers them in m_fields, m_checks and m_buttons before the first
// redraw(), which looks them up by key and mostly uses the pointers without a null check. The
// supervisor flag is computed from m_writable, so m_writable must stay declared before it in the
// class. Operator "00" without write permission is therefore not a supervisor here.
PosFiscalSettingsDialog::PosFiscalSettingsDialog(const AppSession& session, const PosRepository& repository, QJsonObject cashArguments,
                                                 QWidget* parent)
    : QDialog(parent)
    , m_repository(repository)
    , m_session(session)
    , m_cash(std::move(cashArguments))
    , m_writable(session.canWriteApplication())
    , m_supervisor(m_writable && session.operId == u"00")
{
    setObjectName(QStringLiteral("posFiscalSettings"));
    setWindowTitle(QStringLiteral("Fiskalna komunikacija"));
    setMinimumSize(540, 480);
    auto* box = new QVBoxLayout(this);
    m_title = new QLabel(QStringLiteral("Fiskalna komunikacija — kasa "), this);
    m_title->setObjectName(QStringLiteral("posDialogTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(m_title, 20);
    box->addWidget(m_title);
    m_progress = posProgressBar(this);
    box->addWidget(m_progress);
    m_error = posErrorLine(this);
    box->addWidget(m_error);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("posFiscalInfo"));
    m_info->setWordWrap(true);
    m_info->hide();
    box->addWidget(m_info);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because the scroll area takes ownership in setWidget() below.
    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    m_tin = new QLabel(m_body);
    body->addWidget(m_tin);
    body->addWidget(new QLabel(QStringLiteral("PIN bezbednosnog elementa"), m_body));
    auto* pinRow = new QHBoxLayout;
    auto* pin = new QLineEdit(m_body);
    pin->setObjectName(QStringLiteral("pin"));
    pin->setMaxLength(4);
    // The pattern admits zero to four digits, so a half-typed PIN such as "12" is acceptable while
    // a letter is refused at the keystroke. Nothing in this dialog insists on the full four digits
    // before sending.
    pin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), pin));
    pin->setInputMethodHints(Qt::ImhDigitsOnly);
    pin->setEchoMode(QLineEdit::Password);
    m_fields.insert(QStringLiteral("pin"), pin);
    pinRow->addWidget(pin, 1);
    m_eye = new QToolButton(m_body);
    m_eye->setObjectName(QStringLiteral("posPinEye"));
    connect(m_eye, &QToolButton::clicked, this, [this] { togglePin(); });
    pinRow->addWidget(m_eye);
    auto* test = new QPushButton(QStringLiteral("Test"), m_body);
    connect(test, &QPushButton::clicked, this, [this] { run(QStringLiteral("pin/test")); });
    m_buttons.insert(QStringLiteral("Test"), test);
    pinRow->addWidget(test);
    body->addLayout(pinRow);
    m_pinNote = new QLabel(m_body);
    body->addWidget(m_pinNote);
    // Adds a check box whose key is both its object name and its entry in m_checks. A toggle
    // redraws because other widgets depend on these boxes: ticking clear_pin, for example, makes
    // the PIN field read-only and disables the eye.
    const auto addCheck = [this, body](const char* key, const char* label) {
        auto* check = new QCheckBox(QString::fromUtf8(label), m_body);
        check->setObjectName(QLatin1String(key));
        connect(check, &QCheckBox::toggled, this, [this] { redraw(); });
        body->addWidget(check);
        m_checks.insert(QLatin1String(key), check);
    };
    addCheck("auto_pin", "Automatska provera sačuvanim PIN-om");
    addCheck("always_check_pin", "Uvek proveri PIN pre slanja računa");
    auto* form = new QFormLayout;
    // Parallel to kTextKeys: labels[0] belongs to input_folder and labels[3] to timeout. The loop
    // runs to the size of kTextKeys, so this array must hold at least as many entries.
    const char* const labels[] = {"Ulazni folder (IN)", "Izlazni folder (OUT)", "UID bezbednosnog elementa", "Timeout uređaja (15–120 sekundi)"};
    for (int i = 0; i < kTextKeys.size(); ++i) {
        auto* edit = new QLineEdit(m_body);
        edit->setObjectName(kTextKeys[i]);
        if (kTextKeys[i] == u"timeout")
            edit->setInputMethodHints(Qt::ImhDigitsOnly);
        form->addRow(QString::fromUtf8(labels[i]), edit);
        m_fields.insert(kTextKeys[i], edit);
    }
    body->addLayout(form);
    addCheck("clear_pin", "Obriši sačuvani PIN");
    // Holds the confirmation box and the unblock button together, so that redraw() can show or
    // hide the pair with one call while the channel is or is not held for review.
    m_block = new QWidget(m_body);
    auto* block = new QHBoxLayout(m_block);
    block->setContentsMargins(0, 0, 0, 0);
    auto* verified = new QCheckBox(QStringLiteral("Proveren je i otklonjen uzrok KOPIJA/OBUKA"), m_block);
    verified->setObjectName(QStringLiteral("verified"));
    connect(verified, &QCheckBox::toggled, this, [this] { redraw(); });
    m_checks.insert(QStringLiteral("verified"), verified);
    block->addWidget(verified, 1);
    auto* unblock = new QPushButton(QStringLiteral("Odblokiraj fiskalni kanal"), m_block);
    // Push buttons in a QDialog are auto-default, so Enter in a line edit could press one. Turning
    // that off here keeps Enter from unblocking the channel.
    unblock->setAutoDefault(false);
    connect(unblock, &QPushButton::clicked, this, [this] { run(QStringLiteral("unblock")); });
    m_buttons.insert(QStringLiteral("Odblokiraj fiskalni kanal"), unblock);
    block->addWidget(unblock);
    body->addWidget(m_block);
    m_supervisorNote =
        new QLabel(QStringLiteral("Podešavanja menja supervizor. PIN za tekuću proveru može uneti ovlašćeni operater."), m_body);
    m_supervisorNote->setWordWrap(true);
    body->addWidget(m_supervisorNote);
    body->addStretch(1);
    // Set once the body has its layout and contents, which is the order QScrollArea expects for
    // the widget to be sized and shown properly.
    scroll->setWidget(m_body);
    box->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    auto* parameters = new QPushButton(QStringLiteral("Parametri kase"), this);
    parameters->setAutoDefault(false);
    connect(parameters, &QPushButton::clicked, this, [this] { run(QStringLiteral("parameters")); });
    m_buttons.insert(QStringLiteral("Parametri kase"), parameters);
    footer->addWidget(parameters);
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Otkaži"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &PosFiscalSettingsDialog::reject);
    m_buttons.insert(QStringLiteral("Otkaži"), cancel);
    footer->addWidget(cancel);
    // The save button is created for the supervisor alone. For other operators button() returns
    // null under this name, which is why redraw() tests the pointer before using it.
    if (m_supervisor) {
        auto* save = new QPushButton(QStringLiteral("Sačuvaj"), this);
        save->setDefault(true);
        connect(save, &QPushButton::clicked, this, [this] { run(QStringLiteral("save")); });
        m_buttons.insert(QStringLiteral("Sačuvaj"), save);
        footer->addWidget(save);
    }
    box->addLayout(footer);
    // This first pass starts the progress bar and hides the body, as m_loading is true and m_data
    // still empty. load() then runs up to its server call and goes on by itself when the reply
    // arrives; the constructor does not wait for it.
    redraw();
    load();
}

// The names are the Serbian captions used as map keys in the constructor; an unknown one yields a
// null pointer.
QPushButton* PosFiscalSettingsDialog::button(const QString& name) const
{
    return m_buttons.value(name);
}

// Reads the configuration and fills the form. A failure leaves m_data empty, which keeps the body
// hidden and makes run() return at once, while the error line tells the reason. Loading ends in
// both cases.
QCoro::Task<void> PosFiscalSettingsDialog::load()
{
    QPointer<PosFiscalSettingsDialog> self(this);
    try {
        // The copy lives in the coroutine's frame, so the arguments outlast the dialog if it is
        // destroyed while the call is pending.
        const QJsonObject cash = m_cash;
        const QJsonObject reply = co_await m_repository.call(QStringLiteral("fiscal/cash/read"), cash);
        if (!self)
            co_return;
        const QJsonObject config = reply.value(QStringLiteral("config")).toObject();
        for (const QString& key : kTextKeys) {
            const QJsonValue value = config.value(key);
            // A configuration without a timeout key shows 20. A key that is present, even with a
            // null value, is shown as posValueText() renders it.
            m_fields.value(key)->setText(key == u"timeout" && value.isUndefined() ? QStringLiteral("20") : posValueText(value));
        }
        m_data = reply;
        // setChecked() would emit toggled() and redraw a half-filled form. The blockers hold the
        // signals back to the end of the try block, and the redraw() at the end of the method
        // covers both boxes.
        const QSignalBlocker autoBlock(m_checks.value(QStringLiteral("auto_pin")));
        const QSignalBlocker alwaysBlock(m_checks.value(QStringLiteral("always_check_pin")));
        // Comparing with a JSON true means that a missing key, a null, the number 1 or the string
        // "true" leaves the box unticked.
        m_checks.value(QStringLiteral("auto_pin"))->setChecked(config.value(QStringLiteral("auto_pin")) == QJsonValue(true));
        m_checks.value(QStringLiteral("always_check_pin"))->setChecked(config.value(QStringLiteral("always_check_pin")) == QJsonValue(true));
    } catch (const std::exception& error) {
        if (self)
            m_errorText = posFailureText(error);
    }
    if (!self)
        co_return;
    m_loading = false;
    redraw();
}

// Collects the form into a request. It starts from m_cash, so the arguments the dialog was opened
// with go along with the form's values in each operation.
QJsonObject PosFiscalSettingsDialog::values(bool withPin) const
{
    QJsonObject values = m_cash;
    for (const QString& key : {QStringLiteral("input_folder"), QStringLiteral("output_folder"), QStringLiteral("expected_uid")})
        values.insert(key, m_fields.value(key)->text());
    // Text that is no whole number is sent as 0 instead of being left out: " 30 " gives 30, while
    // "30s" and an empty field give 0.
    bool whole = false;
    const int timeout = m_fields.value(QStringLiteral("timeout"))->text().trimmed().toInt(&whole);
    values.insert(QStringLiteral("timeout"), whole ? timeout : 0);
    values.insert(QStringLiteral("auto_pin"), m_checks.value(QStringLiteral("auto_pin"))->isChecked());
    values.insert(QStringLiteral("always_check_pin"), m_checks.value(QStringLiteral("always_check_pin"))->isChecked());
    // An empty PIN field is sent as an empty string; the key is absent only when the caller asks
    // for no PIN.
    if (withPin)
        values.insert(QStringLiteral("pin"), m_fields.value(QStringLiteral("pin"))->text());
    return values;
}

// Runs one server operation from start to end: lock the form, send, apply the reply, unlock. The
// name is taken by value because the coroutine outlives the caller's argument. A failure ends in
// the error line with the dialog still open, so the operator can try again.
QCoro::Task<void> PosFiscalSettingsDialog::run(QString operation)
{
    // Covers callers other than the buttons too, since the method is public. Past this point
    // m_data may be dereferenced without a further test.
    if (m_busy || !m_data)
        co_return;
    QPointer<PosFiscalSettingsDialog> self(this);
    // Takes the cursor out of the field being edited before redraw() makes the fields read-only.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    m_busy = true;
    m_errorText.reset();
    m_infoText.reset();
    redraw();
    try {
        // Unblocking belongs to the channel and has a path of its own; the rest are prefixed, so
        // "pin/test" becomes "fiscal/cash/pin/test".
        const QString full = operation == u"unblock" ? QStringLiteral("fiscal/channel/unblock") : QStringLiteral("fiscal/cash/") + operation;
        // The parameter query is the one operation that leaves the PIN out of its request.
        QJsonObject request = values(operation != u"parameters");
        if (operation == u"save") {
            // The revision is the one that came with the loaded configuration. It needs no refresh
            // after a successful save, because the dialog closes then.
            request.insert(QStringLiteral("revision"), m_data->value(QStringLiteral("revision")));
            request.insert(QStringLiteral("zuv_exclusive"), true);
            request.insert(QStringLiteral("clear_pin"), m_checks.value(QStringLiteral("clear_pin"))->isChecked());
        } else if (operation == u"unblock") {
            request.insert(QStringLiteral("verified"), m_checks.value(QStringLiteral("verified"))->isChecked());
        }
        const QJsonObject reply = co_await m_repository.call(full, request);
        if (!self)
            co_return;
        QLineEdit* uid = m_fields.value(QStringLiteral("expected_uid"));
        if (operation == u"save") {
            // The save path returns straight after accept(), so the closing code below does not
            // redraw a dialog that has just finished.
            m_busy = false;
            accept();
            co_return;
        }
        if (operation == u"unblock") {
            // Changes the local copy instead of reading the configuration again; the redraw()
            // below then hides the unblock section.
            m_data->insert(QStringLiteral("review_blocked"), false);
            m_infoText = QStringLiteral("Fiskalni kanal je odblokiran.");
        } else if (operation == u"parameters") {
            const QJsonObject parameters = reply.value(QStringLiteral("parameters")).toObject();
            // A UID the user typed is never replaced by the one the device reports.
            if (uid->text().isEmpty() && parameters.value(QStringLiteral("uid")).isString())
                uid->setText(parameters.value(QStringLiteral("uid")).toString());
            // showParameters() starts its dialog and returns without waiting for it, so the busy
            // state has to end here and not when that dialog closes.
            m_busy = false;
            redraw();
            showParameters(reply);
            co_return;
        } else {
            // What remains is the PIN test. Its reported UID is taken over only if the test
            // succeeded and the field is empty: with "ABC" already typed, a reported "XYZ" is
            // ignored.
            if (reply.value(QStringLiteral("ok")) == QJsonValue(true) && uid->text().isEmpty() && reply.value(QStringLiteral("uid")).isString())
                uid->setText(reply.value(QStringLiteral("uid")).toString());
            // A test the server answers with ok false is still a reply and not an exception, so
            // its message appears in the info line and not in the error line.
            const QString message = posValueText(reply.value(QStringLiteral("message")));
            m_infoText = message.isEmpty() ? QStringLiteral("Provera je završena.") : message;
        }
    } catch (const std::exception& error) {
        if (self)
            m_errorText = posFailureText(error);
    }
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

// Switches between hiding and showing the PIN. Text typed here, or the absence of a stored PIN,
// needs just a change of echo mode. With an empty field and a stored PIN, the supervisor gets it
// from the server, unless it is marked for clearing. If none of these applies, nothing but a
// redraw happens.
QCoro::Task<void> PosFiscalSettingsDialog::togglePin()
{
    if (m_busy)
        co_return;
    QPointer<PosFiscalSettingsDialog> self(this);
    const bool pinSet = m_data && m_data->value(QStringLiteral("config")).toObject().value(QStringLiteral("pin_set")) == QJsonValue(true);
    if (m_pinShown) {
        // Hiding also drops the fetched PIN, so showing the stored one again takes a new server
        // call.
        m_pinShown = false;
        m_revealedPin.reset();
    } else if (!m_fields.value(QStringLiteral("pin"))->text().isEmpty() || !pinSet) {
        m_pinShown = true;
    } else if (m_supervisor && !m_checks.value(QStringLiteral("clear_pin"))->isChecked()) {
        m_busy = true;
        m_errorText.reset();
        redraw();
        try {
            const QJsonObject cash = m_cash;
            const QJsonObject reply = co_await m_repository.call(QStringLiteral("fiscal/cash/pin/reveal"), cash);
            if (!self)
                co_return;
            // Kept apart from the field's text: redraw() shows it as the placeholder. values()
            // reads the text, so a PIN that was merely looked at is not sent back as if newly
            // typed.
            m_revealedPin = posValueText(reply.value(QStringLiteral("pin")));
            m_pinShown = true;
        } catch (const std::exception&) {
            if (self)
                m_errorText = QStringLiteral("Sačuvani PIN nije moguće prikazati. Pokušajte ponovo.");
        }
        if (!self)
            co_return;
        m_busy = false;
    }
    redraw();
}

// Derives the widgets' state from the members, so code that changes a member calls it afterwards
// instead of touching widgets one by one. It toggles no check box itself and therefore cannot
// trigger itself through their toggled() signals.
void PosFiscalSettingsDialog::redraw()
{
    m_progress->setRunning(m_loading || m_busy);
    posShowError(m_error, m_errorText);
    m_info->setText(m_infoText.value_or(QString()));
    m_info->setVisible(m_infoText.has_value());
    m_body->setVisible(m_data.has_value());
    if (m_data)
        m_title->setText(QStringLiteral("Fiskalna komunikacija — kasa ") + posValueText(m_data->value(QStringLiteral("cash_id"))));
    // Before the configuration is loaded this is an empty object, so the PIN counts as not stored
    // and the lookups below find nothing.
    const QJsonObject config = m_data ? m_data->value(QStringLiteral("config")).toObject() : QJsonObject();
    const bool pinSet = config.value(QStringLiteral("pin_set")) == QJsonValue(true);
    const bool clearPin = m_checks.value(QStringLiteral("clear_pin"))->isChecked();
    m_tin->setText(QStringLiteral("PIB firme: ") + posValueText(config.value(QStringLiteral("expected_tin"))));
    QLineEdit* pin = m_fields.value(QStringLiteral("pin"));
    pin->setEchoMode(m_pinShown ? QLineEdit::Normal : QLineEdit::Password);
    // Any operator with write permission may type a PIN, unlike the configuration fields further
    // down, which are the supervisor's. Ticking clear_pin locks the field, since a new PIN and its
    // removal exclude each other.
    pin->setReadOnly(!m_writable || m_busy || clearPin);
    // The placeholder stands for the stored PIN while the field is empty. Four dots say that one
    // exists; the real digits replace them only when the PIN is shown, the operator is the
    // supervisor and togglePin() has fetched it.
    if (clearPin || !pinSet)
        pin->setPlaceholderText(QString());
    else
        pin->setPlaceholderText(m_pinShown && m_supervisor && m_revealedPin ? *m_revealedPin : QStringLiteral("••••"));
    m_pinNote->setText(pinSet ? QStringLiteral("PIN je sačuvan. Oko prikazuje PIN; novi unos ga menja.")
                              : QStringLiteral("Unesite PIN od četiri cifre."));
    m_eye->setIcon(zuvIcon(m_pinShown ? ZuvIcon::VisibilityOff : ZuvIcon::Visibility));
    m_eye->setToolTip(m_pinShown ? QStringLiteral("Sakrij PIN") : QStringLiteral("Prikaži PIN"));
    m_eye->setEnabled(m_supervisor && !m_busy && !clearPin);
    m_buttons.value(QStringLiteral("Test"))->setEnabled(m_writable && !m_busy);
    for (const QString& key : {QStringLiteral("auto_pin"), QStringLiteral("always_check_pin"), QStringLiteral("clear_pin")})
        m_checks.value(key)->setEnabled(m_supervisor && !m_busy);
    // Clearing is offered only when a PIN is stored.
    m_checks.value(QStringLiteral("clear_pin"))->setVisible(pinSet);
    for (const QString& key : kTextKeys)
        m_fields.value(key)->setReadOnly(!m_supervisor || m_busy);
    m_block->setVisible(m_data && m_data->value(QStringLiteral("review_blocked")) == QJsonValue(true));
    m_checks.value(QStringLiteral("verified"))->setEnabled(m_writable && !m_busy);
    // The button waits for the confirmation box, whose toggled() signal leads back here, so
    // ticking the box enables it at once.
    m_buttons.value(QStringLiteral("Odblokiraj fiskalni kanal"))
        ->setEnabled(m_writable && !m_busy && m_checks.value(QStringLiteral("verified"))->isChecked());
    m_supervisorNote->setVisible(!m_supervisor);
    m_buttons.value(QStringLiteral("Parametri kase"))->setEnabled(!m_busy && m_data);
    // Matches reject(), which ignores a request to close while an operation runs.
    m_buttons.value(QStringLiteral("Otkaži"))->setEnabled(!m_busy);
    if (QPushButton* save = m_buttons.value(QStringLiteral("Sačuvaj")))
        save->setEnabled(!m_busy && m_data);
}

// Shows the reply of the "parameters" operation in a dialog with two tabs, one for the device and
// one for the tax rates. The content is a snapshot of that reply and is not refreshed.
void PosFiscalSettingsDialog::showParameters(const QJsonObject& reply)
{
    auto* dialog = new ParametersDialog;
    dialog->setObjectName(QStringLiteral("posFiscalParameters"));
    dialog->setWindowTitle(QStringLiteral("Parametri kase"));
    dialog->setMinimumSize(500, 400);
    auto* box = new QVBoxLayout(dialog);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Parametri kase"), dialog);
    title->setObjectName(QStringLiteral("posDialogTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(title, 18);
    header->addWidget(title, 1);
    auto* close = new QToolButton(dialog);
    close->setIcon(zuvIcon(ZuvIcon::Close));
    close->setToolTip(QStringLiteral("Zatvori"));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    header->addWidget(close);
    box->addLayout(header);
    // Used twice: shown in the line at the top, and below to choose the wording when there are no
    // rates.
    const QString warning = posValueText(reply.value(QStringLiteral("tax_rates_warning")));
    auto* warn = posErrorLine(dialog);
    posShowError(warn, warning.isEmpty() ? std::nullopt : std::optional<QString>(warning));
    box->addWidget(warn);
    auto* tabs = new QTabWidget(dialog);
    auto* device = new QWidget(tabs);
    auto* list = new QVBoxLayout(device);
    const QJsonObject parameters = reply.value(QStringLiteral("parameters")).toObject();
    QList<std::pair<QString, QString>> shown;
    for (const auto& [key, label] : parameterLabels())
        if (parameters.contains(key))
            shown.append({key, label});
    // Second pass, for keys without a label. QJsonObject iterates in key order, so a reply with
    // "uid", "zeta", "make" and "alpha" is listed as make, uid, alpha, zeta: table order first,
    // then the rest alphabetically.
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        bool known = false;
        for (const auto& entry : parameterLabels())
            known = known || entry.first == it.key();
        if (!known)
            shown.append({it.key(), it.key()});
    }
    for (const auto& [key, text] : shown) {
        auto* label = new QLabel(text, device);
        label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        list->addWidget(label);
        auto* value = new QLabel(parameterText(parameters.value(key)), device);
        value->setObjectName(QStringLiteral("posParameter_") + key);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        list->addWidget(value);
    }
    list->addStretch(1);
    auto* deviceScroll = new QScrollArea(tabs);
    deviceScroll->setWidgetResizable(true);
    deviceScroll->setWidget(device);
    tabs->addTab(deviceScroll, QStringLiteral("Uređaj i status"));
    const QJsonArray rates = reply.value(QStringLiteral("tax_rates")).toArray();
    // With a warning the text says the rates were not fetched; without one it says the device
    // returned none.
    if (rates.isEmpty()) {
        auto* none = new QLabel(warning.isEmpty() ? QStringLiteral("Uređaj nije vratio poreske stope.") : QStringLiteral("Poreske stope nisu preuzete."),
                                tabs);
        none->setAlignment(Qt::AlignCenter);
        tabs->addTab(none, QStringLiteral("Poreske stope"));
    } else {
        // The program's grid, read-only: the rates stand as the device sent them.
        auto* table = new ZuvTable(tabs);
        table->setObjectName(QStringLiteral("posTaxRates"));
        QList<ZuvTableRow> rows;
        for (const QJsonValue& value : rates) {
            const QJsonObject rate = value.toObject();
            QVariantMap row;
            for (const char* key : {"label", "rate", "category"})
                row.insert(QLatin1String(key), posValueText(rate.value(QLatin1String(key))));
            rows.append(ZuvTableRow(row));
        }
        ZuvTableConfig config;
        ZuvTableColumn percent = posColumn("rate", "Stopa %", 120);
        percent.align = Qt::AlignRight | Qt::AlignVCenter;
        config.columns = {posColumn("label", "Oznaka", 120), percent, posColumn("category", "Kategorija", 240)};
        config.rowActions = {};
        // Editing is refused row by row here and for the table as a whole through params.editable
        // below.
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        ZuvTableParams params;
        params.editable = false;
        table->build(std::move(rows), std::move(config), std::move(params));
        tabs->addTab(table, QStringLiteral("Poreske stope"));
    }
    zuvInstallTabKeys(tabs);
    box->addWidget(tabs, 1);
    // Set before the dialog runs, so parametersDialog() can return it while it is open; the
    // coroutine below clears it after closing.
    m_parameters = dialog;
    QPointer<PosFiscalSettingsDialog> self(this);
    // The lambda captures nothing and takes its data as parameters. Parameters are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension. The owner is guarded because the settings dialog may be gone when this one
    // closes.
    [](QDialog* shown, QPointer<PosFiscalSettingsDialog> owner, AppSession session) -> QCoro::Task<void> {
        QCoro::Task<std::optional<int>> showing = posExecInFrame(
            shown, owner, session, PosDialogFrame{QStringLiteral("pos-fiscal-device-parameters"), QSize(820, 650), QSize(500, 400), true});
        co_await std::move(showing);
        if (owner)
            owner->m_parameters = nullptr;
    }(dialog, self, m_session);
}

// Escape, the cancel button and the window's close button all arrive here, so the user cannot
// close the dialog while a server operation is pending.
void PosFiscalSettingsDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// Takes its arguments by value, as the coroutine stays suspended for as long as the dialog is
// open.
QCoro::Task<std::optional<bool>> showPosFiscalSettings(QWidget* context, AppSession session, PosRepository repository,
                                                       QJsonObject cashArguments)
{
    auto* dialog = new PosFiscalSettingsDialog(session, repository, std::move(cashArguments));
    QCoro::Task<std::optional<int>> showing =
        posExecInFrame(dialog, context, session, PosDialogFrame{QStringLiteral("pos-fiscal-settings"), QSize(780, 680), QSize(540, 480)});
    const std::optional<int> result = co_await std::move(showing);
    // A run that ends without a result is passed on as nullopt, so callers can tell it from a
    // cancelled dialog, which gives false.
    if (!result)
        co_return std::nullopt;
    co_return *result == QDialog::Accepted;
}

} // namespace zuv::pos
