/*
 * Shows ZUV.INI in a dialog as searchable fields plus a table of document names and codes, and
 * sends the edited text back to the server. A load or a save ends in accept(), which replaces the
 * working copy and rebuilds the list; widgets write their edits into that copy and mark it dirty,
 * so a rebuild loses no typed field. The static coroutines hold the editor through a QPointer and
 * test it again after waiting, because the window may be gone by then. attach() must follow
 * construction, since it supplies the buttons, sets the close guard and starts the first load.
 * After a successful save the firm's assets are refreshed as a separate step, whose failure leaves
 * the save standing.
 */
#include "admin/data/zuv_ini_editor.h"
#include "ui/widgets/zuv_clear_action.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include "admin/data/zuv_admin_text.h"

#include "app/assets/zuv_asset_sync.h"
#include "app/desktop/zuv_app_desktop_session.h"
#include "app/server/zuv_ini_repository.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

#include <memory>

namespace zuv::admin {

namespace {

// Ids of the two raw entries that hold the same data as the documents table; rebuild() leaves them
// out while the table can stand for them.
const QString kNames = QStringLiteral("nazivi_dokumenata");
const QString kCodes = QStringLiteral("oznake_dokumenata");

// Turns a JSON value into the text the fields work with: a number 5 becomes "5", while null and a
// key that is absent both become an empty string.
QString textOf(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : v.toVariant().toString();
}

// "ZUV.INI" with "Odustani" and "Potvrdi"; anything but "Potvrdi" is no.
QCoro::Task<bool> confirmIni(QWidget* context, QString question)
{
    // A click beside the dialog does not dismiss it, so the question has to be answered through
    // the dialog itself.
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("ZUV.INI"));
            auto* text = new QLabel(question);
            text->setWordWrap(true);
            dialog->setContent(text);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    // A dialog that ends without a value yields an invalid QVariant, and toBool() makes that
    // false, the same as "Odustani".
    const QVariant answer = co_await zuvDialogResult(surface);
    co_return answer.toBool();
}

// Holds the working copy of one document and the widgets over it. The copy is m_values for the
// fields and m_rows for the table; m_document stays as the server gave it and supplies the
// revision, the rights and the list of entries.
class ZuvIniEditor : public QWidget
{
public:
    ZuvIniEditor(AppSession session, ZuvIniAssetRefresh refresh)
        : m_session(std::move(session))
        , m_refresh(std::move(refresh))
    {
        setObjectName(QStringLiteral("ZuvIniEditor"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_header = new QLabel;
        m_header->setObjectName(QStringLiteral("iniHeader"));
        m_header->setWordWrap(true);
        layout->addWidget(m_header);
        m_readOnly = new QLabel(QStringLiteral("Pregled bez prava izmene."));
        m_readOnly->setObjectName(QStringLiteral("iniReadOnly"));
        m_readOnly->setStyleSheet(QStringLiteral("color: #e65100;"));
        layout->addWidget(m_readOnly);
        m_message = new QLabel;
        m_message->setObjectName(QStringLiteral("iniMessage"));
        m_message->setWordWrap(true);
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_message->setStyleSheet(QStringLiteral("color: #c62828;"));
        layout->addWidget(m_message);
        m_notice = new QLabel;
        m_notice->setObjectName(QStringLiteral("iniNotice"));
        m_notice->setStyleSheet(QStringLiteral("color: #2e7d32;"));
        layout->addWidget(m_notice);
        m_busyBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar);
        m_busyBar->setIndicatorSize(6);
        layout->addWidget(m_busyBar);
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("iniSearch"));
        m_search->setPlaceholderText(QStringLiteral("Pronađi podešavanje"));
        zuvAddClearAction(m_search);
        m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
        // Filtering builds the list again instead of hiding rows; the fields are filled from
        // m_values, so text typed before the search is still there afterwards.
        connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
        layout->addWidget(m_search);
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("iniList"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        layout->addWidget(m_scroll, 1);
        // Nothing is loaded yet, so this hides the header, the labels without text and the
        // read-only note until there is something to show.
        refreshChrome();
    }

    // Connects the editor to the dialog around it. The dialog is built with the editor as its
    // content, so its buttons do not exist when the constructor runs; that is why refreshChrome()
    // checks for them.
    void attach(ZuvDialogSurface* surface, ZuvConfirmDialog* actions)
    {
        m_surface = surface;
        // Leading actions stand in reverse order of adding.
        m_reset = actions->addLeadingAction(QStringLiteral("Vrati osnovne vrednosti"));
        m_reload = actions->addLeadingAction(QStringLiteral("Ponovo učitaj"));
        m_exit = actions->addAction(QStringLiteral("Izlaz"));
        m_save = actions->addAction(QStringLiteral("Sačuvaj"), ZuvConfirmDialog::ActionStyle::Filled);
        // The handlers start coroutines that may still be waiting when the editor is destroyed.
        // They receive this QPointer by value and can see that it has become null, which a plain
        // this could not tell them.
        QPointer<ZuvIniEditor> guard(this);
        connect(m_reload, &QPushButton::clicked, this, [guard] { reload(guard); });
        connect(m_reset, &QPushButton::clicked, this, [guard] { save(guard, true); });
        connect(m_save, &QPushButton::clicked, this, [guard] { save(guard, false); });
        connect(m_exit, &QPushButton::clicked, this, [guard] { closeEditor(guard); });
        actions->setOnEscape([guard] { closeEditor(guard); });
        // The window is not taken away while a load or save runs or edits would be lost: Close asks.
        surface->setCloseGuard([guard]() -> QCoro::Task<bool> {
            // The answers depend on this order: a destroyed editor lets the window go, a running
            // load or save refuses, an unchanged editor closes at once. Otherwise the guard
            // refuses now and closeEditor() asks; on "Potvrdi" it is closeEditor() that ends the
            // dialog.
            if (!guard)
                co_return true;
            if (guard->m_busy)
                co_return false;
            if (!guard->m_dirty && !guard->m_rowInEdit)
                co_return true;
            closeEditor(guard);
            co_return false;
        });
        // The buttons were created after the constructor's refresh, so their enabled state is set
        // here for the first time.
        refreshChrome();
        load(guard);
    }

    // False until a document has arrived, and also when the document carries no can_write, because
    // toBool() of an absent value is false.
    bool writable() const { return m_document && m_document->value(QStringLiteral("can_write")).toBool(); }

private:
    // The checks of a table cell; a text keeps the cell open and the grid shows it.
    std::optional<QString> cellFault(int id, const QString& key, const QString& value) const
    {
        // Checks a cell before the table takes it; no value means the text is accepted. A name
        // made of blanks alone counts as empty.
        if (key == u"name")
            return value.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("Navedite naziv dokumenta.")) : std::nullopt;
        // A code is exactly one character, and neither a space nor "=": "F" passes, "FA" and an
        // empty text do not.
        if (value.size() != 1 || value == u" " || value == u"=")
            return QStringLiteral("Oznaka mora biti jedan znak.");
        // The row's own id is skipped, so its present code can be committed again. With row 1
        // holding "F" and row 2 holding "P", changing row 2 to "F" is refused while row 1 may keep
        // it. The comparison is case-sensitive, so "f" beside "F" is accepted.
        for (const Row& r : m_rows)
            if (r.id != id && r.code == value)
                return QStringLiteral("Oznaka već postoji.");
        return std::nullopt;
    }
    void setRowInEdit(bool on)
    {
        // The table reports its state more often than this flag changes, so an unchanged value
        // ends here without a refresh of the buttons.
        if (on == m_rowInEdit)
            return;
        m_rowInEdit = on;
        refreshChrome();
    }
    // Common end of saveRow() and deleteRow(), called once m_rows and m_selectedRow are up to
    // date, because the grid is built from both. m_documentsChanged makes save() send the rows
    // along.
    void tableChanged()
    {
        m_dirty = true;
        m_documentsChanged = true;
        buildGrid();
        refreshChrome();
    }

