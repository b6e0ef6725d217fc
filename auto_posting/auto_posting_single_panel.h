#pragma once

// The posting window's single-document mode: the one document's panel (its lines, the application
// it goes to, "Proknjiži dokument", "Predloži knjiženje", "Postavke knjiženja", "Izlaz"), in whose
// place the proposal preview or the schemas view show.

#include "auto_posting/auto_posting_host.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace zuv {

class AutoPostingSchemasTab;

class AutoPostingSinglePanel : public QObject
{
public:
    AutoPostingSinglePanel(AutoPostingHost& host, AutoPostingState& state);
    ~AutoPostingSinglePanel() override;

    // The panel's widgets, laid out on the window.
    void build();
    void redraw();
    // The document's rules read; the document becomes the one row of the list.
    QCoro::Task<void> load();
    // The application the document goes to: the chosen one, else the document's schema's, else F.
    QString application() const;
    void chooseApplication(const QString& application);
    // A new problem text after the opener's preview (empty: the actions unlock).
    void setLocalProblem(const QString& text);
    // Closes the dialog the window lives in: true after the document was written, false for "Izlaz".
    void close(bool posted);

protected:
    // The dialog's room changes with the window it stands in: the page's size follows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page's size for what it shows, within the screen's and the dialog's room.
    void fitToRoom();
    struct View;
    // The effective schema of the document's partner and document type, or an empty map.
    QVariantMap documentRule() const;
    // While a run greys the panel or the preview or the schemas cover it, the control that had the
    // keys is kept; once the panel is back and free, it has them again.
    void keepOrGiveBackPanelKeys(bool panelAway);
    void giveBackPanelKeys();

    AutoPostingHost& m_host;
    AutoPostingState& m_s;
    std::unique_ptr<View> m_view;
    AutoPostingSchemasTab* m_schemas = nullptr; // the schemas view's tab, made by the window
    QString m_chosenApplication;
    QPointer<QObject> m_watchedSurface;
};

} // namespace zuv
