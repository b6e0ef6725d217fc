// The outgoing setup's templates: "Učitaj iz fajla", "Sačuvaj u fajl", "Učitaj šablon" and
// "Sačuvaj kao šablon" of the OUT menu. A loaded template changes only the draft (and says what of
// it this firm's code lists lack); the firm's values are written by "Sačuvaj".

#include "auto_posting/auto_posting_setup_dialog.h"

#include "auto_posting/auto_posting_setup_support.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_setup_template.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace zuv {

namespace {

QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

QCoro::Task<void> AutoPostingSetupDialog::outTemplateAction(QString action)
{
    if (m_loading)
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    auto finishing = finishEdits();
    if (!co_await finishing || !self)
        co_return;
    const bool saving = action.endsWith(u"save");
    const bool file = action.startsWith(u"file-");
    if (!saving) {
        if (!canSave())
            co_return;
        auto asking = confirmDiscard();
        if (!co_await asking || !self)
            co_return;
    } else if (action == u"web-save" && !canSaveUser()) {
        co_return;
    }
    setLoading(true);
    setError({});
    setInfo({});
    try {
        QJsonObject exported;
        if (saving) {
            // The entry rows as the grids hold them.
            QVariantMap current = values();
            for (const QString& type : autoPostingTemplateTypes()) {
                QVariantList rows;
                for (const QVariantMap& row : m_rows.value(QStringLiteral("entries_") + type))
                    rows.append(row);
                current.insert(QStringLiteral("entries_") + type, rows);
            }
            exported = exportOutgoingSetupTemplate(current);
        }
        std::optional<QVariantMap> imported;
        if (file && saving) {
            const QString path = autoPostingTemplateFileChooser()(this, true, QStringLiteral("Izlazni_SEF_sema.json"));
            if (!self)
                co_return;
            if (!path.isEmpty()) {
                autoPostingWriteTemplateFile(path, autoPostingTemplateText(exported, true));
                setInfo(QStringLiteral("Šema je sačuvana u izabranu lokalnu datoteku."));
            }
        } else if (file) {
            const QString path = autoPostingTemplateFileChooser()(this, false, {});
            if (!self)
                co_return;
            if (!path.isEmpty())
                imported = decodeOutgoingSetupTemplate(autoPostingReadTemplateFile(path));
        } else {
            const AutoPostingRepository api = m_api;
            const QString reading = QStringLiteral("templates/read");
            auto read = api.call(reading, autoPostingRecord({{QStringLiteral("refresh"), true}}));
            const QVariantMap library = autoPostingMap(co_await read);
            if (!self)
                co_return;
            if (saving && library.value(QStringLiteral("can_save")) != QVariant(true))
                throw AppError(QStringLiteral("Šablone USER-a može da snima supervisor."));
            QVariantList entries = library.value(QStringLiteral("templates")).toList();
            if (!saving && entries.isEmpty())
                throw AppError(QStringLiteral("Nema sačuvanih WEB šablona. Početnu šemu možete učitati iz fajla."));
            auto choosing = chooseOutTemplate(entries, saving);
            const std::optional<QPair<int, QString>> chosen = co_await choosing;
            if (!self)
                co_return;
            if (chosen && saving) {
                const QVariantMap entry{{QStringLiteral("name"), chosen->second},
                                        {QStringLiteral("rules"), exported.value(QStringLiteral("rules")).toArray().toVariantList()}};
                bool confirmed = true;
                if (chosen->first < 0) {
                    entries.append(entry);
                } else {
                    auto confirming = autoPostingConfirmTemplateOverwrite(this, chosen->second);
                    confirmed = co_await confirming;
                    if (!self)
                        co_return;
                    if (confirmed)
                        entries[chosen->first] = entry;
                }
                if (confirmed) {
                    const QString operation = QStringLiteral("templates/save");
                    auto save = api.call(operation, autoPostingRecord({{QStringLiteral("templates"), entries},
                                                                       {QStringLiteral("revision"), library.value(QStringLiteral("revision"))}}));
                    co_await save;
                    if (!self)
                        co_return;
                    setInfo(QStringLiteral("WEB šablon je sačuvan u korisničku biblioteku. Postavke firme nisu snimljene."));
                }
            } else if (chosen) {
                const QVariantMap entry = entries.value(chosen->first).toMap();
                const QJsonObject document{{QStringLiteral("version"), 1},
                                           {QStringLiteral("rules"), QJsonArray::fromVariantList(entry.value(QStringLiteral("rules")).toList())}};
                imported = importOutgoingSetupTemplate(document);
            }
        }
        if (imported) {
            auto checking = checkTemplateReferences(*imported);
            const QString warnings = co_await checking;
            if (!self)
                co_return;
            for (auto it = imported->cbegin(); it != imported->cend(); ++it)
                m_draft.insert(it.key(), it.value());
            m_dirty = true;
            ++m_draftRevision;
            m_balanceMessages.clear();
            syncTables();
            QString info = QStringLiteral("Šema je učitana u radni prikaz. Sačuvaj upisuje postavke ove firme.");
            if (!warnings.isEmpty())
                info += QStringLiteral("\n") + warnings;
            setLoading(false);
            setInfo(info);
            rebuildBody();
            co_return;
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(zuvErrorText(e));
    }
    if (self)
        setLoading(false);
}

QCoro::Task<std::optional<QPair<int, QString>>> AutoPostingSetupDialog::chooseOutTemplate(QVariantList entries, bool saving)
{
    const ZuvDialogBuilder build = [entries, saving](ZuvDialogSurface* surface) {
        auto* dialog = new ZuvConfirmDialog(surface);
        dialog->setObjectName(QStringLiteral("outTemplatePicker"));
        dialog->setKeyboardActions(true);
        dialog->setTitle(saving ? QStringLiteral("Sačuvaj kao WEB šablon") : QStringLiteral("Učitaj WEB šablon"));
        auto* content = new QWidget;
        content->setFixedWidth(460);
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("Šablon"), content));
        auto* list = new QComboBox(content);
        list->setObjectName(QStringLiteral("templateChoice"));
        if (saving)
            list->addItem(QStringLiteral("Novi šablon"), -1);
        for (int i = 0; i < entries.size(); ++i)
            list->addItem(textOf(entries.at(i).toMap().value(QStringLiteral("name"))), i);
        layout->addWidget(list);
        QLineEdit* name = nullptr;
        if (saving) {
            layout->addWidget(new QLabel(QStringLiteral("Naziv šablona"), content));
            name = new QLineEdit(content);
            name->setObjectName(QStringLiteral("templateName"));
            name->setMaxLength(100);
            layout->addWidget(name);
        }
        auto* hint = new QLabel(QStringLiteral("WEB biblioteka korisnika/agencije: zajednička za njegove firme."), content);
        hint->setWordWrap(true);
        layout->addWidget(hint);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* confirm = dialog->addAction(saving ? QStringLiteral("Sačuvaj šablon") : QStringLiteral("Učitaj"),
                                                 ZuvConfirmDialog::ActionStyle::Filled);
        const auto enable = [confirm, list, name] {
            confirm->setEnabled(name ? !name->text().trimmed().isEmpty() : list->currentIndex() >= 0);
        };
        if (name) {
            QObject::connect(list, &QComboBox::activated, name, [list, name](int index) {
                name->setText(list->itemData(index).toInt() < 0 ? QString() : list->itemText(index));
            });
            QObject::connect(name, &QLineEdit::textChanged, confirm, enable);
        }
        QObject::connect(list, &QComboBox::currentIndexChanged, confirm, enable);
        enable();
        QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, list, name, entries] {
            if (!name) {
                dialog->closeWith(QVariantList{list->currentData().toInt(), list->currentText()});
                return;
            }
            // The first entry of that name in any letter case is replaced; another name is added.
            int index = -1;
            for (int i = 0; i < entries.size() && index < 0; ++i) {
                if (textOf(entries.at(i).toMap().value(QStringLiteral("name"))).compare(name->text(), Qt::CaseInsensitive) == 0)
                    index = i;
            }
            dialog->closeWith(QVariantList{index, name->text()});
        });
        (name ? static_cast<QWidget*>(name) : list)->setFocus();
        return dialog;
    };
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(this, build));
    auto answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    if (answer.typeId() != QMetaType::QVariantList)
        co_return std::nullopt;
    const QVariantList pair = answer.toList();
    co_return QPair<int, QString>(pair.value(0).toInt(), pair.value(1).toString());
}

