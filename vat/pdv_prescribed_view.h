#pragma once

// PdvPrescribedView: a PdvPrescribedForm on screen in the layout of its PDF (ministry line, name
// and title, identity, headings and section lines with their amount columns), with a selected
// position that the arrows, Home and End move; with an open action, Enter and a double click open
// the selected position and the selected row is highlighted.

#include "vat/pdv_prescribed_form.h"

#include <QScrollArea>

#include <functional>

class QLabel;

namespace zuv {

class PdvPrescribedView : public QScrollArea
{
    Q_OBJECT

public:
    PdvPrescribedView(PdvPrescribedForm form, std::function<void(int index)> open, QWidget* parent = nullptr);

    const PdvPrescribedForm& form() const { return m_form; }
    // The index into the form's positions in force (0 at first).
    int selected() const { return m_selected; }
    void select(int index, bool reveal = false);
    // The text shown for a position's column ("LABEL", "PRINTED", or an amount column); "" when
    // the form does not show it.
    QString cellText(const QString& position, const QString& column) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintSelection();

    PdvPrescribedForm m_form;
    QList<PdvFormRow> m_positions;
    std::function<void(int)> m_open;
    int m_selected = 0;
    QList<QWidget*> m_rows;                       // by position index; none for 6в and 8
    QHash<QString, QHash<QString, QLabel*>> m_cells; // position -> column -> cell
};

} // namespace zuv
