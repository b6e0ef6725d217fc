#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QPushButton>

#include <functional>
#include <optional>

namespace zuv::pos {

// One article of a shortcut grid: its picture on top (fitted into the card's free square, at most
// the layout's picture size), then name, code and price. An article the catalogue lost is shown
// by its code and greyed.
class PosArticleCard : public QPushButton
{
    Q_OBJECT

public:
    // `row` is the server's article row ("sifra", "naziv", "cena", "available").
    PosArticleCard(const QJsonObject& row, QWidget* parent = nullptr);

    // The picture's bytes (none: no picture) and the largest side it may take (0: no limit).
    void setPicture(const std::optional<QByteArray>& bytes, int limit);
    bool hasPicture() const { return !m_picture.isNull(); }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    const QString& code() const { return m_code; }

    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_code;
    QImage m_picture;
    int m_limit = 0;
    bool m_selected = false;
};

// The text a card shows: name, code and (when the row has one) the price as money.
QString posArticleCardText(const QJsonObject& row);

} // namespace zuv::pos
