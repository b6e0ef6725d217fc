#pragma once

// "Podešavanja cenovnika": the definitions of the price lists over the price-list dialog. It
// shows the dialog's own state (definitions, loading, error, the definition editor), so both
// always agree; moving the selection here selects that price list in the dialog at once.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;

class CenovnikDialog;
class ZuvDialogSurface;
class ZuvTable;

// The parts both price-list screens are made of.
QToolButton* cenovnikCloseButton(QWidget* parent, const QString& name);
QLabel* cenovnikErrorLabel(QWidget* parent, const QString& name);
ZuvBusyIndicator* cenovnikProgress(QWidget* parent);
// The grid and, in its place while an editor is open, the holder of the editor.
QStackedWidget* cenovnikGridStack(QWidget* parent, const QString& gridName, ZuvTable** grid, QWidget** editorHolder);

class CenovnikDefinitionsView : public QWidget
{
    Q_OBJECT
public:
    CenovnikDefinitionsView(CenovnikDialog* dialog, ZuvDialogSurface* surface, QWidget* parent = nullptr);

    // Shows the dialog's state as it is now.
    void redraw();
    // The price-list dialog went away: this one closes too.
    void detach();
    ZuvTable* grid() const { return m_grid; }
    void requestClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildGrid();

    QPointer<CenovnikDialog> m_dialog;
    QPointer<ZuvDialogSurface> m_surface;
    QToolButton* m_close = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QStackedWidget* m_stack = nullptr;
    ZuvTable* m_grid = nullptr;
    QWidget* m_editorHolder = nullptr;
    QWidget* m_buttons = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_done = nullptr;
    QString m_shownCodes;
    bool m_building = false;
};

// Shows the definitions over the dialog and completes when they are closed.
QCoro::Task<void> showCenovnikDefinitions(CenovnikDialog* dialog);

} // namespace zuv
