#pragma once

#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;

namespace zuv {

class ZuvTable;
class ZuvTableChoiceField;

// The one-row form of a grid: the fields of one row one under another, checked by the owner's
// cell checks and saved through the grid's owner when accepted.
class ZuvTableVerticalForm : public QDialog
{
    Q_OBJECT
public:
    // Opens the form over the grid for its selected row (or the new row) and completes once it has
    // closed and cleaned up.
    static QCoro::Task<void> open(ZuvTable* grid, bool creating);

    QString fieldText(const QString& key) const;
    QWidget* fieldWidget(const QString& key) const;
    QStringList fieldKeys() const;
    QString errorText() const;
    bool isBusy() const { return m_busy; }
    const ZuvTableRow& working() const { return m_working; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    ZuvTableVerticalForm(ZuvTable* grid, bool creating, int rowIndex, bool readOnly, ZuvTableRow row,
                         QList<ZuvTableColumn> fields);

    struct Field
    {
        ZuvTableColumn column;
        QString text;
        QString seed;
        QWidget* input = nullptr;
        QLabel* label = nullptr;
        QPushButton* lookupButton = nullptr;
        QPushButton* marksButton = nullptr;
    };

    bool passesRule(const ZuvTableColumn& column) const;
    bool fieldEditable(const ZuvTableColumn& column) const;
    QString shownText(const ZuvTableColumn& column, const ZuvTableRow& row) const;
    void setText(int index, const QString& text);
    void refresh();
    void setError(const QString& text);
    int indexOf(QObject* input) const;
    void focusField(int index);
    // Scrolls the field list there, eased over a tenth of a second.
    void scrollTo(int position);

    QCoro::Task<bool> acceptField(int index);
    QCoro::Task<void> moveVertical(int index, int step);
    QCoro::Task<void> chooseField(int index);
    QCoro::Task<void> finish();
    QCoro::Task<void> pickChoice(int index);

    QPointer<ZuvTable> m_grid;
    bool m_creating = false;
    int m_rowIndex = 0;
    bool m_readOnly = false;
    ZuvTableRow m_stored;
    ZuvTableRow m_working;
    QVariant m_memoryDataSet;
    QList<Field> m_fields;
    QLabel* m_error = nullptr;
    QScrollArea* m_area = nullptr;
    QPropertyAnimation* m_scroll = nullptr;
    QPushButton* m_leave = nullptr;
    QPushButton* m_save = nullptr;
    bool m_busy = false;
    bool m_closed = false;
};

} // namespace zuv
