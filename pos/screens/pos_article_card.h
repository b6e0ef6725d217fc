#pragma once

#include "pos/pos_picture_cache.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>

#include <functional>
#include <optional>

namespace zuv::pos {

// One article of a shortcut grid: its picture on top (fitted into the card's free square, at most
// the layout's picture size) or an icon in its place, then name, code and price. An article the catalogue lost is shown
// by its code and greyed.
class PosArticleCard : public QPushButton
{
    Q_OBJECT

public:
    // `row` is the server's article row ("sifra", "naziv", "cena", "available").
    PosArticleCard(const QJsonObject& row, QWidget* parent = nullptr);

    // What the picture area shows: the picture, or in its place an icon: a photo for an article
    // whose picture is not loaded, a goods box for one without a picture, a broken picture for
    // bytes that are no picture.
    enum class Mark { Picture, Photo, Box, Broken };

    // The decoded picture (null: none) and the largest side it may take (0: no limit);
    // `hadBytes`: there were bytes for it, so a null picture is a broken one.
    void setPicture(const QImage& picture, int limit, bool hadBytes = false);
    bool hasPicture() const { return !m_picture.isNull(); }
    Mark mark() const;
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    const QString& code() const { return m_code; }
    // The text lines as the card draws them at its width: the name on one or two lines (bold, the
    // second cut with an ellipsis), then the code and the price.
    QStringList shownLines(int* nameLines = nullptr) const;

    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_code;
    QImage m_picture;
    int m_limit = 0;
    bool m_named = false; // the row names a picture ("slika1")
    bool m_broken = false;
    bool m_selected = false;
};

// A picture's bytes decoded once for the cards, no larger than a card can show; null when there
// are none or they are no picture.
QImage posCardPicture(const std::optional<QByteArray>& bytes);

// A kept copy read, checked and decoded on a worker thread, so a page's pictures are made ready
// side by side; `bytes` is none when there is no usable copy (the picture is then fetched).
struct PosKeptPicture
{
    std::optional<QByteArray> bytes;
    QImage image;
};
QFuture<PosKeptPicture> posKeptPicture(const PosPictureCache& cache, const QString& fileName, const QString& sha256);
// One for each article row ("slika1", "image_sha256"), in the rows' order.
QList<QFuture<PosKeptPicture>> posKeptPictures(const PosPictureCache& cache, const QJsonArray& rows);

// The text a card shows: name, code and (when the row has one) the price as money.
QString posArticleCardText(const QJsonObject& row);

} // namespace zuv::pos