QCoro::Task<QString> AutoPostingSetupDialog::checkTemplateReferences(QVariantMap imported)
{
    QStringList warnings;
    const auto warn = [&warnings](const QString& text) {
        if (!warnings.contains(text))
            warnings.append(text);
    };
    const QPointer<AutoPostingSetupDialog> self(this);
    try {
        auto readingAccounts = localDictionary(QStringLiteral("s_kp"));
        const QList<QVariantMap> accounts = co_await readingAccounts;
        QList<QVariantMap> financialKinds;
        QList<QVariantMap> stockKinds;
        if (m_session.canUseFinansijskoApp()) {
            auto reading = localDictionary(QStringLiteral("f_vnal"));
            financialKinds = co_await reading;
        }
        if (m_session.canUseRobnoApp()) {
            auto reading = localDictionary(QStringLiteral("r_vnal"));
            stockKinds = co_await reading;
        }
        if (!self)
            co_return QString();
        QSet<QString> accountCodes;
        for (const QVariantMap& row : accounts)
            accountCodes.insert(textOf(row.value(QStringLiteral("sifra"))));
        const auto listed = [](const QList<QVariantMap>& rows, const QString& code) {
            for (const QVariantMap& row : rows) {
                if (textOf(row.value(QStringLiteral("vnal"))) == code)
                    return true;
            }
            return false;
        };
        for (const QString& type : autoPostingTemplateTypes()) {
            for (const QVariant& value : imported.value(QStringLiteral("entries_") + type).toList()) {
                const QString ledger = textOf(value.toMap().value(QStringLiteral("ledger")));
                if (!accountCodes.contains(ledger))
                    warn(QStringLiteral("Konto ") + ledger + QStringLiteral(" ne postoji u ovoj firmi."));
            }
            const QString financial = textOf(imported.value(type + QStringLiteral("_financial_vnal")));
            const QString stock = textOf(imported.value(type + QStringLiteral("_stock_vnal")));
            if (!financial.isEmpty() && !listed(financialKinds, financial))
                warn(type + QStringLiteral(": vrsta naloga ") + financial + QStringLiteral(" nije pronađena."));
            if (!stock.isEmpty() && !listed(stockKinds, stock))
                warn(type + QStringLiteral(": vrsta naloga ") + stock + QStringLiteral(" nije pronađena."));
            const bool goods = textOf(imported.value(type + QStringLiteral("_destination"))) == u"R";
            if ((goods ? stock : financial).isEmpty())
                warn(type + QStringLiteral(": izaberite vrstu naloga."));
            const QString warehouse = textOf(imported.value(type + QStringLiteral("_warehouse")));
            const QString kind = textOf(imported.value(type + QStringLiteral("_document_kind")));
            if (goods && (warehouse.isEmpty() || kind.isEmpty()))
                warn(type + QStringLiteral(": izaberite magacin i vrstu robnog dokumenta."));
            if (goods ? !m_session.canUseRobnoApp() : !m_session.canUseFinansijskoApp())
                warn(type + QStringLiteral(": proverite prava za izabranu aplikaciju."));
            if (!warehouse.isEmpty() && m_session.canUseRobnoApp()) {
                const AutoPostingRepository api = m_api;
                const QString operation = QStringLiteral("stock/options");
                auto reading = api.call(operation, autoPostingRecord({{QStringLiteral("warehouse"), warehouse}}));
                const QVariantMap options = autoPostingMap(co_await reading);
                if (!self)
                    co_return QString();
                bool found = false;
                for (const QVariant& row : options.value(QStringLiteral("document_kinds")).toList()) {
                    const QVariantMap k = row.toMap();
                    // A kind's code is its vrsta, else its sifra.
                    const QString code = textOf(k.value(QStringLiteral("vrsta"))).isEmpty() ? textOf(k.value(QStringLiteral("sifra")))
                                                                                             : textOf(k.value(QStringLiteral("vrsta")));
                    found = found || code == kind;
                }
                if (!found)
                    warn(type + QStringLiteral(": proverite vrstu robnog dokumenta u magacinu ") + warehouse + QStringLiteral("."));
            }
        }
    } catch (const std::exception&) {
        warn(QStringLiteral("Nije završena provera lokalnih šifarnika; proverite konta, naloge i magacine ove firme pre čuvanja."));
    }
    co_return warnings.join(u'\n');
}

} // namespace zuv
