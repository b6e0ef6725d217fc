#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;

namespace zuv {

// One group of a SEF record's fields: its heading in bold as the caption, whole over as many lines
// as it takes, after the box that folds the group; under it the fields, two a row once the room
// inside the group reaches 750 pixels, one a row below that.
class PdvFormGroup : public QWidget
{
    Q_OBJECT

public:
    PdvFormGroup(const QString& heading, bool open, QWidget* parent = nullptr);

    const QString& heading() const { return m_heading; }
    bool isOpen() const;
    void setOpen(bool open);
    QCheckBox* foldBox() const { return m_fold; }
    QLabel* caption() const { return m_caption; }
    // The widget a field's cell (its label, box and hint) is made in.
    QWidget* body() const { return m_body; }
    void addCell(QWidget* cell);
    // The width the fields of a row share, inside the group's frame and margins.
    int fieldRoom() const;
    bool twoAcross() const { return m_twoAcross; }

signals:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();

    QString m_heading;
    QCheckBox* m_fold = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_body = nullptr;
    QGridLayout* m_grid = nullptr;
    // Holds the second place of a row when a group has one field, so that the field keeps the
    // width of one of two and the room between them.
    QWidget* m_secondPlace = nullptr;
    QList<QWidget*> m_cells;
    bool m_twoAcross = false;
};

} // namespace zuv