    void setBusy(bool busy)
    {
        m_busy = busy;
        // While busy, the list lets mouse events pass it by, scrolling with the wheel included.
        m_scroll->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
        refreshChrome();
    }

    // An empty text clears the message and takes its label out of the layout.
    void setMessage(const QString& text)
    {
        m_message->setText(text);
        m_message->setVisible(!text.isEmpty());
    }

    // Derives the visibility and enabled state of the fixed widgets from the flags and the
    // document. It can be repeated at will, so code that changes one of those calls it instead of
    // touching the widgets itself.
    void refreshChrome()
    {
        m_busyBar->setRunning(m_busy);
        m_readOnly->setVisible(m_document && !writable());
        m_message->setVisible(!m_message->text().isEmpty());
        m_notice->setVisible(!m_notice->text().isEmpty());
        if (m_document) {
            QString header = QStringLiteral("Vlasnik baze: ") + textOf(m_document->value(QStringLiteral("owner_id"))) + QStringLiteral(" • ")
                             + textOf(m_document->value(QStringLiteral("logical_path")));
            // The source "base" means this owner has no copy yet; the header then says that the
            // first save creates one.
            if (m_document->value(QStringLiteral("source")).toString() == u"base")
                header += QStringLiteral(" • Prvim čuvanjem nastaje kopija vlasnika.");
            m_header->setText(header);
        }
        m_header->setVisible(m_document.has_value());
        m_search->setEnabled(!m_busy);
        // attach() creates the four buttons together before it refreshes, so testing one of them
        // covers all.
        if (m_reload) {
            m_reload->setEnabled(!m_busy);
            m_reset->setEnabled(!m_busy && writable());
            m_exit->setEnabled(!m_busy);
            // Saving also waits until no table row is open, since the cells of an open row are not
            // in m_rows yet and would be missing from what is sent. Resetting needs no edits, only
            // the right to write.
            m_save->setEnabled(!m_busy && !m_rowInEdit && writable() && m_dirty);
        }
    }

