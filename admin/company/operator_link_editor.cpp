/*
 * Lets an administrator edit one operator's link to a firm and hands the edited row back to the
 * caller as JSON. The entry coroutine at the end reads the sales representatives, the document
 * kinds and, for an existing link, the barcode options, then shows the editor and waits for it to
 * close. The editor works on its own copy of the row: a widget's handler writes to that copy and
 * sync() redraws the widgets from it with their signals blocked. Saving stores the barcode options
 * first and closes with the row; copying the posting modes to other links goes to the server
 * straight away. Code that resumes after a wait checks a QPointer before touching a widget, since
 * the window may have gone meanwhile.
 */
#include "admin/company/operator_link_editor.h"

#include "admin/company/company_settings_data.h"
#include "admin/company/forbidden_list_dialog.h"
#include "admin/company/operator_barcode_options.h"
#include "app/server/api_client.h"
#include "app/server/sifarnici_api_client.h"
#include "app/session/login_http.h"
#include "goods/rob_api.h"
#include "reports/screens/zuv_document_rights_box.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_parameter_scroll_pane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace zuv::admin {

namespace {

// The nine applications in the order the editor lists them.
const std::pair<char16_t, const char*> kApplications[] = {
    {u'K', "Kasa / POS (K)"},           {u'Z', "Zarade (Z)"},       {u'R', "Robno (R)"},
    {u'F', "Finansijsko (F)"},          {u'r', "Robni izveštaji (r)"}, {u'f', "Finansijski izveštaji (f)"},
    {u'e', "eRačuni (e)"},              {u'o', "eOtpremnice (o)"},  {u'x', "Fiskalni računi (x)"},
};

// Upper and lower case letters are different applications, so the name spells the case out: 'R'
// gives "apl_R_upper" and 'r' gives "apl_r".
QString letterName(QChar letter) { return QStringLiteral("apl_") + letter + (letter.isUpper() ? QStringLiteral("_upper") : QString()); }

QString cleanFailure(const std::exception_ptr& failure) { return firmCleanError(cleanErrorMessage(failure)); }

// One entry of the "komercijalisti" code list, both values already turned into text.
struct SalesRepresentative
{
    // Kept as the server sent it, padding included, so comparisons have to trim it.
    QString sifra;
    QString naziv;
};

// "Dozvoljeni robni dokumenti": a copy of the chosen kinds, confirmed or dropped.
class DocumentKindsChooser : public QFrame
{
public:
    // Takes the chosen codes by value, so toggling boxes leaves the editor's row alone until the
    // result comes back through the surface. The boxes start unticked and get their state from the
    // redraw() at the end.
    DocumentKindsChooser(const QList<RobDocumentType>& kinds, QStringList chosen, ZuvDialogSurface* surface)
        : m_chosen(std::move(chosen))
        , m_surface(surface)
    {
        setObjectName(QStringLiteral("documentKindsChooser"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        setFixedSize(520, 520);
        auto* column = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Dozvoljeni robni dokumenti"), this);
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        column->addWidget(title);
        column->addWidget(new QLabel(QStringLiteral("Nijedan označen = operater može koristiti sve robne dokumente."), this));
        auto* top = new QHBoxLayout;
        auto* all = new QPushButton(QStringLiteral("Svi dokumenti"), this);
        all->setObjectName(QStringLiteral("documentKindsAll"));
        m_count = new QLabel(this);
        m_count->setObjectName(QStringLiteral("documentKindsCount"));
        top->addWidget(all);
        top->addWidget(m_count, 1);
        column->addLayout(top);
        auto* list = new QWidget;
        auto* listColumn = new QVBoxLayout(list);
        for (const RobDocumentType& kind : kinds) {
            auto* check = new QCheckBox(kind.displayText(), list);
            // The trimmed upper-case code is the key for ticking, storing and naming: " ra "
            // becomes "RA". The editor's sync() normalises the same way when it looks for a kind
            // in the row, so the two must stay alike.
            const QString code = kind.oznaka.trimmed().toUpper();
            check->setObjectName(QStringLiteral("documentKind_") + code);
            connect(check, &QCheckBox::toggled, this, [this, code](bool on) {
                // The check keeps a code from being added twice when the list already holds it.
                if (on && !m_chosen.contains(code))
                    m_chosen.append(code);
                if (!on)
                    m_chosen.removeAll(code);
                // Needed here for the counter, as the box itself has already changed.
                redraw();
            });
            listColumn->addWidget(check);
            m_checks.append({code, check});
        }
        listColumn->addStretch(1);
        auto* area = new QScrollArea(this);
        area->setWidgetResizable(true);
        // The scroll area takes ownership of the list widget, which was created without a parent.
        area->setWidget(list);
        column->addWidget(area, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
        auto* confirm = new QPushButton(QStringLiteral("Potvrdi"), this);
        confirm->setObjectName(QStringLiteral("documentKindsConfirm"));
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        connect(all, &QPushButton::clicked, this, [this] {
            // An empty list means no restriction, so "all documents" clears the choice instead of
            // ticking every box. This also drops stored codes that have no box here.
            m_chosen.clear();
            redraw();
        });
        // Closing without a value is how chooseDocuments() recognises a cancel. Confirming with
        // nothing ticked still passes a valid, empty list, which means all documents.
        connect(cancel, &QPushButton::clicked, this, [this] { m_surface->finish(); });
        connect(confirm, &QPushButton::clicked, this, [this] { m_surface->finish(QVariant(m_chosen)); });
        redraw();
    }

protected:
    // Escape cancels. Enter presses the focused push button, so on "Odustani" it cancels too; with
    // the focus elsewhere, for example on a check box, it confirms the current choice.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            m_surface->finish();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
                button->click();
            else
                m_surface->finish(QVariant(m_chosen));
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    void redraw()
    {
        for (const auto& [code, check] : m_checks) {
            // Without the blocker setChecked() would emit toggled, whose handler edits m_chosen
            // and calls redraw() again in the middle of this loop.
            const QSignalBlocker quiet(check);
            check->setChecked(m_chosen.contains(code));
        }
        // Codes the list does not hold count too: they are what the link stores.
        m_count->setText(QStringLiteral("Označeno: %1").arg(m_chosen.size()));
    }

    // The working copy, in the order the codes were ticked; it may hold codes that have no check
    // box.
    QStringList m_chosen;
    // Not owned; the pointer turns null when the surface is destroyed.
    QPointer<ZuvDialogSurface> m_surface;
    QList<QPair<QString, QCheckBox*>> m_checks;
    QLabel* m_count = nullptr;
};

// The editing panel itself. Its state is m_row, and the widgets are only a view of it, so a new
// control should write to the row, call sync() if other widgets depend on it, and be refreshed
// there. The caller sees the row only when submit() closes the surface with it.
class OperatorLinkEditor : public QFrame
{
public:
    // A null barcodes pointer leaves the barcode section out, which is the case for a link that
    // does not exist yet. An empty kinds optional means the document kinds could not be read,
    // which is different from a list with no entries.
    OperatorLinkEditor(const AppSession& session, OperatorLinkEditorInput input, QList<SalesRepresentative> representatives,
                       std::optional<QList<RobDocumentType>> kinds, OperatorBarcodeController* barcodes, ZuvDialogSurface* surface)
        : m_session(session)
        , m_input(std::move(input))
        , m_row(m_input.start)
        , m_representatives(std::move(representatives))
        , m_kinds(std::move(kinds))
        , m_surface(surface)
        , m_barcodes(barcodes)
    {
        setObjectName(QStringLiteral("operatorLinkEditor"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        setFixedWidth(int(responsiveDialogWidth(surface, 520)));
        auto* outer = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Dozvole operatera ") + m_input.operId
                                     + (m_input.operName.trimmed().isEmpty() ? QString() : QStringLiteral(" - ") + m_input.operName),
                                 this);
        title->setObjectName(QStringLiteral("linkEditorTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        outer->addWidget(title);

        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QLabel(QStringLiteral("Firma ") + m_session.shownFirmId() + QStringLiteral(" - ") + m_session.displayFirmName(),
                                     content));
        if (m_barcodes)
            column->addWidget(new OperatorBarcodeOptions(m_barcodes, content));

        column->addWidget(new QLabel(QStringLiteral("Aplikacije:"), content));
        for (const auto& [letter, label] : kApplications) {
            auto* check = new QCheckBox(QString::fromUtf8(label), content);
            check->setObjectName(letterName(QChar(letter)));
            column->addWidget(check);
            // The letter is captured by value because the handler outlives the loop. The full
            // redraw is needed since letters govern other sections: R the document chooser and the
            // goods modes, F the finance modes, e the invoice rights.
            connect(check, &QCheckBox::toggled, this, [this, l = QChar(letter)](bool on) {
                m_row.setApplication(l, on);
                sync();
            });
            m_letters.append({QChar(letter), check});
        }
        m_readonly = new QCheckBox(QStringLiteral("Zabranjena izmena podataka (rezim: samo citanje)"), content);
        m_readonly->setObjectName(QStringLiteral("linkReadonly"));
        connect(m_readonly, &QCheckBox::toggled, this, [this](bool on) {
            m_row.readonly = on;
            // Switching the mode on also adjusts the row through applyReadonly(). Switching it off
            // just clears the flag; this handler puts nothing back.
            if (on)
                m_row.applyReadonly();
            sync();
        });
        column->addWidget(m_readonly);

        auto* heading = new QLabel(QStringLiteral("Šifarnici:"), content);
        heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
        column->addWidget(heading);
        auto* komerRow = new QHBoxLayout;
        komerRow->addWidget(new QLabel(QStringLiteral("Komercijalista"), content));
        m_komer = new QComboBox(content);
        m_komer->setObjectName(QStringLiteral("linkKomer"));
        // The entry with the empty code must stay first: sync() falls back to index 0 when the row
        // has no representative or an unlisted one.
        m_komer->addItem(QStringLiteral("Nije dodeljen"), QString());
        for (const SalesRepresentative& r : m_representatives)
            m_komer->addItem(r.sifra + QStringLiteral(" - ") + r.naziv.trimmed(), r.sifra);
        // The activated signal comes from the user's choice, not from setCurrentIndex(), so a
        // redraw cannot overwrite the stored code. No sync() follows because no other widget
        // depends on this value.
        connect(m_komer, &QComboBox::activated, this, [this](int index) { m_row.komer = m_komer->itemData(index).toString(); });
        komerRow->addWidget(m_komer, 1);
        column->addLayout(komerRow);

        auto* lists = new QHBoxLayout;
        // The helper captures by reference since it runs only inside this constructor, while the
        // click handler copies the kind because it runs later. Both dialogs work from the
        // operator's id, and nothing from them is read back into m_row.
        const auto listButton = [&](const QString& text, const QString& name, ForbiddenListKind kind) {
            auto* button = new QPushButton(text, content);
            button->setObjectName(name);
            lists->addWidget(button);
            connect(button, &QPushButton::clicked, this, [this, kind] {
                // A QCoro task starts at once and keeps running after its Task object is
                // destroyed, so the slot can start the dialog and return. The other slots here
                // start their coroutines in the same way.
                QCoro::Task<> showing = showForbiddenListDialog(this, m_session, kind, m_input.operId, m_input.operName);
                Q_UNUSED(showing);
            });
        };
        listButton(QStringLiteral("Zabrane pristupa magacinima"), QStringLiteral("linkForbiddenWarehouses"), ForbiddenListKind::Warehouses);
        listButton(QStringLiteral("Zabrane pristupa vrstama naloga"), QStringLiteral("linkForbiddenOrderKinds"), ForbiddenListKind::OrderKinds);
        lists->addStretch(1);
        column->addLayout(lists);

        column->addWidget(new QLabel(QStringLiteral("Dozvoljeni robni dokumenti"), content));
        auto* docsRow = new QHBoxLayout;
        m_documents = new QLineEdit(content);
        m_documents->setObjectName(QStringLiteral("linkDocuments"));
        // The field only displays the choice; it is changed through the chooser, so free text
        // never reaches the row.
        m_documents->setReadOnly(true);
        m_chooseDocuments = new QPushButton(QStringLiteral("Odaberi"), content);
        m_chooseDocuments->setObjectName(QStringLiteral("linkChooseDocuments"));
        connect(m_chooseDocuments, &QPushButton::clicked, this, [this] {
            QCoro::Task<> choosing = chooseDocuments();
            Q_UNUSED(choosing);
        });
        docsRow->addWidget(m_documents, 1);
        docsRow->addWidget(m_chooseDocuments);
        column->addLayout(docsRow);
        column->addWidget(new QLabel(QStringLiteral("Nijedan označen = svi dokumenti"), content));

        // The code lists, folded until asked for.
        m_codeListsToggle = new QToolButton(content);
        m_codeListsToggle->setObjectName(QStringLiteral("linkCodeListsToggle"));
        m_codeListsToggle->setCheckable(true);
        m_codeListsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_codeListsToggle->setArrowType(Qt::RightArrow);
        m_codeListsToggle->setText(QStringLiteral("Šifarnici (%1)").arg(linkCodeLists().size()));
        column->addWidget(m_codeListsToggle);
        m_codeLists = new QWidget(content);
        m_codeLists->setObjectName(QStringLiteral("linkCodeLists"));
        auto* grid = new QGridLayout(m_codeLists);
        const QStringList headings{"Šifarnik", "Aktivan", "Dodaj", "Izmeni", "Obriši"};
        for (int c = 0; c < headings.size(); ++c)
            grid->addWidget(new QLabel(headings[c], m_codeLists), 0, c);
        // The order here must match flagNames, headings from the second entry on, and the switch
        // on i % 4 in sync(). Changing one alone would tie a box to the wrong right.
        const LinkRightFlag flags[] = {LinkRightFlag::Active, LinkRightFlag::Add, LinkRightFlag::Edit, LinkRightFlag::Delete};
        const char* const flagNames[] = {"active", "add", "edit", "delete"};
        int row = 1;
        for (const LinkCodeList& list : linkCodeLists()) {
            auto* label = new QLabel(list.label, m_codeLists);
            // Nested lists are shown by indentation, 24 pixels a level: level 2 starts at 48.
            label->setContentsMargins(24 * list.indent, 0, 0, 0);
            grid->addWidget(label, row, 0);
            for (int f = 0; f < 4; ++f) {
                auto* check = new QCheckBox(m_codeLists);
                check->setObjectName(QStringLiteral("sif_%1_%2").arg(list.key, QLatin1StringView(flagNames[f])));
                check->setAccessibleName(list.label + u' ' + headings[f + 1]);
                connect(check, &QCheckBox::toggled, this, [this, key = list.key, flag = flags[f]](bool on) {
                    m_row.setRight(key, flag, on);
                    sync();
                });
                grid->addWidget(check, row, f + 1);
                // Boxes are stored flat, four for each list. Index 6, for instance, is the second
                // list (6 / 4 = 1) and its edit right (6 % 4 = 2).
                m_rights.append({list.key, check});
            }
            ++row;
        }
        auto* allRow = new QHBoxLayout;
        auto* checkAll = new QPushButton(QStringLiteral("Čekiraj sve"), m_codeLists);
        checkAll->setObjectName(QStringLiteral("linkCheckAll"));
        auto* uncheckAll = new QPushButton(QStringLiteral("Dečekiraj sve"), m_codeLists);
        uncheckAll->setObjectName(QStringLiteral("linkUncheckAll"));
        allRow->addWidget(checkAll);
        allRow->addWidget(uncheckAll);
        allRow->addStretch(1);
        // By now row is one past the last code list, so the two buttons get a line of their own
        // across the five columns.
        grid->addLayout(allRow, row, 0, 1, 5);
        // Changes the row in one go and redraws once, instead of ticking boxes and running a
        // handler for each of them.
        connect(checkAll, &QPushButton::clicked, this, [this] {
            m_row.checkAll();
            sync();
        });
        connect(uncheckAll, &QPushButton::clicked, this, [this] {
            m_row.uncheckAll();
            sync();
        });
        m_codeLists->hide();
        column->addWidget(m_codeLists);
        connect(m_codeListsToggle, &QToolButton::toggled, this, [this](bool open) {
            m_codeLists->setVisible(open);
            m_codeListsToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });

        // Decided once from what is allowed, not from what is switched on, so the section exists
        // even while e is off. When e is not allowed m_erac stays empty and its loop in sync()
        // does nothing.
        if (m_row.allowed.contains(u'e')) {
            auto* eracHeading = new QLabel(QStringLiteral("Ovlašćenja za eRačune:"), content);
            eracHeading->setStyleSheet(QStringLiteral("font-weight: bold;"));
            column->addWidget(eracHeading);
            for (const LinkEracRight& right : linkEracRights()) {
                auto* check = new QCheckBox(right.label, content);
                check->setObjectName(right.field);
                connect(check, &QCheckBox::toggled, this, [this, field = right.field](bool on) {
                    m_row.erac.insert(field, on);
                    sync();
                });
                column->addWidget(check);
                m_erac.append({right.field, check});
            }
        }

        // Created empty; sync() fills it through build() at each redraw.
        m_modes = new DocumentRightsBox(content);
        m_modes->setObjectName(QStringLiteral("linkPostingModes"));
        column->addWidget(m_modes);
        m_notice = new QLabel(content);
        m_notice->setObjectName(QStringLiteral("linkNotice"));
        m_notice->hide();
        column->addWidget(m_notice);
        column->addStretch(1);

        // A gutter of 24 with no padding around the content.
        auto* area = new ZuvParameterScrollPane(content, 24, 12, false, this);
        area->setObjectName(QStringLiteral("linkScroll"));
        outer->addWidget(area, 1);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
        m_cancel->setObjectName(QStringLiteral("linkCancel"));
        m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
        m_save->setObjectName(QStringLiteral("linkSave"));
        m_save->setDefault(true);
        buttons->addWidget(m_cancel);
        buttons->addWidget(m_save);
        outer->addLayout(buttons);
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (!m_busy)
                m_surface->finish();
        });
        connect(m_save, &QPushButton::clicked, this, [this] {
            QCoro::Task<> submitting = submit();
            Q_UNUSED(submitting);
        });
        // Must come after all the widgets are made, because sync() uses them without null checks.
        sync();
        // Deferred to the event loop so that focus is set after the constructor has returned and
        // the editor has been handed to the dialog. The first application that can be changed gets
        // it, or the read-only box when none can.
        QTimer::singleShot(0, this, [this] {
            for (const auto& [letter, check] : m_letters) {
                if (check->isEnabled()) {
                    check->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
            m_readonly->setFocus(Qt::OtherFocusReason);
        });
    }

    // Half the window's height less a margin, never so small that nothing fits; the content scrolls.
    void fitHeight(int windowHeight) { setMaximumHeight(qMax(360, (windowHeight - 36) / 2)); }

protected:
    // While a save or copy is running Escape is swallowed, so the editor is not closed under the
    // waiting coroutine.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (!m_busy)
                m_surface->finish();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A check box is also a QAbstractButton and is excluded on purpose: Enter on it saves
            // the link, and Space remains the key that toggles it. Enter on other buttons,
            // including the one that unfolds the code lists, presses them.
            if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && !qobject_cast<QCheckBox*>(button))
                button->click();
            else {
                QCoro::Task<> submitting = submit();
                Q_UNUSED(submitting);
            }
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Every widget from the row: what it shows and whether it can be changed now.
    void sync()
    {
        const bool invoices = m_row.apl.contains(u'e');
        for (const auto& [letter, check] : m_letters) {
            // Blocked so that setting the box does not run its handler, which would write to the
            // row and start another sync(). A letter that is in the row but not allowed is
            // therefore shown unticked without being removed from the row here.
            const QSignalBlocker quiet(check);
            const bool allowed = m_row.allowed.contains(letter);
            check->setChecked(allowed && m_row.apl.contains(letter));
            check->setEnabled(allowed);
            // K and Z are left without the tooltip even when they are disabled.
            const bool hinted = letter != u'K' && letter != u'Z' && !allowed;
            check->setToolTip(hinted ? QStringLiteral("Aplikacija nije dozvoljena vlasniku firme.") : QString());
        }
        {
            const QSignalBlocker quiet(m_readonly);
            m_readonly->setChecked(m_row.readonly);
        }
        {
            const QSignalBlocker quiet(m_komer);
            // Index 0 stays selected when the row's code is empty or not in the list. Only the
            // display falls back: m_row.komer keeps its value, so a list that failed to load does
            // not erase the stored representative.
            int index = 0;
            for (int i = 1; i < m_komer->count(); ++i) {
                // The server keeps the code trimmed; the code list may pad it.
                if (m_komer->itemData(i).toString().trimmed() == m_row.komer.trimmed() && !m_row.komer.trimmed().isEmpty())
                    index = i;
            }
            m_komer->setCurrentIndex(index);
        }
        // Lists just the stored codes that match a known kind. If the kinds could not be read, a
        // restricted link shows an empty field, not "Svi dokumenti", which is kept for an empty
        // list in the row.
        QStringList shown;
        if (m_kinds) {
            for (const RobDocumentType& kind : *m_kinds) {
                if (m_row.robDok.contains(kind.oznaka.trimmed().toUpper()))
                    shown.append(kind.oznaka);
            }
        }
        m_documents->setText(m_row.robDok.isEmpty() ? QStringLiteral("Svi dokumenti") : shown.join(QStringLiteral(", ")));
        // Choosing needs application R switched on and at least one kind to choose from.
        m_chooseDocuments->setEnabled(m_row.apl.contains(u'R') && m_kinds && !m_kinds->isEmpty());
        for (int i = 0; i < m_rights.size(); ++i) {
            const auto& [key, check] = m_rights[i];
            const LinkCodeListRight r = m_row.rights.value(key);
            const QSignalBlocker quiet(check);
            // The remainder selects the right within a group of four, in the order in which the
            // constructor added the boxes.
            switch (i % 4) {
            case 0:
                check->setChecked(r.active);
                break;
            case 1:
                check->setChecked(r.add);
                break;
            case 2:
                check->setChecked(r.edit);
                break;
            default:
                check->setChecked(r.remove);
                break;
            }
            // The first box of a group can always be changed. The other three need the list to be
            // active and the link not to be read-only.
            check->setEnabled(i % 4 == 0 || (!m_row.readonly && r.active));
        }
        for (const auto& [field, check] : m_erac) {
            const QSignalBlocker quiet(check);
            // With e switched off the boxes are shown unticked, but this loop leaves the values in
            // m_row.erac as they are.
            check->setChecked(invoices && m_row.erac.value(field));
            check->setEnabled(invoices && !m_row.readonly);
        }
        DocumentRightsBox::Input modes;
        modes.rights = m_row.modes;
        modes.financeEditable = m_row.apl.contains(u'F');
        modes.goodsEditable = m_row.apl.contains(u'R');
        modes.busy = m_busy;
        modes.onChange = [this](const DocumentRightsMap& changed) {
            m_row.modes = changed;
            // Waits for the event loop because sync() calls build() on the very box whose callback
            // is still running.
            QTimer::singleShot(0, this, [this] { sync(); });
        };
        // Copying is offered only for a link that already exists.
        if (m_input.existing) {
            modes.onCopy = [this] {
                QCoro::Task<> copying = copyModes();
                Q_UNUSED(copying);
            };
        }
        m_modes->build(modes);
        m_save->setEnabled(!m_busy);
        m_cancel->setEnabled(!m_busy);
    }

    // Passes on the difference between "not read" (no value) and "read but empty" (an empty list),
    // which toRow() receives in submit(). The codes go out as the server wrote them, without
    // trimming or upper-casing.
    std::optional<QStringList> kindCodes() const
    {
        if (!m_kinds)
            return std::nullopt;
        QStringList codes;
        for (const RobDocumentType& kind : *m_kinds)
            codes.append(kind.oznaka);
        return codes;
    }

    QCoro::Task<> chooseDocuments()
    {
        // The editor can be destroyed while the chooser is open, so members may be used after the
        // wait only if this pointer is still set.
        QPointer<OperatorLinkEditor> self(this);
        const QList<RobDocumentType> kinds = m_kinds.value_or(QList<RobDocumentType>{});
        const QStringList chosen = m_row.robDok;
        ZuvDialogOptions options;
        options.barrierDismissible = false;
        ZuvDialogSurface* surface =
            showZuvDialog(this, [kinds, chosen](ZuvDialogSurface* s) { return new DocumentKindsChooser(kinds, chosen, s); }, options);
        QCoro::Task<QVariant> closed = zuvDialogResult(surface);
        const QVariant result = co_await closed;
        // An invalid result is a cancel and leaves the row alone. A valid empty list is a real
        // answer and lifts the restriction.
        if (!self || !result.isValid())
            co_return;
        m_row.robDok = result.toStringList();
        sync();
    }

    // The barcode options first; when they cannot be saved the editor stays open with their error.
    QCoro::Task<> submit()
    {
        QPointer<OperatorLinkEditor> self(this);
        // Disabled buttons are not enough as a guard, because Enter reaches submit() through
        // keyPressEvent() as well.
        if (m_busy)
            co_return;
        m_busy = true;
        sync();
        // Stays true for a new link, which has no barcode options to save.
        bool saved = true;
        if (m_barcodes) {
            QCoro::Task<bool> saving = m_barcodes->save();
            saved = co_await saving;
        }
        // Checked before saved is looked at, as the failure branch writes to members.
        if (!self)
            co_return;
        if (!saved) {
            m_busy = false;
            sync();
            co_return;
        }
        // m_busy is deliberately not cleared on this path: the surface is closing, and a second
        // submit or cancel must not get in.
        if (m_surface)
            m_surface->finish(QVariant(m_row.toRow(kindCodes())));
    }

    // Runs in two steps: a first call without a snapshot returns the affected links, the user
    // confirms them, and a second call with the returned snapshot applies the copy. It does not
    // wait for the editor's own save, and cancelling the editor later does not undo it.
    QCoro::Task<> copyModes()
    {
        QPointer<OperatorLinkEditor> self(this);
        if (m_busy)
            co_return;
        m_busy = true;
        sync();
        // Built once from the modes currently shown, unsaved changes included. The preview, the
        // question and the final call share this object, so what the user confirms is what is
        // sent.
        QJsonObject rights;
        for (const QString& key : DocumentRights::keys())
            rights.insert(key, linkPostingMode(m_row.modes.value(key)));
        const server::ApiClient api(m_session.masterServerUrl);
        const QString token = m_session.bearerToken();
        // Carries the error text out of the catch block, since co_await is not allowed inside a
        // handler and the message dialog has to be awaited.
        QString failure;
        try {
            QFuture<QJsonObject> previewing = api.copyDocumentRights(m_input.operId, rights, m_session.firmId(), token, m_session.userId);
            const QJsonObject preview = co_await previewing;
            if (!self)
                co_return;
            // A reply without a target array counts as a failure. An empty array passes, and the
            // question then speaks of 0 links.
            if (!preview.value(QStringLiteral("targets")).isArray())
                throw std::runtime_error("Neispravan odgovor servera.");
            const QJsonArray targets = preview.value(QStringLiteral("targets")).toArray();
            QCoro::Task<bool> asking = confirmCopy(targets, rights);
            const bool yes = co_await asking;
            if (!self)
                co_return;
            if (yes) {
                // The same rights again, now with the snapshot taken from the preview reply.
                QFuture<QJsonObject> applying = api.copyDocumentRights(m_input.operId, rights, m_session.firmId(), token, m_session.userId,
                                                                       preview.value(QStringLiteral("snapshot")).toString());
                const QJsonObject applied = co_await applying;
                Q_UNUSED(applied);
                if (!self)
                    co_return;
                // The callback is optional. It runs as soon as the copy succeeds, while the editor
                // is still open.
                if (m_input.onCopied)
                    m_input.onCopied();
                m_notice->setText(QStringLiteral("Tri prava su kopirana."));
                m_notice->show();
                // The label is the timer's context object, so the call is dropped if the editor is
                // destroyed within the four seconds.
                QTimer::singleShot(4000, m_notice, [notice = m_notice] { notice->hide(); });
            }
        } catch (...) {
            failure = cleanFailure(std::current_exception());
        }
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            QCoro::Task<> telling = ZuvConfirmDialog::inform(this, failure, QStringLiteral("Kopiranje prava"));
            co_await telling;
            if (!self)
                co_return;
        }
        // Reached on success, refusal and failure alike, in the last case after the message is
        // closed. Without it the editor would stay locked.
        m_busy = false;
        sync();
    }

    // The arguments are taken by value so that the coroutine has its own copies while it waits.
    // Returns true only for the "Kopiraj" action.
    QCoro::Task<bool> confirmCopy(QJsonArray targets, QJsonObject rights)
    {
        static const QMap<QString, QString> modeText{{"A", "Sme"}, {"O", "Sme samo one koje je operater ozvaničio"}, {"N", "Ne"}};
        static const QMap<QString, QString> modeLabel{{"fin_unpost_mode", "Razvaničenje finansijskog naloga"},
                                                      {"rob_unpost_mode", "Razvaničenje robnog dokumenta"},
                                                      {"rob_post_gl_mode", "Kontiranje robnog naloga (buduća funkcija)"}};
        // The text is HTML, so ids and names are escaped. The arg() call applies to its own
        // literal alone, so a "%1" inside the operator's id would not be replaced.
        QString html = QStringLiteral("Operater ") + m_input.operId.toHtmlEscaped() + QStringLiteral(" — %1 postojećih veza. ").arg(targets.size())
                       + QStringLiteral("Kopiranje se izvršava odmah po potvrdi.");
        for (const QJsonValue& t : targets) {
            const QJsonObject target = t.toObject();
            html += QStringLiteral("<br><br><b>") + firmRawText(target.value("firm_id")).toHtmlEscaped() + QStringLiteral(" — ")
                    + firmRawText(target.value("naziv")).toHtmlEscaped() + QStringLiteral("</b>");
            const QJsonObject before = target.value(QStringLiteral("before")).toObject();
            for (const QString& key : DocumentRights::keys()) {
                const QString was = before.value(key).toString();
                // A missing or unknown old mode is shown as "N". A change from "A" to "O", for
                // example, reads "Sme → Sme samo one koje je operater ozvaničio".
                html += QStringLiteral("<br>") + modeLabel.value(key) + QStringLiteral(": ")
                        + modeText.value(modeText.contains(was) ? was : QStringLiteral("N")) + QStringLiteral(" → ")
                        + modeText.value(rights.value(key).toString());
            }
        }
        ZuvDialogSurface* surface = showZuvDialog(this, [html](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("copyModesQuestion"));
            dialog->setTitle(QStringLiteral("Kopiraj prava Robno / Finansijsko"));
            dialog->setText(html);
            dialog->setScrollable(true);
            dialog->setMaximumDialogWidth(650);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Kopiraj"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        });
        QCoro::Task<QVariant> closed = zuvDialogResult(surface);
        const QVariant answer = co_await closed;
        // Closing without an answer gives an invalid variant, which converts to false and so
        // counts as a refusal.
        co_return answer.toBool();
    }

    AppSession m_session;
    // Must stay declared before m_row: members are initialised in declaration order, and m_row is
    // copied from m_input.start after the constructor's argument has been moved from.
    OperatorLinkEditorInput m_input;
    // The row being edited and the single source for sync(); m_input.start keeps the values it was
    // opened with.
    OperatorLinkRow m_row;
    QList<SalesRepresentative> m_representatives;
    std::optional<QList<RobDocumentType>> m_kinds;
    QPointer<ZuvDialogSurface> m_surface;
    // Not owned and possibly null. showOperatorLinkEditor() holds the controller in its coroutine
    // frame until the dialog's result has arrived.
    OperatorBarcodeController* m_barcodes = nullptr;
    // Set while submit() or copyModes() is running. It keeps the two from overlapping and blocks
    // closing by button or Escape.
    bool m_busy = false;
    QList<QPair<QChar, QCheckBox*>> m_letters;
    // Four consecutive entries for each code list: active, add, edit, delete. sync() relies on
    // this grouping.
    QList<QPair<QString, QCheckBox*>> m_rights;
    QList<QPair<QString, QCheckBox*>> m_erac;
    QCheckBox* m_readonly = nullptr;
    QComboBox* m_komer = nullptr;
    QLineEdit* m_documents = nullptr;
    QPushButton* m_chooseDocuments = nullptr;
    QToolButton* m_codeListsToggle = nullptr;
    QWidget* m_codeLists = nullptr;
    DocumentRightsBox* m_modes = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace

// Session and input are taken by value because the coroutine outlives the caller's arguments. The
// result is the edited row, or no value if the user cancelled or the context widget went away
// during loading; storing the row is left to the caller.
QCoro::Task<std::optional<QJsonObject>> showOperatorLinkEditor(QWidget* context, AppSession session, OperatorLinkEditorInput input)
{
    // Tested after each read, because the context widget is needed as the dialog's parent and may
    // be destroyed during a wait.
    QPointer<QWidget> anchor(context);
    const QString token = session.bearerToken();
    // What the editor offers is read first, one after another; a failed read leaves its list empty.
    QList<SalesRepresentative> representatives;
    try {
        const server::SifarniciApiClient codeLists(session.masterServerUrl);
        QFuture<QJsonObject> listing =
            codeLists.sifarniciList(QStringLiteral("komercijalisti"), session.firmId(), session.displayPosGod(), token);
        const QJsonObject reply = co_await listing;
        for (const QJsonValue& v : reply.value(QStringLiteral("data")).toArray()) {
            if (!v.isObject())
                continue;
            // Keys are lower-cased first so that "SIFRA" and "sifra" are both found.
            QJsonObject lower;
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it)
                lower.insert(it.key().toLower(), it.value());
            representatives.append({firmRawText(lower.value(QStringLiteral("sifra"))), firmRawText(lower.value(QStringLiteral("naziv")))});
        }
    } catch (...) {
        // Drops entries already added before the error, so the editor gets either the whole list
        // or none, and still opens.
        representatives.clear();
    }
    if (!anchor)
        co_return std::nullopt;
    std::optional<QList<RobDocumentType>> kinds;
    try {
        // The kinds come from the work server; a blank address falls back to the master server.
        const QString work = session.workServerUrl.trimmed().isEmpty() ? session.masterServerUrl.trimmed() : session.workServerUrl.trimmed();
        const RobApi goods(work);
        QFuture<QList<RobDocumentType>> reading = goods.documentTypes(session.firmId(), session.displayPosGod(), token);
        kinds = co_await reading;
    } catch (...) {
        // The stored kinds then go back as they were.
        kinds.reset();
    }
    if (!anchor)
        co_return std::nullopt;
    std::unique_ptr<OperatorBarcodeController> barcodes;
    // Loaded before the dialog opens, so the section appears with its values or its error already
    // known. A new link gets no controller.
    if (input.existing) {
        barcodes = std::make_unique<OperatorBarcodeController>(session, input.operId);
        QCoro::Task<> reading = barcodes->load();
        co_await reading;
        if (!anchor)
            co_return std::nullopt;
    }
    // The builder lambda below captures by copy, which a unique_ptr does not allow, so it gets the
    // raw pointer while ownership stays here.
    OperatorBarcodeController* controller = barcodes.get();
    const int windowHeight = anchor->window()->height();
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [=](ZuvDialogSurface* s) {
            auto* editor = new OperatorLinkEditor(session, input, representatives, kinds, controller, s);
            // A window 1000 pixels high allows (1000 - 36) / 2 = 482; below 756 the minimum of 360
            // takes over.
            editor->fitHeight(windowHeight);
            return editor;
        },
        options);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    // Cancel and Escape close the surface without a value, whereas submit() always supplies the
    // row.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toJsonObject();
}

} // namespace zuv::admin
