#include "auto_posting/auto_posting_dictionary.h"

#include "auto_posting/auto_posting_batch_dialog.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/local_db/sifarnik_rights.h"
#include "app/server/sifarnici_api_client.h"
#include "auto_posting/engine/auto_posting_repository.h"
#include "platform/app_error.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"

#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace zuv {

namespace {

QString analyticsLabel(const QString& fax)
{
    static const QHash<QString, QString> kLabels{{QStringLiteral("1"), QStringLiteral("1 - Konto bez subanalitike (moguće OJ)")},
                                                 {QStringLiteral("2"), QStringLiteral("2 - Konto sa subanalitikom (moguće OJ)")},
                                                 {QStringLiteral("3"), QStringLiteral("3 - Konto bez subanalitike (isključene OJ)")},
                                                 {QStringLiteral("4"), QStringLiteral("4 - Konto sa subanalitikom (isključene OJ)")}};
    return kLabels.value(fax, fax);
}

// The rows as the dialog and the save work on them: a partner's VAT flag "D" when empty, an
// account's analytics kind 1 when empty.
QList<QVariantMap> workingRows(const QList<QVariantMap>& rows, bool accounts)
{
    QList<QVariantMap> out;
    for (QVariantMap row : rows) {
        const char* key = accounts ? "fax" : "pdv";
        if (row.value(QLatin1String(key)).toString().trimmed().isEmpty())
            row.insert(QLatin1String(key), accounts ? QStringLiteral("1") : QStringLiteral("D"));
        out.append(row);
    }
    return out;
}

// The first refusal among the rows to be saved, or nothing.
QString rowsProblem(const QList<QVariantMap>& rows, bool accounts)
{
    for (const QVariantMap& row : rows) {
        const QString pib = row.value(QStringLiteral("pib")).toString();
        if (row.contains(QStringLiteral("bank_accounts"))) {
            const QString pdv = row.value(QStringLiteral("pdv")).toString();
            if (pdv != u"D" && pdv != u"N")
                return QStringLiteral("NBS ne potvrđuje status PDV-a. Za partnera ") + pib + QStringLiteral(" izaberite Da ili Ne pre dodavanja.");
            if (row.value(QStringLiteral("bank_accounts")).toList().size() > 3)
                return QStringLiteral("Partner ") + pib
                       + QStringLiteral(" ima više od tri računa. Dopunite partnera u šifarniku i ponovite proveru; računi se ne odbacuju.");
        }
        const QString naziv = row.value(QStringLiteral("naziv")).toString();
        const QString fax = row.value(QStringLiteral("fax")).toString();
        const bool badAccount = accounts && (!QStringList{"1", "2", "3", "4"}.contains(fax) || naziv.size() > 60);
        if (naziv.trimmed().isEmpty() || badAccount)
            return QStringLiteral("Za svaki izabrani red unesite naziv") + (accounts ? QStringLiteral(" i izaberite analitiku 1, 2, 3 ili 4") : QString())
                   + u'.';
    }
    return {};
}

// The account row sent to the server; absent values as empty text.
QJsonObject accountValues(const QVariantMap& row)
{
    QJsonObject values;
    for (const char* key : {"sifra", "naziv", "fax", "amg", "rvg"})
        values.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
    return values;
}

// Coroutines keep conditional expressions out of their bodies (GCC 12 destroys their temporaries
// twice).
QString codeListOf(bool accounts)
{
    return accounts ? QStringLiteral("s_kp") : QStringLiteral("s_pp");
}

QCoro::Task<void> saveRow(AppSession session, QVariantMap row, bool accounts)
{
    const server::SifarniciApiClient api(session.displayWorkServerUrl());
    if (accounts) {
        const QString code = row.value(QStringLiteral("sifra")).toString();
        QFuture<QJsonObject> checking =
            api.sifarniciCheckCode(QStringLiteral("konta"), session.firmId(), session.displayPosGod(), code, session.bearerToken());
        co_await checking;
        if (checking.result().value(QStringLiteral("exists")).toBool())
            co_return;
        const QJsonObject values = accountValues(row);
        server::SifarnikSaveOptions options;
        options.preserveSourceCode = true;
        QFuture<void> saving = api.sifarniciSave(QStringLiteral("konta"), session.firmId(), session.displayPosGod(), values,
                                                 session.bearerToken(), options);
        co_await saving;
        saving.waitForFinished();
        co_return;
    }
    server::SifarnikSaveOptions options;
    options.nextPartnerCode = true;
    const QJsonObject values = autoPostingPartnerValues(row);
    QFuture<void> saving = api.sifarniciSave(QStringLiteral("partneri"), session.firmId(), session.displayPosGod(), values,
                                             session.bearerToken(), options);
    co_await saving;
    saving.waitForFinished();
}

} // namespace

bool postingPibAccepted(const QString& pib)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{9,13}$"));
    return digits.match(pib).hasMatch();
}

