/*
 * Moves a posting setup between the draft and a template, which lives either in a local file or in
 * the user's WEB library. The action string given to run picks the storage and the direction: a
 * save exports the draft with the grids' rows, a load ends in a decoded map. Library actions go
 * through a dialog that answers with an entry index and a name, and loaded values are then checked
 * against the company's code lists. Nothing here writes into the draft; run hands imported values,
 * warnings and the success text to its caller in an Outcome.
 */
#include "auto_posting/auto_posting_setup_template_actions.h"

#include "auto_posting/auto_posting_setup_state.h"
#include "auto_posting/auto_posting_setup_support.h"
#include "auto_posting/auto_posting_setup_tables.h"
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
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace zuv {

namespace {

// A missing key, a null and an empty text all come out as an empty string, so the checks below
// need only isEmpty.
QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

// The owner becomes the QObject parent, so its destruction also destroys this object, even while
// run is suspended.
AutoPostingSetupTemplates::AutoPostingSetupTemplates(AutoPostingSetupState& state, AutoPostingSetupTables& tables, QWidget* owner)
    : QObject(owner)
    , m_state(state)
    , m_tables(tables)
    , m_owner(owner)
{
}

// Cancelling a file choice, the picker or the overwrite question gives an Outcome with nothing
// set. A refused library action is thrown as an AppError and reaches whoever awaits the task.
QCoro::Task<AutoPostingSetupTemplates::Outcome> AutoPostingSetupTemplates::run(QString action)
{
    // The object can die with its owner during a wait. Run tests this pointer after its waits and
    // leaves without touching a member when it is null.
    const QPointer<AutoPostingSetupTemplates> self(this);
    // The two tests split the action independently: "file-save" sets both flags, another "file-"
    // action loads from a file, and an action without that prefix uses the library.
    const bool saving = action.endsWith(u"save");
    const bool file = action.startsWith(u"file-");
    Outcome outcome;
    QJsonObject exported;
    // The export is taken before any dialog opens or request is sent, so later changes to the
    // draft don't reach the template. An edit still open in a grid is not committed here; that is
    // the work of finishEdits of the tables.
    if (saving) {
        // The entry rows as the grids hold them.
        QVariantMap current = m_state.values();
        for (const QString& type : autoPostingTemplateTypes()) {
            QVariantList rows;
            for (const QVariantMap& row : m_tables.rows(QStringLiteral("entries_") + type))
                rows.append(row);
            // Replaces the draft's rows under the same key, in a local copy only.
            current.insert(QStringLiteral("entries_") + type, rows);
        }
        exported = exportOutgoingSetupTemplate(current);
    }
    std::optional<QVariantMap> imported;
    if (file && saving) {
        const QString path = autoPostingTemplateFileChooser()(m_owner, true, QStringLiteral("Izlazni_SEF_sema.json"));
        if (!self)
            co_return Outcome{};
        // An empty path means nothing was chosen: no file is written and no success text is set.
        if (!path.isEmpty()) {
            autoPostingWriteTemplateFile(path, autoPostingTemplateText(exported, true));
            outcome.info = QStringLiteral("Šema je sačuvana u izabranu lokalnu datoteku.");
        }
    } else if (file) {
        const QString path = autoPostingTemplateFileChooser()(m_owner, false, {});
        if (!self)
            co_return Outcome{};
        if (!path.isEmpty())
            imported = decodeOutgoingSetupTemplate(autoPostingReadTemplateFile(path));
    } else {
        // The repository copy, the operation name and the task are locals of the coroutine, so
        // they stay alive through the wait even if this object does not.
        const AutoPostingRepository api = m_state.api;
        const QString reading = QStringLiteral("templates/read");
        auto read = api.call(reading, autoPostingRecord({{QStringLiteral("refresh"), true}}));
        const QVariantMap library = autoPostingMap(co_await read);
        if (!self)
            co_return Outcome{};
        // Only an explicit true allows saving; a library answer without can_save is refused as
        // well. The test comes before the picker, so the user doesn't fill in a name in vain.
        if (saving && library.value(QStringLiteral("can_save")) != QVariant(true))
            throw AppError(QStringLiteral("Šablone USER-a može da snima supervisor."));
        QVariantList entries = library.value(QStringLiteral("templates")).toList();
        // An empty library stops only a load. A save goes on, since its picker still offers a new
        // template.
        if (!saving && entries.isEmpty())
            throw AppError(QStringLiteral("Nema sačuvanih WEB šablona. Početnu šemu možete učitati iz fajla."));
        auto choosing = chooseTemplate(entries, saving);
        const std::optional<QPair<int, QString>> chosen = co_await choosing;
        if (!self)
            co_return Outcome{};
        if (chosen && saving) {
            const QVariantMap entry{{QStringLiteral("name"), chosen->second},
                                    {QStringLiteral("rules"), exported.value(QStringLiteral("rules")).toArray().toVariantList()}};
            bool confirmed = true;
            // A negative index means no entry has this name, so the new one is appended without a
            // question. Otherwise the entry at that index is replaced, but only after the user
            // agrees.
            if (chosen->first < 0) {
                entries.append(entry);
            } else {
                auto confirming = autoPostingConfirmTemplateOverwrite(m_owner, chosen->second);
                confirmed = co_await confirming;
                if (!self)
                    co_return Outcome{};
                if (confirmed)
                    entries[chosen->first] = entry;
            }
            if (confirmed) {
                const QString operation = QStringLiteral("templates/save");
                // The whole list is sent, not just the changed entry: with three stored templates,
                // a new name sends four. The revision goes back just as it was read together with
                // that list.
                auto save = api.call(operation, autoPostingRecord({{QStringLiteral("templates"), entries},
                                                                   {QStringLiteral("revision"), library.value(QStringLiteral("revision"))}}));
                co_await save;
                if (!self)
                    co_return Outcome{};
                outcome.info = QStringLiteral("WEB šablon je sačuvan u korisničku biblioteku. Postavke firme nisu snimljene.");
            }
        } else if (chosen) {
            const QVariantMap entry = entries.value(chosen->first).toMap();
            // A library entry is built with a name and rules only, so the version the importer is
            // given is added here.
            const QJsonObject document{{QStringLiteral("version"), 1},
                                       {QStringLiteral("rules"), QJsonArray::fromVariantList(entry.value(QStringLiteral("rules")).toList())}};
            imported = importOutgoingSetupTemplate(document);
        }
    }
    // Both load paths meet here. Warnings don't stop the import: the values are returned with
    // them, and the caller decides what to do.
    if (imported) {
        auto checking = checkReferences(*imported);
        const QString warnings = co_await checking;
        if (!self)
            co_return Outcome{};
        outcome.imported = imported;
        outcome.warnings = warnings;
    }
    co_return outcome;
}

// Returns the entry's index in the given list and the name, or nullopt when the dialog is closed
// without a choice. When saving, index -1 stands for a new template.
QCoro::Task<std::optional<QPair<int, QString>>> AutoPostingSetupTemplates::chooseTemplate(QVariantList entries, bool saving)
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
        // Each item carries its entry index as data, because the row can differ: when saving,
        // "Novi šablon" takes row 0 and entry 0 sits in row 1.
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
        // The name field exists only when saving, so a null pointer here means loading. Saving
        // needs a name that is not just spaces; loading needs a selected entry.
        const auto enable = [confirm, list, name] {
            confirm->setEnabled(name ? !name->text().trimmed().isEmpty() : list->currentIndex() >= 0);
        };
        if (name) {
            // The activated signal comes only from the user's own choice. Picking an entry copies
            // its name into the field, and picking the new template clears it, which disables the
            // button through textChanged.
            QObject::connect(list, &QComboBox::activated, name, [list, name](int index) {
                name->setText(list->itemData(index).toInt() < 0 ? QString() : list->itemText(index));
            });
            QObject::connect(name, &QLineEdit::textChanged, confirm, enable);
        }
        QObject::connect(list, &QComboBox::currentIndexChanged, confirm, enable);
        // Sets the starting state, before any signal: disabled when saving, as the name is empty,
        // and enabled when loading, as the combo box selects its first item by itself.
        enable();
        // The handler runs after the builder has returned, so it captures the pointers and the
        // entries by value; references to these locals would dangle.
        QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, list, name, entries] {
            if (!name) {
                dialog->closeWith(QVariantList{list->currentData().toInt(), list->currentText()});
                return;
            }
            // The first entry of that name in any letter case is replaced; another name is added.
            int index = -1;
            // When saving, the typed name decides, not the list's selection. With entries Alfa,
            // Beta and beta, typing BETA gives 1; typing Gama leaves -1.
            for (int i = 0; i < entries.size() && index < 0; ++i) {
                if (textOf(entries.at(i).toMap().value(QStringLiteral("name"))).compare(name->text(), Qt::CaseInsensitive) == 0)
                    index = i;
            }
            dialog->closeWith(QVariantList{index, name->text()});
        });
        (name ? static_cast<QWidget*>(name) : list)->setFocus();
        return dialog;
    };
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(m_owner, build));
    auto answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    // The cancel button closes with an invalid variant, so only a list counts as a choice.
    if (answer.typeId() != QMetaType::QVariantList)
        co_return std::nullopt;
    const QVariantList pair = answer.toList();
    co_return QPair<int, QString>(pair.value(0).toInt(), pair.value(1).toString());
}

