/*
 * Shows one bank account's posting setup in a small form and writes it back into the firm's
 * settings. The constructor builds the inputs and starts load(), which fetches the settings,
 * remembers the firm's account list and its revision, and fills the inputs; save() puts the edited
 * row into that list and sends the whole list. Both are coroutines that may outlive the window, so
 * they check a guarded pointer after waiting before they touch a member. The busy flag, set from
 * the start, keeps the two from overlapping, and redraw() derives the state of the controls from
 * it, the right to save and the last error.
 */
#include "bank/dialogs/bank_account_setup_dialog.h"

#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "bank/dialogs/bank_dialog_support.h"
#include "bank/dialogs/bank_item_rules_dialog.h"
#include "platform/zuv_awaited.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// One input of the form. The key serves as the JSON name in the account row and as the ending of
// the input's object name; the label is UTF-8 and must be decoded as such; the maximum limits the
// characters that can be typed.
struct Field
{
    const char* key;
    const char* label;
    int maximum;
};

// The account's own columns of the firm's bank accounts; a new account starts with the usual
// customers' and suppliers' accounts.
const Field kFields[] = {{"vnal", "Vrsta naloga", 2},
                         {"ledger", "Konto banke", 8},
                         {"customer_ledger", "Konto kupaca", 8},
                         {"supplier_ledger", "Konto dobavljača", 8}};

// Gives a JSON value as input text. Missing and null become empty, and a number is written out, so
// a ledger stored as 2040 shows the same as "2040".
QString textOf(const QJsonObject& map, const QString& key)
{
    const QJsonValue value = map.value(key);
    return value.isString() ? value.toString() : value.isUndefined() || value.isNull() ? QString() : value.toVariant().toString();
}

// Takes the accounts of the first rule whose section is BANK. A firm without such a rule gives an
// empty list, and a save then creates the list with one row.
QJsonArray firmAccounts(const QJsonObject& firm)
{
    for (const QJsonValue& entry : firm.value(QStringLiteral("rules")).toArray()) {
        if (entry.toObject().value(QStringLiteral("section")).toString() == u"BANK")
            return entry.toObject().value(QStringLiteral("values")).toObject().value(QStringLiteral("accounts")).toArray();
    }
    return {};
}

} // namespace