    // Takes a document the server gave: every field anew, the table anew, nothing changed.
    void accept(const QJsonObject& document)
    {
        m_document = document;
        m_values.clear();
        for (const QJsonValue& e : document.value(QStringLiteral("entries")).toArray())
            m_values.insert(e.toObject().value(QStringLiteral("id")).toString(), textOf(e.toObject().value(QStringLiteral("value"))));
        m_rows.clear();
        // The counter runs on from one document to the next: three rows loaded first get ids 1 to
        // 3, and the same three after a reload get 4 to 6. An id from an earlier document
        // therefore never matches a current row.
        for (const QJsonValue& r : document.value(QStringLiteral("documents")).toArray())
            m_rows.append({++m_rowCounter, textOf(r.toObject().value(QStringLiteral("name"))), textOf(r.toObject().value(QStringLiteral("code")))});
        // The flags are cleared before rebuild(), because it ends in refreshChrome(), which reads
        // them to decide about "Sačuvaj".
        m_dirty = false;
        m_documentsChanged = false;
        m_rowInEdit = false;
        m_selectedRow = 0;
        rebuild();
    }

    // Called by the field handlers after they have put the new text into m_values; it enables
    // "Sačuvaj" if the other conditions hold.
    void markDirty()
    {
        m_dirty = true;
        refreshChrome();
    }

    // Builds the whole list from m_document, m_values and the search text, then swaps it for the
    // old one. Without a document the list stays empty.
    void rebuild()
    {
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 8, 0);
        // The old table is let go before its replacement exists: its later signals are then
        // ignored by the stateChanged handler, and during a search, when no table is made,
        // buildGrid() finds none and returns.
        m_table = nullptr;
        const QString search = m_search->text().trimmed().toLower();
        if (m_document) {
            const QString documentError = m_document->value(QStringLiteral("document_error")).toString();
            if (search.isEmpty())
                column->addWidget(documentSection(documentError));
            for (const QJsonValue& v : m_document->value(QStringLiteral("entries")).toArray()) {
                const QJsonObject e = v.toObject();
                const QString id = e.value(QStringLiteral("id")).toString();
                // The raw name and code entries are left out while the table shows the same data.
                // They appear when the server reports a document error, so that the source text
                // can be corrected, and in a search that matches them.
                if ((id == kNames || id == kCodes) && documentError.isEmpty() && search.isEmpty())
                    continue;
                // The search covers the key and the section, both in lower case like the search
                // text; the values are not looked at.
                const QString haystack = (e.value(QStringLiteral("key")).toString() + u' ' + e.value(QStringLiteral("section")).toString()).toLower();
                if (!search.isEmpty() && !haystack.contains(search))
                    continue;
                column->addWidget(fieldRow(e));
            }
        }
        column->addStretch(1);
        // The position is read while the old list is still in place and set again on the new one;
        // the scroll bar limits it to the new range, so a shorter list ends up at its bottom.
        const int scrolled = m_scroll->verticalScrollBar()->value();
        // takeWidget() hands over ownership, so the old list is deleted here together with its
        // fields and their connections. On the first call there is none, and deleting a null
        // pointer does nothing.
        delete m_scroll->takeWidget();
        m_scroll->setWidget(list);
        m_scroll->verticalScrollBar()->setValue(scrolled);
        refreshChrome();
    }