// Returns the warnings one per line, or an empty string when there are none. It changes nothing in
// the imported values.
QCoro::Task<QString> AutoPostingSetupTemplates::checkReferences(QVariantMap imported)
{
    QStringList warnings;
    // The same text is kept once, so an account missing from five entry rows gives one warning.
    const auto warn = [&warnings](const QString& text) {
        if (!warnings.contains(text))
            warnings.append(text);
    };
    const QPointer<AutoPostingSetupTemplates> self(this);
    try {
        auto readingAccounts = autoPostingLocalDictionary(m_state.session, QStringLiteral("s_kp"));
        const QList<QVariantMap> accounts = co_await readingAccounts;
        QList<QVariantMap> financialKinds;
        QList<QVariantMap> stockKinds;
        // Each list of kinds is read only with the right to its application. Without it the list
        // stays empty, and a code of that kind in the template is reported as not found.
        if (m_state.session.canUseFinansijskoApp()) {
            auto reading = autoPostingLocalDictionary(m_state.session, QStringLiteral("f_vnal"));
            financialKinds = co_await reading;
        }
        if (m_state.session.canUseRobnoApp()) {
            auto reading = autoPostingLocalDictionary(m_state.session, QStringLiteral("r_vnal"));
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
            // Only "R" selects the stock side; any other destination, an empty one included, is
            // checked as financial. With "R", an empty stock kind is reported even if the
            // financial kind is filled in.
            const bool goods = textOf(imported.value(type + QStringLiteral("_destination"))) == u"R";
            if ((goods ? stock : financial).isEmpty())
                warn(type + QStringLiteral(": izaberite vrstu naloga."));
            const QString warehouse = textOf(imported.value(type + QStringLiteral("_warehouse")));
            const QString kind = textOf(imported.value(type + QStringLiteral("_document_kind")));
            if (goods && (warehouse.isEmpty() || kind.isEmpty()))
                warn(type + QStringLiteral(": izaberite magacin i vrstu robnog dokumenta."));
            if (goods ? !m_state.session.canUseRobnoApp() : !m_state.session.canUseFinansijskoApp())
                warn(type + QStringLiteral(": proverite prava za izabranu aplikaciju."));
            // Depends on the warehouse and the stock right, not on the destination, so a type that
            // posts to finance but names a warehouse is checked too.
            if (!warehouse.isEmpty() && m_state.session.canUseRobnoApp()) {
                const AutoPostingRepository api = m_state.api;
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
        // A failed read ends the checks but not the import: the warnings gathered so far stay, and
        // this one tells the user that the rest was not checked.
        warn(QStringLiteral("Nije završena provera lokalnih šifarnika; proverite konta, naloge i magacine ove firme pre čuvanja."));
    }
    co_return warnings.join(u'\n');
}

} // namespace zuv
