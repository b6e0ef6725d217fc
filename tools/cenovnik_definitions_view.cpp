/*
 * Builds the price-list definitions screen and runs it as a dialog over the price-list dialog. The
 * view keeps no copy of the definitions: redraw reads the dialog's state, sets the controls and
 * rebuilds the grid only when its codes or selection differ. Actions go the other way, from the
 * buttons and grid callbacks into the dialog's own methods. showCenovnikDefinitions registers the
 * view with the dialog, draws it for the first time and waits until its surface finishes.
 */
#include "tools/cenovnik_definitions_view.h"

#include "tools/cenovnik_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

QToolButton* cenovnikCloseButton(QWidget* parent, const QString& name)
{
    auto* close = new QToolButton(parent);
    close->setObjectName(name);
    zuvSetIconOnly(close, ZuvIcon::Close, QStringLiteral("Zatvori"));
    return close;
}

QLabel* cenovnikErrorLabel(QWidget* parent, const QString& name)
{
    auto* error = new QLabel(parent);
    error->setObjectName(name);
    error->setStyleSheet(QStringLiteral("color: #c62828;"));
    error->setWordWrap(true);
    // Lets the user select the message and copy it, by mouse or keyboard.
    error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return error;
}

ZuvBusyIndicator* cenovnikProgress(QWidget* parent)
{
    auto* progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, parent);
    progress->setIndicatorSize(4);
    return progress;
}

// Hands back the stack and fills both out parameters, which must not be null. The grid is added
// first, so it is the page shown until someone switches; the stack owns both pages.
QStackedWidget* cenovnikGridStack(QWidget* parent, const QString& gridName, ZuvTable** grid, QWidget** editorHolder)
{
    auto* stack = new QStackedWidget(parent);
    *grid = new ZuvTable(stack);
    (*grid)->setObjectName(gridName);
    stack->addWidget(*grid);
    *editorHolder = new QWidget(stack);
    auto* holder = new QVBoxLayout(*editorHolder);
    // No margins, so an editor placed here fills the same area the grid had.
    holder->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(*editorHolder);
    return stack;
}

// Only lays out the widgets; texts, enabled states and grid rows stay unset until the first
// redraw.
CenovnikDefinitionsView::CenovnikDefinitionsView(CenovnikDialog* dialog, ZuvDialogSurface* surface, QWidget* parent)
    : QWidget(parent)
    , m_dialog(dialog)
    , m_surface(surface)
{
    setObjectName(QStringLiteral("cenovnikDefinicije"));
    // 900 x 650, or what the window leaves of it beside a margin.
    const QWidget* window = dialog ? dialog->window() : nullptr;
    // With a window 600 high, room is 576 high and the fallback height becomes min(650, 576) =
    // 576. Without a window it stays 650.
    const QSize room = window ? window->size() - QSize(24, 24) : QSize(900, 650);
    const QSizeF size = zuvDialogSize(dialog, ZuvDialogSizeRule{.widthMargin = 24, .maxWidth = 900, .maxHeight = 650},
                                      QSizeF(900, std::min(650, room.height())));
    // Computed once here, so a later resize of the window does not change the view.
    setFixedSize(size.toSize());
    setAutoFillBackground(true);
    setProperty("zuvDialogCard", true);
    auto* column = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("<b>Podešavanja cenovnika</b>"), this);
    zuvSetDesignFont(title, 18);
    titleRow->addWidget(title, 1);
    m_close = cenovnikCloseButton(this, QStringLiteral("cenovnikDefinicijeZatvori"));
    connect(m_close, &QToolButton::clicked, this, [this] { requestClose(); });
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);
    m_progress = cenovnikProgress(this);
    column->addWidget(m_progress);
    m_error = cenovnikErrorLabel(this, QStringLiteral("cenovnikDefinicijeGreska"));
    column->addWidget(m_error);
    m_stack = cenovnikGridStack(this, QStringLiteral("cenovnikDefinicijeGrid"), &m_grid, &m_editorHolder);
    column->addWidget(m_stack, 1);

    // The buttons share one widget so that redraw can hide the whole row while the editor is open.
    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_add = new QPushButton(QStringLiteral("Dodaj novi"), m_buttons);
    m_add->setObjectName(QStringLiteral("cenovnikDodajNovi"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        // True starts a new definition; false, as in the next button, opens the selected one.
        if (m_dialog)
            m_dialog->definition(true);
    });
    buttons->addWidget(m_add);
    m_edit = new QPushButton(QStringLiteral("Podešavanja odabranog"), m_buttons);
    m_edit->setObjectName(QStringLiteral("cenovnikPodesavanjaOdabranog"));
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_dialog)
            m_dialog->definition(false);
    });
    buttons->addWidget(m_edit);
    m_delete = new QPushButton(QStringLiteral("Obriši"), m_buttons);
    m_delete->setObjectName(QStringLiteral("cenovnikObrisiDefiniciju"));
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_dialog)
            m_dialog->remove(true);
    });
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Zatvori"), m_buttons);
    m_done->setObjectName(QStringLiteral("cenovnikDefinicijeGotovo"));
    connect(m_done, &QPushButton::clicked, this, [this] { requestClose(); });
    buttons->addWidget(m_done);
    column->addWidget(m_buttons);
}

