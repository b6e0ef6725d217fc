#pragma once

#include <QHeaderView>

namespace zuv {

// A table's horizontal header whose one section carries a three-state check box before its title
// (none, some or all rows chosen), drawn in the style's own box; a click on the section still
// comes as sectionClicked, and the page sets the state it shows.
class ZuvCheckHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit ZuvCheckHeader(QWidget* parent = nullptr);

    // The section with the box; -1: none (the header is a plain one).
    void setCheckSection(int section);
    int checkSection() const { return m_section; }
    void setCheckState(Qt::CheckState state);
    Qt::CheckState checkState() const { return m_state; }
    // Where the box stands in the section, in the header's coordinates.
    QRect boxRect() const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QRect boxIn(const QRect& section) const;

    int m_section = -1;
    Qt::CheckState m_state = Qt::Unchecked;
};

} // namespace zuv
