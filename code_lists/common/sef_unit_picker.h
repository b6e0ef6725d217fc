#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QFuture>
#include <QMap>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace zuv {

class ZuvTable;

// Where the picker's units come from: SEF code to the server's label.
using SefUnitsLoader = std::function<QFuture<QMap<QString, QString>>()>;

struct SefUnitPickerOptions
{
    // Only the units an e-dispatch note may carry.
    bool dispatch = false;
    // Unset: the firm's units of the session's work server, held for the day.
    SefUnitsLoader unitsLoader;
};

// The list of SEF units with the goods' labels and descriptions, filtered as the user types.
class SefUnitPickerDialog : public QWidget
{
    Q_OBJECT

public:
    struct Row
    {
        QString code;
        QString zuv;
        QString name;
        QString label;
    };

    // Rows as the picker shows them for the server's labels, sorted by the goods' label.
    static QList<Row> rowsFor(const QMap<QString, QString>& labels, bool dispatch);

    SefUnitPickerDialog(QList<Row> rows, const QString& current, bool returnsZuvUnit, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    ZuvTable* grid() const { return m_grid; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* exitButton() const { return m_exit; }
    int visibleCount() const { return int(m_visible.size()); }
    int selectedIndex() const { return m_selected; }
    Row visibleRow(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void filter();
    void pushRows();
    void select(int index);
    void pick();

    QList<Row> m_rows;
    QList<int> m_visible;
    int m_selected = 0;
    bool m_returnsZuvUnit = false;
    bool m_focusedOnce = false;
    QLineEdit* m_search = nullptr;
    ZuvTable* m_grid = nullptr;
    QPushButton* m_exit = nullptr;
    QPushButton* m_choose = nullptr;
};

// Shows the picker over the calling screen and yields the chosen unit: the goods' label when
// returnsZuvUnit, else the SEF code; nothing when the user leaves or the screen is gone. Loading
// failures propagate.
QCoro::Task<std::optional<QString>> openSefUnitPicker(QWidget* context, QString current, bool returnsZuvUnit,
    ZuvDesktopSession session, SefUnitPickerOptions options = {});

// A unit of measure field with its picker (F2 or the search button). In dispatch mode Enter tests
// the typed unit and opens the picker for one an e-dispatch note cannot carry.
class SefUnitField : public QWidget
{
    Q_OBJECT

public:
    SefUnitField(ZuvDesktopSession session, const QString& text, bool enabled, bool dispatch, bool returnsZuvUnit,
        QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* pickButton() const { return m_button; }
    bool busy() const { return m_busy; }
    void setUnitsLoader(SefUnitsLoader loader) { m_loader = std::move(loader); }
    QCoro::Task<> choose();

signals:
    // A loading failure, already shown; for tests and callers that log.
    void failed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setBusy(bool busy);

    ZuvDesktopSession m_session;
    bool m_enabled = true;
    bool m_dispatch = false;
    bool m_returnsZuvUnit = false;
    bool m_busy = false;
    SefUnitsLoader m_loader;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
};

} // namespace zuv
