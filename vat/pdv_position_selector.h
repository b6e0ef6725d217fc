#pragma once

// "Izaberite stav POPDV obrasca za detaljan uvid u knjiženja": the positions a detail-list print
// offers, one opened after another (Enter, a double click or "Prikaži") through `onChoose` with the
// position (the row's text up to its first " - "); a failed print is shown in an alert and the
// selector stays. Always ends with 0: the print that asked chooses nothing itself.

#include "ui/desktop/zuv_desktop_session.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QPushButton;
class QToolButton;

namespace zuv {

class ZuvTable;

// The position of a selector row: its text up to the first " - ", trimmed.
QString pdvSelectorPosition(const QString& row);

class PdvPositionSelector : public QWidget
{
    Q_OBJECT
public:
    using OnChoose = std::function<QCoro::Task<void>(QWidget* context, QString position)>;
    PdvPositionSelector(QStringList positions, OnChoose onChoose, QWidget* parent = nullptr);

    ZuvTable* table() const { return m_table; }
    QToolButton* closeMark() const { return m_closeIcon; }
    QPushButton* showButton() const { return m_show; }
    QPushButton* closeButton() const { return m_close; }
    bool working() const { return m_working; }
    // The chosen row, following the grid's selection; -1 with no positions.
    int selectedIndex() const { return m_selected; }
    QCoro::Task<void> open(int row);

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildTable();
    void refresh();

    QStringList m_positions;
    OnChoose m_onChoose;
    bool m_working = false;
    int m_selected = -1;
    ZuvTable* m_table = nullptr;
    QToolButton* m_closeIcon = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_close = nullptr;
};

QCoro::Task<int> showPdvPositionSelector(QStringList positions, QWidget* context, PdvPositionSelector::OnChoose onChoose,
                                         ZuvDesktopSession session);

} // namespace zuv
