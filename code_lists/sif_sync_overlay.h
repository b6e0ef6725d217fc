#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace zuv {

// "Ažuriranje šifarnika": a card with an endless progress bar and one line of progress, over the
// dimmed window of its owner, which takes no input while it is shown. Harmless to update or hide
// when it is not shown.
class SifSyncOverlay
{
public:
    explicit SifSyncOverlay(QWidget* context);
    ~SifSyncOverlay();
    SifSyncOverlay(const SifSyncOverlay&) = delete;
    SifSyncOverlay& operator=(const SifSyncOverlay&) = delete;

    static QString title() { return QStringLiteral("Ažuriranje šifarnika"); }
    // Sets the progress text and shows the overlay when its window is on screen.
    void show(const QString& text);
    void update(const QString& text);
    void hide();

    bool isShown() const { return m_entry != nullptr; }
    const QString& status() const { return m_status; }
    QWidget* entry() const { return m_entry; }
    QString shownText() const;

private:
    QPointer<QWidget> m_context;
    QString m_status;
    QPointer<QWidget> m_entry;
    QPointer<QLabel> m_text;
    QPointer<QWidget> m_previousFocus;
};

} // namespace zuv