// Fills the grid anew from the dialog's definitions and puts the selection on the dialog's
// selected code. With codes A, B, C and B selected, the index passed on is 1; if nothing matches
// it stays 0.
void CenovnikDefinitionsView::rebuildGrid()
{
    if (!m_dialog)
        return;
    const QList<QVariantMap>& definitions = m_dialog->definitions();
    int selected = 0;
    QList<ZuvTableRow> rows;
    QStringList codes;
    for (int i = 0; i < definitions.size(); ++i) {
        rows.append(ZuvTableRow(definitions[i]));
        codes << definitions[i].value(QStringLiteral("SIFRA")).toString();
        if (m_dialog->selectedDefinition()
            && definitions[i].value(QStringLiteral("SIFRA")) == m_dialog->selectedDefinition()->value(QStringLiteral("SIFRA")))
            selected = i;
    }
    ZuvTableConfig config;
    ZuvTableColumn code;
    code.key = QStringLiteral("SIFRA");
    code.title = QStringLiteral("Oznaka");
    code.width = 120;
    ZuvTableColumn name;
    name.key = QStringLiteral("NAZIV");
    name.title = QStringLiteral("Naziv");
    name.width = 360;
    ZuvTableColumn kind;
    kind.key = QStringLiteral("VRSTA");
    kind.title = QStringLiteral("Tip");
    kind.width = 120;
    config.columns = {code, name, kind};
    config.rowActions = {ZuvTableRowAction::Edit};
    config.enterRequestsEdit = true;
    ZuvTableParams params;
    params.selectedIndex = selected;
    // The callbacks below are kept by the grid and may run later, so they hold guarded pointers
    // and test them instead of relying on the dialog or view still being there.
    QPointer<CenovnikDialog> dialog = m_dialog;
    params.onEdit = [dialog]() -> QCoro::Task<void> {
        // Editing from a row or with Enter does not pass through the edit button, so its disabled
        // state does not help here and the permission is asked again.
        if (dialog && dialog->permitted(QStringLiteral("edit"), false)) {
            QCoro::Task<void> opening = dialog->definition(false);
            co_await std::move(opening);
        }
    };
    QPointer<CenovnikDefinitionsView> self(this);
    params.onSelectionChanged = [self](int index) {
        if (!self || self->m_building)
            return;
        // After the grid is done with the move: the dialog redraws this view too.
        QTimer::singleShot(0, self, [self, index] {
            // Everything is tested again because the list may have shrunk or the dialog gone since
            // the call was posted. The index is then turned into a code, which is what the dialog
            // selects by.
            if (!self || !self->m_dialog || index < 0 || index >= self->m_dialog->definitions().size())
                return;
            self->m_dialog->selectDefinitionCode(self->m_dialog->definitions()[index].value(QStringLiteral("SIFRA")).toString());
        });
    };
    // While this is set, selection changes reported by the build itself are ignored; otherwise
    // filling the grid would select a price list in the dialog.
    m_building = true;
    m_grid->build(std::move(rows), std::move(config), std::move(params));
    m_building = false;
    // Remembers the codes in row order, so redraw notices added, removed or reordered definitions
    // by comparing one string.
    m_shownCodes = codes.join(u'\n');
}