    // Makes the heading, the server's error if there is one, and a new table. m_table is set
    // before buildGrid() runs, as that fills whatever m_table points to.
    QWidget* documentSection(const QString& documentError)
    {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 8);
        auto* heading = new QLabel(QStringLiteral("Nazivi i oznake dokumenata"));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
        if (!documentError.isEmpty()) {
            auto* error = new QLabel(documentError + QStringLiteral(" — ispravite izvorna polja ispod."));
            error->setObjectName(QStringLiteral("documentError"));
            error->setStyleSheet(QStringLiteral("color: #c62828;"));
            error->setWordWrap(true);
            layout->addWidget(error);
        }
        m_table = new ZuvTable;
        m_table->setObjectName(QStringLiteral("documents:") + textOf(m_document->value(QStringLiteral("revision"))));
        m_table->setFixedHeight(260);
        QPointer<ZuvIniEditor> guard(this);
        connect(m_table, &ZuvTable::stateChanged, this, [guard] {
            // A row being edited and a new row not yet saved both count as open; the flag holds
            // back "Sačuvaj" and makes closing ask first.
            if (guard && guard->m_table)
                guard->setRowInEdit(guard->m_table->isRowEditing() || guard->m_table->hasNewRow());
        });
        buildGrid();
        layout->addWidget(m_table);
        auto* hint = new QLabel(QStringLiteral("Enter menja red; dodavanje i brisanje su u traci tabele. Sačuvaj potvrđuje ceo ZUV.INI."));
        hint->setWordWrap(true);
        layout->addWidget(hint);
        return box;
    }

    // The grid over the table rows; every change of the rows builds it again in place.
    void buildGrid()
    {
        if (!m_table)
            return;
        const bool canEdit = writable();
        QPointer<ZuvIniEditor> guard(this);
        ZuvTableConfig config;
        for (const auto& [key, title, width] : {std::tuple{QStringLiteral("name"), QStringLiteral("Naziv"), 540.0},
                                                std::tuple{QStringLiteral("code"), QStringLiteral("Oznaka"), 100.0}}) {
            ZuvTableColumn column;
            column.key = key;
            column.title = title;
            column.width = width;
            column.editable = canEdit;
            // The table asks here before it takes a cell. The hidden "_id" tells cellFault() which
            // row is being edited, so that the row is not compared with itself.
            column.onCommit = [guard](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
                if (!guard)
                    co_return std::nullopt;
                co_return guard->cellFault(row.value(QStringLiteral("_id")).toInt(), key, value.toString());
            };
            config.columns.append(column);
        }
        config.allowInsert = canEdit;
        config.allowDelete = canEdit;
        config.enterEditsRow = true;
        config.rowEditable = [canEdit](const ZuvTableRow&) { return std::optional<bool>(canEdit); };
        config.rowDeletable = [canEdit](const ZuvTableRow&) { return std::optional<bool>(canEdit); };
        config.newRowDefaults = [guard] {
            // A new row gets its id at once, before it is in m_rows; saveRow() finds no row with
            // that id and so appends it.
            return ZuvTableRow{{QStringLiteral("_id"), guard ? ++guard->m_rowCounter : 0}, {QStringLiteral("name"), QString()},
                               {QStringLiteral("code"), QString()}};
        };
        QList<ZuvTableRow> rows;
        for (const Row& r : std::as_const(m_rows))
            rows.append(ZuvTableRow{{QStringLiteral("_id"), r.id}, {QStringLiteral("name"), r.name}, {QStringLiteral("code"), r.code}});
        ZuvTableParams params;
        params.controller = m_gridController;
        params.editable = canEdit;
        params.showActions = true;
        // The remembered selection may lie past the end: index 5 with three rows becomes 2. An
        // empty table is handled apart, because std::clamp with an upper bound of -1 below the
        // lower bound 0 is undefined.
        params.selectedIndex = m_rows.isEmpty() ? 0 : std::clamp(m_selectedRow, 0, int(m_rows.size()) - 1);
        params.onSelectionChanged = [guard](int index) {
            if (guard)
                guard->m_selectedRow = index;
        };
        if (canEdit) {
            // Adding has nothing to do here; a new row reaches m_rows through onSaveRow once the
            // user saves it.
            params.onAdd = []() -> QCoro::Task<void> { co_return; };
            params.onSaveRow = [guard](ZuvTableRow, ZuvTableRow edited) -> QCoro::Task<void> {
                if (guard)
                    guard->saveRow(edited);
                co_return;
            };
            params.onDeleteRow = [guard](ZuvTableRow row) -> QCoro::Task<void> {
                if (guard)
                    guard->deleteRow(row.value(QStringLiteral("_id")).toInt());
                co_return;
            };
        }
        m_table->build(std::move(rows), std::move(config), std::move(params));
    }

    // A saved row replaces the one of its id, or is appended when it is new.
    void saveRow(const ZuvTableRow& edited)
    {
        const Row row{edited.value(QStringLiteral("_id")).toInt(), zuvFieldText(edited.value(QStringLiteral("name"))),
                      zuvFieldText(edited.value(QStringLiteral("code")))};
        const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&row](const Row& r) { return r.id == row.id; });
        if (at != m_rows.end()) {
            // The controller is told the row's index before the grid is rebuilt by tableChanged().
            m_gridController->beginSave(int(at - m_rows.begin()));
            m_selectedRow = int(at - m_rows.begin());
            *at = row;
        } else {
            // A new row goes to the end, so its index is the size before the append: with three
            // rows it is 3, which is also the row selected afterwards.
            m_gridController->beginSave(int(m_rows.size()), true);
            m_selectedRow = int(m_rows.size());
            m_rows.append(row);
        }
        tableChanged();
    }

    void deleteRow(int id)
    {
        const auto at = std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& r) { return r.id == id; });
        // An id that is no longer among the rows changes nothing and does not mark the document
        // dirty.
        if (at == m_rows.end())
            return;
        const int index = int(at - m_rows.begin());
        m_gridController->beginDelete(index);
        m_rows.removeAt(index);
        // The size is taken after the removal, so the new selection is chosen from the rows that
        // are left.
        m_selectedRow = zuvSelectionAfterDelete(index, int(m_rows.size()));
        tableChanged();
    }

