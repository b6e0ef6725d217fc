#pragma once

#include "app/session/app_session.h"
#include "zeva/zeva_editor_items.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zuv {

// The content of operator 00's "Posebne kolone artikala": the buyer-code rule and the extra item
// columns of the firm and year (application zeva, key item_extra_columns), which the editor's
// goods follow. Typing writes into the model at once; nothing is kept locally.
class ZevaFirmSettingsForm : public QWidget
{
    Q_OBJECT
public:
    explicit ZevaFirmSettingsForm(AppSession session, QWidget* parent = nullptr);

    // Reads the stored setting; on failure the defaults stay and the error says why.
    QCoro::Task<void> load();
    // Drops the columns without a name, writes the setting and says whether it was stored.
    QCoro::Task<bool> save();

    const ZevaItemExtraSettings& model() const { return m_model; }
    void setModel(const ZevaItemExtraSettings& model);
    QString errorText() const;
    bool working() const { return m_working; }
    QCheckBox* buyerCode() const { return m_buyerCode; }
    QLineEdit* buyerCodeSource() const { return m_source; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* saveButton() const { return m_saveButton; }
    // The line of column i: its name, source and length fields.
    QLineEdit* columnField(int i, int field) const;
    QPushButton* deleteButton(int i) const;
    int columnLines() const { return int(m_lines.size()); }
    void setSaveButton(QPushButton* button);

private:
    struct Line
    {
        QWidget* row = nullptr;
        QLineEdit* fields[3] = {};
        QPushButton* remove = nullptr;
    };
    void rebuildLines();
    void setWorking(bool on);
    void setError(const QString& text);

    AppSession m_session;
    ZevaItemExtraSettings m_model;
    bool m_working = false;
    QCheckBox* m_buyerCode = nullptr;
    QLineEdit* m_source = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_saveButton = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
    QList<Line> m_lines;
    QLabel* m_error = nullptr;
};

} // namespace zuv