// Can be called any number of times; it does nothing once the dialog is gone.
void CenovnikDefinitionsView::redraw()
{
    if (!m_dialog)
        return;
    const bool loading = m_dialog->loading();
    const bool editing = m_dialog->m_definitionEdit;
    // The same condition as in requestClose, so the button is disabled exactly when a close would
    // be refused.
    m_close->setEnabled(!loading && !editing);
    m_progress->setRunning(loading);
    m_error->setText(m_dialog->errorText());
    m_error->setVisible(!m_dialog->errorText().isEmpty());
    // The editor is built only if the dialog has none yet, so further redraws during editing keep
    // the widgets and what was typed in them. Focus goes to the code for a new definition and to
    // the name for an existing one.
    if (editing && !m_dialog->m_editor) {
        m_editorHolder->layout()->addWidget(m_dialog->buildEditor());
        m_dialog->redrawControls();
        if (QLineEdit* first = m_dialog->editorField(m_dialog->m_createDefinition ? QStringLiteral("SIFRA") : QStringLiteral("NAZIV")))
            first->setFocus();
    }
    m_stack->setCurrentWidget(editing ? m_editorHolder : static_cast<QWidget*>(m_grid));
    m_buttons->setVisible(!editing);
    const bool selected = m_dialog->selectedDefinition().has_value();
    m_add->setEnabled(!loading && m_dialog->permitted(QStringLiteral("add"), false));
    m_edit->setEnabled(!loading && selected && m_dialog->permitted(QStringLiteral("edit"), false));
    // Deleting needs the supervisor as well as the permission; adding and editing need the
    // permission alone.
    m_delete->setEnabled(!loading && selected && m_dialog->supervisor() && m_dialog->permitted(QStringLiteral("delete"), false));
    m_done->setEnabled(!loading);
    QStringList codes;
    for (const QVariantMap& d : m_dialog->definitions())
        codes << d.value(QStringLiteral("SIFRA")).toString();
    const QString selectedCode = selected ? m_dialog->selectedDefinition()->value(QStringLiteral("SIFRA")).toString() : QString();
    const int shownSelected = m_grid->selectedIndex();
    // Rebuilds when the grid's codes or its selected row disagree with the dialog. With rows A, B,
    // C and row 1 shown, a dialog that has selected C gives B != C and a rebuild. When the user
    // moves the row here, the dialog's selection catches up and both agree, so the grid is left
    // alone. The range tests come before the lookup by index.
    if (codes.join(u'\n') != m_shownCodes || shownSelected < 0 || shownSelected >= codes.size()
        || codes.value(shownSelected) != selectedCode)
        rebuildGrid();
    // Gives the keyboard back to the grid after loading or editing, but not while the editor is
    // open, where it would pull focus out of a field.
    if (!editing && !m_grid->hasFocus() && !loading && isVisible())
        m_grid->setFocus();
}

// Unlike requestClose, this finishes the surface even during loading or editing. The dialog
// pointer is cleared first, so a redraw or callback that still arrives finds no dialog and
// returns.
void CenovnikDefinitionsView::detach()
{
    m_dialog = nullptr;
    if (m_surface)
        m_surface->finish();
}

// The close button, the bottom button and Escape all end here, so the refusal during loading or
// editing holds for each of them.
void CenovnikDefinitionsView::requestClose()
{
    if (m_dialog && (m_dialog->loading() || m_dialog->m_definitionEdit))
        return;
    if (m_surface)
        m_surface->finish();
}

void CenovnikDefinitionsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // While the editor is open it is left with "Sačuvaj izmene" or "Odustani" only.
        if (!event->isAutoRepeat())
            requestClose();
        // The event stays accepted even when the close was refused, so Escape does not travel on
        // to the parent widgets.
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> showCenovnikDefinitions(CenovnikDialog* dialog)
{
    // The dialog can be destroyed while this coroutine is suspended, so it is reached only through
    // a guarded pointer after the wait.
    QPointer<CenovnikDialog> owner(dialog);
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<CenovnikDefinitionsView> view;
    const ZuvDialogBuilder build = [owner, &view](ZuvDialogSurface* surface) -> QWidget* {
        auto* made = new CenovnikDefinitionsView(owner, surface);
        // Passes the new view out to the coroutine, which needs it for registering and for the
        // check at the end.
        view = made;
        return made;
    };
    QPointer<ZuvDialogSurface> surface = showZuvDialog(dialog, build, options);
    if (owner && view) {
        owner->m_definitionsView = view;
        // The first redraw comes after registration and fills the grid, which is still empty at
        // this point.
        view->redraw();
    }
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
    // Cleared only if the dialog still points to this view, so a different one registered
    // meanwhile is kept.
    if (owner && owner->m_definitionsView == view)
        owner->m_definitionsView = nullptr;
}

} // namespace zuv