private:
    // Builds the label and the editor for one entry, the kind of editor following the entry's
    // type; a type not named here gets a plain line. The text comes from m_values, not from the
    // entry, so earlier edits survive a rebuild.
    QWidget* fieldRow(const QJsonObject& e)
    {
        const QString id = e.value(QStringLiteral("id")).toString();
        const QString key = e.value(QStringLiteral("key")).toString();
        const QString type = e.value(QStringLiteral("type")).toString();
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("ini-row-") + id + u'@' + textOf(m_document->value(QStringLiteral("revision"))));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* label = new QLabel(QString(key).replace(u'_', u' '));
        label->setToolTip(key + QStringLiteral("\nOsnovna vrednost: ") + textOf(e.value(QStringLiteral("default"))));
        label->setWordWrap(true);
        layout->addWidget(label, 5);
        auto* editor = new QWidget;
        auto* line = new QHBoxLayout(editor);
        line->setContentsMargins(0, 0, 0, 0);
        const bool canEdit = writable();
        const QString value = m_values.value(id);
        if (type == u"boolean") {
            auto* caption = new QLabel;
            caption->setObjectName(QStringLiteral("ini-caption-") + id);
            auto* toggle = new QCheckBox;
            toggle->setObjectName(QStringLiteral("ini-switch-") + id);
            toggle->setEnabled(canEdit);
            // Shows ".T." as "Da" and ".F." as "Ne", whatever the case and the blanks around them.
            // Other text reads "Nedefinisano" in orange with the box unchecked, and stays in
            // m_values as it is until the user toggles: the first click gives ".T.", a second
            // ".F.".
            const auto show = [caption, toggle](const QString& v) {
                const QString t = v.trimmed().toUpper();
                caption->setText(t == u".T." ? QStringLiteral("Da") : t == u".F." ? QStringLiteral("Ne") : QStringLiteral("Nedefinisano"));
                caption->setStyleSheet(t == u".T." || t == u".F." ? QString() : QStringLiteral("color: #e65100;"));
                // Setting the box from code must not run the toggled handler, which would
                // overwrite the stored text and mark the settings changed.
                const QSignalBlocker quiet(toggle);
                toggle->setChecked(t == u".T.");
            };
            show(value);
            connect(toggle, &QCheckBox::toggled, this, [this, id, show](bool on) {
                m_values.insert(id, on ? QStringLiteral(".T.") : QStringLiteral(".F."));
                show(m_values.value(id));
                markDirty();
            });
            line->addWidget(caption);
            line->addWidget(toggle);
            line->addStretch(1);
        } else if (type == u"array" || type == u"expression") {
            auto* text = new QPlainTextEdit(value);
            text->setObjectName(QStringLiteral("ini-field-") + id);
            text->setReadOnly(!canEdit);
            // Fits the height to the number of text blocks, from one to five. With a line spacing
            // of 16, three blocks give 3 * 16 + 14 = 62 pixels, and nine are held at 5 * 16 + 14 =
            // 94; beyond that the text scrolls.
            const auto grow = [text] {
                const int lines = std::clamp(int(text->document()->blockCount()), 1, 5);
                text->setFixedHeight(text->fontMetrics().lineSpacing() * lines + 14);
            };
            grow();
            connect(text, &QPlainTextEdit::textChanged, this, [this, id, text, grow] {
                m_values.insert(id, text->toPlainText());
                grow();
                markDirty();
            });
            line->addWidget(text);
        } else {
            QLineEdit* field = nullptr;
            if (type == u"date") {
                // The date fields' overwrite mask: digits fill the places of dd.mm.gggg, the dots stay.
                auto* date = new ZuvEditInput;
                date->setDateField(true);
                date->setText(value);
                // The field's text is kept as shown: the one the mask leaves, not the keystroke it
                // corrected, and a paste from the field's menu, which the mask does not see. A key
                // the mask refuses changes the text and gives it back in one press: only a change
                // that stays marks the settings changed.
                auto settled = std::make_shared<QString>(value);
                // Connected after setText(), so filling the field does not count as a change. The
                // pointer is shared because the handler and its delayed checks must see the same
                // last settled text.
                connect(date, &QLineEdit::textChanged, this, [this, date, id, settled](const QString& t) {
                    m_values.insert(id, t);
                    // Runs when control is back in the event loop, after the key press has been
                    // dealt with. If one press changes the text twice, the later check finds it
                    // already settled and does nothing. The timer belongs to the field and is
                    // dropped with it.
                    QTimer::singleShot(0, date, [this, date, settled] {
                        if (date->text() == *settled)
                            return;
                        *settled = date->text();
                        markDirty();
                    });
                });
                field = date;
            } else {
                field = new QLineEdit(value);
                // textEdited reports the user's typing and not setText(), so no settling check is
                // needed as for dates.
                connect(field, &QLineEdit::textEdited, this, [this, id](const QString& t) {
                    m_values.insert(id, t);
                    markDirty();
                });
            }
            field->setObjectName(QStringLiteral("ini-field-") + id);
            field->setReadOnly(!canEdit);
            if (type == u"number")
                field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            line->addWidget(field);
            if (type == u"date") {
                field->setPlaceholderText(QStringLiteral("dd.mm.gggg"));
                if (canEdit) {
                    auto* pick = new QToolButton;
                    pick->setObjectName(QStringLiteral("ini-calendar-") + id);
                    pick->setIcon(zuvIcon(ZuvIcon::Calendar));
                    pick->setToolTip(QStringLiteral("Izaberi datum"));
                    QPointer<ZuvIniEditor> guard(this);
                    // A rebuild may delete the field while the picker is open, so it is held by a
                    // QPointer too.
                    QPointer<QLineEdit> target(field);
                    connect(pick, &QToolButton::clicked, this, [guard, target, id] { pickDate(guard, target, id); });
                    line->addWidget(pick);
                }
            }
        }
        layout->addWidget(editor, 4);
        return row;
    }

    static QCoro::Task<void> pickDate(QPointer<ZuvIniEditor> self, QPointer<QLineEdit> field, QString id)
    {
        if (!self)
            co_return;
        ZuvDatePickerDialog::Options options;
        options.initialDate = QDate::currentDate();
        options.firstDate = QDate(1900, 1, 1);
        options.lastDate = QDate(2200, 1, 1);
        QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(self, options);
        const std::optional<QDate> chosen = co_await picking;
        // Ends without a change when the picker gave no date, or when the editor or the field has
        // gone in the meantime.
        if (!self || !field || !chosen)
            co_return;
        // The same form the field's mask uses: 5 March 2026 becomes "05.03.2026".
        const QString text = chosen->toString(QStringLiteral("dd.MM.yyyy"));
        field->setText(text);
        self->m_values.insert(id, text);
        self->markDirty();
    }

    // Fetches the document on a worker and hands it to accept() on return. When that fails, the
    // document, edits and flags stay as they were and the error is shown.
    static QCoro::Task<void> load(QPointer<ZuvIniEditor> self)
    {
        if (!self)
            co_return;
        self->setBusy(true);
        // The worker gets its own copy of the session, so it does not depend on the editor living
        // until the answer comes.
        const AppSession s = self->m_session;
        try {
            QFuture<QJsonObject> loading = runAsync([s] {
                return ZuvIniRepository::load(s.bearerToken(), s.displayWorkServerUrl(), s.firmId(), s.displayPosGod(), true);
            });
            const QJsonObject document = co_await loading;
            if (self)
                self->accept(document);
        } catch (const std::exception& e) {
            if (self)
                self->setMessage(zuvFailureText(e));
        }
        if (self)
            self->setBusy(false);
    }

    static QCoro::Task<void> reload(QPointer<ZuvIniEditor> self)
    {
        if (!self || self->m_busy)
            co_return;
        if (self->m_dirty) {
            QCoro::Task<bool> asking = confirmIni(self, QStringLiteral("Odbaciti izmene i ponovo učitati ZUV.INI?"));
            // The editor is tested again after the answer, since it may have been destroyed while
            // the question was open.
            if (!co_await asking || !self)
                co_return;
        }
        QCoro::Task<void> loading = load(self);
        co_await loading;
    }

    // Serves both "Sačuvaj" and "Vrati osnovne vrednosti"; they differ in the question asked
    // first, the operation sent and whether the table rows go along.
    static QCoro::Task<void> save(QPointer<ZuvIniEditor> self, bool reset)
    {
        if (!self || self->m_busy || !self->m_document)
            co_return;
        if (reset) {
            QCoro::Task<bool> asking = confirmIni(self, QStringLiteral("Vratiti sva podešavanja ovog vlasnika baze na vrednosti osnovnog ZUV.INI?"));
            if (!co_await asking || !self)
                co_return;
        }
        self->setBusy(true);
        self->setMessage({});
        QJsonObject values;
        // The values go out complete, including entries the search hides at the moment, and not
        // just the changed ones.
        for (auto it = self->m_values.cbegin(); it != self->m_values.cend(); ++it)
            values.insert(it.key(), it.value());
        QJsonObject body{{"operation", reset ? "reset" : "save"}, {"revision", self->m_document->value(QStringLiteral("revision"))}, {"values", values}};
        // The rows are sent only when the table was changed. Their ids stay here, as they serve to
        // tell rows apart inside the editor.
        if (self->m_documentsChanged && !reset) {
            QJsonArray rows;
            for (const Row& r : std::as_const(self->m_rows))
                rows.append(QJsonObject{{"name", r.name}, {"code", r.code}});
            body.insert(QStringLiteral("documents"), rows);
        }
        const AppSession s = self->m_session;
        // A copy in this coroutine, because the refresh may itself be a coroutine lambda whose
        // captures live in the function object; that object has to last until the refresh is
        // finished.
        const ZuvIniAssetRefresh refresh = self->m_refresh;
        try {
            QFuture<QJsonObject> saving = runAsync([s, body] {
                return ZuvIniRepository::save(s.bearerToken(), s.displayWorkServerUrl(), s.firmId(), s.displayPosGod(), body);
            });
            const QJsonObject document = co_await saving;
            if (self) {
                // The answer becomes the new working copy before the refresh starts, so the next
                // save carries the revision from it and the edits no longer count as unsaved.
                self->accept(document);
                // Has its own handler so that a failed refresh is reported as such, and not as a
                // failed save: by now the server has the settings.
                try {
                    QCoro::Task<void> refreshing = refresh(s);
                    co_await refreshing;
                } catch (const std::exception& e) {
                    if (self)
                        self->setMessage(QStringLiteral("ZUV.INI je sačuvan na serveru. Lokalna sinhronizacija nije završena: ")
                                         + zuvFailureText(e));
                }
                if (self)
                    self->showNotice(QStringLiteral("ZUV.INI je sačuvan za vlasnika baze."));
            }
        } catch (const std::exception& e) {
            // After a failed save the edits and the dirty flag are untouched, so the user can try
            // again.
            if (self)
                self->setMessage(zuvFailureText(e));
        }
        if (self)
            self->setBusy(false);
    }

    void showNotice(const QString& text)
    {
        m_notice->setText(text);
        refreshChrome();
        QPointer<QLabel> notice(m_notice);
        // The notice disappears after four seconds. The timer is tied to the label, a child of the
        // editor, and does not fire once that is destroyed.
        QTimer::singleShot(4000, m_notice, [this, notice] {
            if (notice) {
                notice->clear();
                refreshChrome();
            }
        });
    }

    // The common way out for "Izlaz", Escape and the close guard; it asks only when edits or an
    // open row would be lost.
    static QCoro::Task<void> closeEditor(QPointer<ZuvIniEditor> self)
    {
        if (!self || self->m_busy)
            co_return;
        if (self->m_dirty || self->m_rowInEdit) {
            QCoro::Task<bool> asking = confirmIni(self, QStringLiteral("Odbaciti nesnimljene izmene?"));
            if (!co_await asking || !self)
                co_return;
        }
        // Both flags are cleared before finish(), so that the close guard, if it is asked again,
        // finds nothing unsaved and agrees.
        self->m_dirty = false;
        self->m_rowInEdit = false;
        if (self->m_surface)
            self->m_surface->finish();
    }

    // One line of the documents table. The order in m_rows is the order shown and the order sent
    // to the server.
    struct Row
    {
        int id = 0;
        QString name;
        QString code;
    };

    AppSession m_session;
    ZuvIniAssetRefresh m_refresh;
    QPointer<ZuvDialogSurface> m_surface;
    // Empty until the first load succeeds; save() does nothing before that.
    std::optional<QJsonObject> m_document;
    // The current text of the entries by id, edited or not; this, and not the widgets, is what
    // save() reads.
    QHash<QString, QString> m_values;
    QList<Row> m_rows;
    int m_rowCounter = 0;
    bool m_busy = false;
    bool m_dirty = false;
    bool m_documentsChanged = false;
    bool m_rowInEdit = false;
    QLabel* m_header = nullptr;
    QLabel* m_readOnly = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_notice = nullptr;
    ZuvBusyIndicator* m_busyBar = nullptr;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    // The table belongs to the list inside the scroll area and goes with it on a rebuild, hence
    // the QPointer.
    QPointer<ZuvTable> m_table;
    // One controller for the life of the editor, passed to each table that rebuild() makes.
    ZuvTableController* m_gridController = new ZuvTableController(this);
    int m_selectedRow = 0;
    QPushButton* m_reload = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_exit = nullptr;
    QPushButton* m_save = nullptr;
};