QJsonObject autoPostingPartnerValues(const QVariantMap& row)
{
    QJsonObject values{{QStringLiteral("pib"), row.value(QStringLiteral("pib")).toString()},
                       {QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
                       {QStringLiteral("naziv"), row.value(QStringLiteral("naziv")).toString()}};
    const QString pdv = row.value(QStringLiteral("pdv")).toString();
    values.insert(QStringLiteral("pdv"), pdv.isEmpty() ? QStringLiteral("D") : pdv);
    if (row.contains(QStringLiteral("mesto")))
        values.insert(QStringLiteral("posta"), row.value(QStringLiteral("mesto")).toString());
    for (const char* key : {"adresa", "matbr"}) {
        if (row.contains(QLatin1String(key)))
            values.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
    }
    const QVariantList banks = row.value(QStringLiteral("bank_accounts")).toList();
    const char* const accountKeys[] = {"zirorac", "zirorac2", "zirorac3"};
    for (int i = 0; i < 3 && i < banks.size(); ++i)
        values.insert(QLatin1String(accountKeys[i]), banks[i].toString());
    return values;
}

QDialog* autoPostingDictionaryDialog(QWidget* parent, bool accounts, bool canAdd, const QList<QVariantMap>& rows)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("autoPostingDictionaryDialog"));
    dialog->setWindowTitle(accounts ? QStringLiteral("Dodavanje konta iz šema knjiženja") : QStringLiteral("Dodavanje nepostojećih partnera"));
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(dialog->windowTitle(), dialog);
    heading->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 14px;"));
    layout->addWidget(heading);
    QStringList notes;
    if (accounts) {
        notes << QStringLiteral("Naziv se preuzima redom sa konta od 3, 2, pa 1 cifre. VA je početno 1; klikom na ćeliju izaberite jednu "
                                "od četiri opcije iz kontnog plana.")
              << QStringLiteral("Potvrda dodaje samo izabrane redove u šifarnik. Knjiženje dokumenata potvrđuje se naknadno.");
    }
    if (!canAdd)
        notes << QStringLiteral("Nemate pravo dodavanja. Nedostajuće stavke možete pregledati; takvi dokumenti ostaju za kontrolu.");
    for (const QString& note : notes) {
        auto* label = new QLabel(note, dialog);
        label->setWordWrap(true);
        layout->addWidget(label);
    }

    QList<ZuvTableRow> shown;
    for (const QVariantMap& row : workingRows(rows, accounts)) {
        ZuvTableRow line;
        line.insert(QStringLiteral("add"), canAdd ? QStringLiteral("Da") : QStringLiteral("Ne"));
        for (const char* key : {"sifra", "parent", "pib", "id", "naziv"})
            line.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
        line.insert(QStringLiteral("pdv"), row.value(QStringLiteral("pdv")).toString() == u"N" ? QStringLiteral("Ne") : QStringLiteral("Da"));
        line.insert(QStringLiteral("fax"), analyticsLabel(row.value(QStringLiteral("fax")).toString()));
        shown.append(line);
    }
    ZuvTableConfig config;
    if (accounts)
        config.columns = {autoPostingColumn("add", "Dodaj", 55), autoPostingColumn("sifra", "Novi konto", 125), autoPostingColumn("parent", "Naziv sa konta", 130),
                          autoPostingColumn("naziv", "Naziv", 340), autoPostingColumn("fax", "Analitika (VA)", 200)};
    else
        config.columns = {autoPostingColumn("add", "Dodaj", 55), autoPostingColumn("pib", "PIB", 100), autoPostingColumn("id", "JBKJS", 75),
                          autoPostingColumn("naziv", "Naziv", 300), autoPostingColumn("pdv", "Učesnik PDV-a", 125)};
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    auto* grid = new ZuvTable(dialog);
    grid->build(std::move(shown), std::move(config), std::move(params));
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Otkaži / zatvori"), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* go = new QPushButton(canAdd ? QStringLiteral("Dodaj izabrane i nastavi") : QStringLiteral("Nastavi bez dodavanja"), dialog);
    go->setDefault(true);
    QObject::connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(go);
    layout->addLayout(buttons);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int height = screen ? int(screen->availableGeometry().height() * 0.6) : 500;
    dialog->setMinimumSize(accounts ? 1100 : 1460, std::max(360, height));
    return dialog;
}

QCoro::Task<bool> provisionAutoPostingDictionaryRows(QWidget* context, AppSession session, QList<QVariantMap> rows, bool accounts,
                                                     bool askBeforeAdd)
{
    if (rows.isEmpty())
        co_return true;
    const QPointer<QWidget> caller(context);
    const QString table = codeListOf(accounts);
    const server::SifarniciApiClient api(session.displayWorkServerUrl());
    QFuture<QJsonObject> asking = api.sifarniciPermissions(session.firmId(), session.displayPosGod(), session.bearerToken());
    co_await asking;
    const QJsonObject rights = SifarnikRights::forTable(asking.result(), table);
    const bool direct = rights.value(QStringLiteral("can_add")) == QJsonValue(true)
                        && rights.value(QStringLiteral("direct_zuv")) == QJsonValue(true);
    if (!caller)
        co_return false;
    const QList<QVariantMap> working = workingRows(rows, accounts);
    bool add = direct && !accounts && !askBeforeAdd;
    if (!add) {
        QDialog* dialog = autoPostingDictionaryDialog(caller, accounts, direct, working);
        const int answer = co_await zuvExecDialog(dialog, caller);
        if (!caller || answer != QDialog::Accepted)
            co_return false;
        add = direct;
    }
    if (!add)
        co_return true;
    const QString problem = rowsProblem(working, accounts);
    if (!problem.isEmpty())
        throw AppError(problem);
    bool savedAny = false;
    QString failure;
    for (const QVariantMap& row : working) {
        try {
            co_await saveRow(session, row, accounts);
            savedAny = true;
        } catch (const AppError& e) {
            failure = e.message();
        }
        if (!failure.isEmpty())
            break;
    }
    if (savedAny) {
        // The local list and the prepared inputs follow what the server now holds.
        const SifarnikRepository dictionaries(session);
        QFuture<SifarnikSyncResult> syncing = dictionaries.syncTable(table, true);
        co_await syncing;
        const AutoPostingRepository gateway(session, QStringLiteral("SEF"));
        gateway.refreshDictionaries();
    }
    if (!failure.isEmpty())
        throw AppError(failure);
    co_return true;
}

} // namespace zuv
