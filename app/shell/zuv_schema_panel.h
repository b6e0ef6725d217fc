#pragma once

#include "app/server/database_schema_monitor.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;

// The blocking layer over the whole main window while the work server may not be used: the
// panel view (title, progress, message, the fixed wait line, the re-check and close buttons) and
// its close question. It keeps the keyboard: every key stays on it, Tab cycles through its own
// buttons, Enter presses the focused one; the page below keeps what was typed on it.
class ZuvSchemaPanel : public QFrame
{
    Q_OBJECT
public:
    static inline const QString kObjectName = QStringLiteral("schemaPanel");

    ZuvSchemaPanel(QWidget* window, server::DatabaseSchemaMonitor* monitor);

    void setState(const server::SchemaPanelState& state);
    // The window's close request (Alt+F4, the title bar) while the panel covers it: the panel's
    // own close question, which stays above it.
    void askClose();
    // The panel that covers this window, if any.
    static ZuvSchemaPanel* of(QWidget* window);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    void keepFocus();
    void closeApplication();
    QList<QPushButton*> usableButtons() const;

    QPointer<server::DatabaseSchemaMonitor> m_monitor;
    server::SchemaPanelState m_state;
    QFrame* m_card = nullptr;
    QLabel* m_title = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_wait = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_close = nullptr;
    QFrame* m_question = nullptr;
    QLabel* m_questionText = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    bool m_wasConfirming = false;
};

} // namespace zuv