BankAccountSetupDialog::BankAccountSetupDialog(AppSession session, QString account, QWidget* parent)
    : BankDialog(parent)
    , m_session(std::move(session))
    , m_account(std::move(account))
{
    setObjectName(QStringLiteral("bankAccountSetupDialog"));
    setWindowTitle(QStringLiteral("Izvodi banaka"));
    resize(640, 380);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Postavke firme: ") + m_session.displayFirmName(), this));
    auto* hint = new QLabel(QStringLiteral("Račun određuje konto banke i vrstu naloga. Pravila stavki primenjuju se redom; poslednje podudarno "
                                           "pravilo ima prednost. Prijem pošte podesite u Email očitavanju."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar run without a percentage, as the length of the wait is
    // unknown.
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(6);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("bankAccountSetupError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_errorLabel);

    auto* form = new QFormLayout;
    auto* accountField = new QLineEdit(m_account, this);
    accountField->setReadOnly(true);
    form->addRow(QStringLiteral("Račun kod banke"), accountField);
    for (const Field& f : kFields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("bankAccountSetup_") + QLatin1String(f.key));
        edit->setMaxLength(f.maximum);
        form->addRow(QString::fromUtf8(f.label), edit);
        m_fields.append({QLatin1String(f.key), edit});
    }
    layout->addLayout(form);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            reject();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Drawn before loading so that the window opens with its progress bar running and its inputs
    // locked. The task returned by load() is dropped on purpose: a QCoro task starts at once and
    // runs on without its handle.
    redraw();
    load();
}

QLineEdit* BankAccountSetupDialog::field(const QString& key) const
{
    for (const auto& [name, edit] : m_fields) {
        if (name == key)
            return edit;
    }
    return nullptr;
}

QJsonObject BankAccountSetupDialog::accountRow() const
{
    // Starts from the loaded row, so columns that have no input here survive a save. The account
    // number is then set to the one the dialog was opened with, even if the stored row spells it
    // differently.
    QJsonObject row = m_row;
    row.insert(QStringLiteral("account"), m_account);
    for (const auto& [key, edit] : m_fields)
        row.insert(key, edit->text().trimmed());
    return row;
}

QCoro::Task<void> BankAccountSetupDialog::load()
{
    QPointer<BankAccountSetupDialog> self(this);
    QString failure;
    try {
        const QJsonObject settings = co_await bankFreshSettings(m_session);
        if (!self)
            co_return;
        const QJsonObject firm = settings.value(QStringLiteral("firm")).toObject();
        m_revision = firm.value(QStringLiteral("revision")).toInteger();
        // Stays false when the settings cannot be fetched, so after a failed load the inputs
        // remain read-only and saving is disabled.
        m_canSave = settings.value(QStringLiteral("can_save_firm")).toBool() && !m_session.firmReadOnly;
        m_firmAccounts = firmAccounts(firm);
        // The firm's own row, else the one in effect (the user's), else a new one.
        std::optional<QJsonObject> row;
        // The order of the two lists decides: the first match is kept, so the effective settings
        // count only when the firm's list has no such account.
        for (const QJsonArray& list : {m_firmAccounts, settings.value(QStringLiteral("effective"))
                                                           .toObject()
                                                           .value(QStringLiteral("BANK"))
                                                           .toObject()
                                                           .value(QStringLiteral("accounts"))
                                                           .toArray()}) {
            for (const QJsonValue& a : list) {
                if (!row && bankSameAccount(m_account, textOf(a.toObject(), QStringLiteral("account"))))
                    row = a.toObject();
            }
        }
        // A new row leaves the order kind and the bank's ledger empty. The save refuses it until
        // the user has filled in both.
        m_row = row.value_or(QJsonObject{{"account", m_account}, {"customer_ledger", "2040"}, {"supplier_ledger", "4350"}});
        for (const auto& [key, edit] : m_fields)
            edit->setText(textOf(m_row, key));
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (!self)
        co_return;
    m_error = failure;
    m_busy = false;
    redraw();
}

QCoro::Task<void> BankAccountSetupDialog::save()
{
    QPointer<BankAccountSetupDialog> self(this);
    // The method is public, so a second call during a load or a running save must end here and not
    // rely on the disabled button.
    if (m_busy)
        co_return;
    m_busy = true;
    m_error.clear();
    redraw();
    QString failure;
    try {
        if (m_session.firmReadOnly)
            throw AppError(QStringLiteral("Firma je otvorena samo za pregled."));
        if (!m_canSave)
            throw AppError(QStringLiteral("Nemate pravo da menjate podešavanja firme."));
        const QJsonObject row = accountRow();
        for (const Field& f : kFields) {
            // The values were trimmed in accountRow(), so an input with nothing but spaces counts
            // as empty too.
            if (textOf(row, QLatin1String(f.key)).isEmpty())
                throw AppError(QStringLiteral("Unesite račun, vrstu naloga i sva tri konta."));
        }
        QJsonArray accounts;
        bool replaced = false;
        // Replaces the first matching row in its place and copies the others unchanged, so the
        // order is kept. With B, own, C the result is B, new row, C; without a match the new row
        // goes to the end.
        for (const QJsonValue& a : std::as_const(m_firmAccounts)) {
            if (!replaced && bankSameAccount(m_account, textOf(a.toObject(), QStringLiteral("account")))) {
                accounts.append(row);
                replaced = true;
            } else {
                accounts.append(a);
            }
        }
        if (!replaced)
            accounts.append(row);
        const AutoPostingRepository repository(m_session, QStringLiteral("BANK"));
        ZuvRecord arguments = apMap();
        arguments->set(QStringLiteral("scope"), QStringLiteral("FIRM"));
        arguments->set(QStringLiteral("section"), QStringLiteral("BANK"));
        arguments->set(QStringLiteral("values"), apFromJson(QJsonObject{{"accounts", accounts}}));
        // The revision that came with the list being sent, so the two must stay a pair: a newer
        // number with this older list would defeat the comparison.
        arguments->set(QStringLiteral("revision"), ZuvValue(static_cast<long long>(m_revision)));
        co_await repository.call(QStringLiteral("settings/save"), arguments);
        if (!self)
            co_return;
        // Answer and busy flag are set before accept(), because the answer is read once the dialog
        // has finished and working() must no longer report a running job.
        m_answer = QStringLiteral("FIRM");
        m_busy = false;
        accept();
        co_return;
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (!self)
        co_return;
    // After a failure the window stays open with the user's entries, so the save can be tried
    // again.
    m_error = failure;
    m_busy = false;
    redraw();
}

void BankAccountSetupDialog::redraw()
{
    m_progress->setVisible(m_busy);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    for (const auto& [key, edit] : m_fields)
        edit->setReadOnly(m_busy || !m_canSave);
    m_cancel->setEnabled(!m_busy);
    m_save->setEnabled(!m_busy && m_canSave);
}

// The session and account are taken by value so that the coroutine owns them while it waits.
// Cancelling leaves the answer unset, and the caller gets an empty optional.
QCoro::Task<std::optional<QString>> showBankAccountSetup(QWidget* parent, AppSession session, QString account)
{
    auto* dialog = new BankAccountSetupDialog(std::move(session), std::move(account), parent);
    const auto read = [](BankAccountSetupDialog& d) { return d.answer(); };
    co_return co_await bankShowModal<std::optional<QString>>(dialog, read);
}

} // namespace zuv