// The firm's assets from the master server, through the synchronisation of the editor's window;
// a window given none says so once the save reached the server.
QCoro::Task<void> refreshThrough(std::shared_ptr<assets::ZuvAssetSync> sync, AppSession s)
{
    QCoro::Task<> refreshing = sync->refresh(s.masterServerUrl, s.firmId(), s.posGod);
    co_await refreshing;
}

ZuvIniAssetRefresh windowAssetRefresh(QWidget* context)
{
    // The lambda returned below captures the shared synchronisation itself and not the service
    // found here, so it does not need that pointer later.
    const auto* given = ZuvServices::find<assets::ZuvAssetSyncService>(context);
    if (given && given->sync)
        return [sync = given->sync](const AppSession& s) { return refreshThrough(sync, s); };
    return [context = QPointer<QWidget>(context)](const AppSession&) -> QCoro::Task<void> {
        // Thrown inside a coroutine, the exception reaches the caller when the task is awaited,
        // which save() does within its inner handler. The co_return after it is never reached, but
        // makes the lambda a coroutine.
        throw ZuvServices::missing(context, QStringLiteral("sinhronizacija potpisanih fajlova"));
        co_return;
    };
}

} // namespace

QCoro::Task<void> showZuvIniEditor(QWidget* context, AppSession session, ZuvIniAssetRefresh refresh)
{
    // A refresh given by the caller takes precedence; the window's services are looked up only
    // without one.
    if (!refresh)
        refresh = windowAssetRefresh(context);
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            // The order is fixed by what each step needs: the dialog takes the finished content,
            // and attach() takes the dialog's action bar.
            auto* content = new ZuvIniEditor(session, refresh);
            ZuvResizableAlertConfig config;
            config.geometryId = QStringLiteral("settings.zuv_ini");
            config.session = zuvReportDesktopSession(session);
            config.title = QStringLiteral("Podešavanje ZUV.INI");
            config.size = QSizeF(950, 750);
            config.actionsAlignment = Qt::AlignRight;
            auto* dialog = new ZuvResizableAlertDialog(parent, config, content);
            content->attach(parent, dialog->confirmDialog());
            return dialog;
        },
        options);
    // The caller's await lasts until the dialog has ended; its result is not used, as saving
    // happens inside the editor.
    co_await zuvDialogResult(surface);
}

} // namespace zuv::admin
