/*
 * Draws an article as a button-like card and prepares the pictures for it. Pictures are read and
 * decoded on worker threads through posKeptPicture(), which shares a cache of decoded images, and
 * the finished image is then handed to the card with setPicture(). The card's text is one string
 * of lines for name, code and optional price, and shownLines() and paintEvent() rely on that
 * order. paintEvent() draws the whole card itself, without the base class.
 */
#include "pos/screens/pos_article_card.h"

#include "pos/pos_repository.h"
#include "pos/screens/pos_screen_support.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainterPath>

namespace zuv::pos {

QString posArticleCardText(const QJsonObject& row)
{
    // The line breaks are the format that shownLines() splits on. The price line is there only
    // when the row has "cena", so a card has two or three lines of text before the name is
    // wrapped.
    QString text = posValueText(row.value(QStringLiteral("naziv"))) + u'\n' + posValueText(row.value(QStringLiteral("sifra"))).trimmed();
    if (row.contains(QStringLiteral("cena")))
        text += u'\n' + posMoneyText(row.value(QStringLiteral("cena")).toVariant());
    return text;
}

PosArticleCard::PosArticleCard(const QJsonObject& row, QWidget* parent)
    : QPushButton(posArticleCardText(row), parent)
    , m_code(posValueText(row.value(QStringLiteral("sifra"))))
    , m_named(!posValueText(row.value(QStringLiteral("slika1"))).isEmpty())
{
    setObjectName(m_code);
    // A click on a card leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Anything but a JSON true disables the card, including a missing "available".
    setEnabled(row.value(QStringLiteral("available")) == QJsonValue(true));
    setMinimumWidth(100);
}

QImage posCardPicture(const std::optional<QByteArray>& bytes)
{
    // A card is at most 400 high: a larger picture is kept only at that size.
    constexpr int kLargest = 400;
    // Missing bytes and bytes that cannot be decoded both give a null image; its size is 0 by 0,
    // so it passes the size check unscaled. A picture of 1000 by 500 comes back as 400 by 200.
    const QImage image = bytes ? QImage::fromData(*bytes) : QImage();
    if (image.width() > kLargest || image.height() > kLargest)
        return image.scaled(kLargest, kLargest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

namespace {

// Card pictures already decoded, by the SHA-256 of their bytes (at most 64 MiB of them): bytes of
// one digest make one picture, so a kept copy checked again is not decoded again when its page
// opens once more. The copy itself is still read and checked every time.
struct DecodedPictures
{
    // Worker threads share the cache, and QCache does no locking of its own; even a lookup changes
    // its order of use, so reads need the lock as well.
    QMutex lock;
    QCache<QString, QImage> images{64 * 1024}; // cost in KiB
};

DecodedPictures& decodedPictures()
{
    static DecodedPictures pictures;
    return pictures;
}

// The lock is released while decoding, so one slow picture does not hold up the other threads. Two
// threads may then decode the same bytes at once; the later insert replaces the earlier entry with
// an equal picture.
QImage checkedCardPicture(const QString& sha256, const QByteArray& bytes)
{
    DecodedPictures& decoded = decodedPictures();
    {
        const QMutexLocker locked(&decoded.lock);
        // The image is copied while the lock is held, because the cache owns the pointer and
        // another thread's insert may evict it. The copy shares the pixel data and is cheap.
        if (const QImage* image = decoded.images.object(sha256))
            return *image;
    }
    const QImage image = posCardPicture(bytes);
    const QMutexLocker locked(&decoded.lock);
    // The cache takes ownership of the new image. A picture of 400 by 400 at 4 bytes a pixel costs
    // 625, so about a hundred fit. The cost is at least 1, so that null images, which are kept
    // too, also count towards the limit.
    decoded.images.insert(sha256, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() / 1024)));
    return image;
}

} // namespace

QFuture<PosKeptPicture> posKeptPicture(const PosPictureCache& cache, const QString& fileName, const QString& sha256)
{
    // The captures are copies, as the work may still run after the caller's arguments are gone.
    return QtConcurrent::run([cache, fileName, sha256] {
        PosKeptPicture kept;
        kept.bytes = cache.kept(fileName, sha256);
        if (kept.bytes)
            kept.image = checkedCardPicture(sha256, *kept.bytes); // the bytes' digest is sha256
        return kept;
    });
}

// Gives one future per row in the order of the rows, also for rows without a picture, so the index
// of a future is the index of its row.
QList<QFuture<PosKeptPicture>> posKeptPictures(const PosPictureCache& cache, const QJsonArray& rows)
{
    QList<QFuture<PosKeptPicture>> kept;
    for (const QJsonValue& value : rows)
        kept.append(posKeptPicture(cache, posValueText(value.toObject().value(QStringLiteral("slika1"))),
                                   posValueText(value.toObject().value(QStringLiteral("image_sha256")))));
    return kept;
}

void PosArticleCard::setPicture(const QImage& picture, int limit, bool hadBytes)
{
    m_picture = picture;
    m_limit = limit;
    // Tells a picture that was there but could not be decoded from one that was not there: both
    // arrive as a null image, and hadBytes decides.
    m_broken = hadBytes && picture.isNull();
    update();
}

// Uses the same order of precedence as paintEvent() does when it picks a picture or an icon; the
// two must be changed together.
PosArticleCard::Mark PosArticleCard::mark() const
{
    if (!m_picture.isNull())
        return Mark::Picture;
    if (m_broken)
        return Mark::Broken;
    return m_named ? Mark::Photo : Mark::Box;
}

void PosArticleCard::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void PosArticleCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (onDoubleClick)
        onDoubleClick();
    // The base class handles the second press like a normal one, so the button still reacts to it
    // as a click.
    QPushButton::mouseDoubleClickEvent(event);
}

QStringList PosArticleCard::shownLines(int* nameLines) const
{
    // The name wraps onto a second line when it needs one, cut there; code and price have a line each.
    const QStringList lines = text().split(u'\n');
    // The 20 are the margins of 10 on each side of the text box in paintEvent(); with another
    // width the name would wrap at the wrong place.
    const QStringList name = zuvElidedLines(lines.value(0), font(), width() - 20, 2);
    if (nameLines)
        *nameLines = int(name.size());
    return name + lines.mid(1);
}

void PosArticleCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1.5 is half the widest pen, so the border of a selected card is not cut off at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 18, 18);
    const QColor fill = m_selected ? QColor(0x15, 0x65, 0xC0) : (isEnabled() ? QColor(Qt::white) : QColor(0xEC, 0xEF, 0xF1));
    p.fillPath(outline, fill);
    p.setPen(QPen(m_selected ? QColor(0x00, 0x2D, 0x62) : QColor(0x90, 0xA4, 0xAE), m_selected ? 3 : 1));
    p.drawPath(outline);

    int nameLines = 0;
    const QStringList lines = shownLines(&nameLines);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(font());
    // The text's height is taken first, with a gap of 8 above it, and the picture gets what is
    // left. On a low card that rest can be negative, which the check below catches.
    const int textHeight = fm.lineSpacing() * int(lines.size()) + 8;
    QRect free = rect().adjusted(10, 10, -10, -10 - textHeight);
    // Too low a card has no picture area: its text alone stands centred.
    const bool pictureArea = free.height() > 8;
    const QColor ink = m_selected ? QColor(Qt::white) : (isEnabled() ? QColor(0x21, 0x21, 0x21) : QColor(0x78, 0x78, 0x78));
    if (pictureArea) {
        int side = std::max(0, std::min(free.width(), free.height()));
        if (m_limit > 0)
            side = std::min(side, m_limit);
        if (!m_picture.isNull()) {
            // Small pictures are enlarged as well: 50 by 25 with a side of 100 becomes 100 by 50.
            const QSize fitted = m_picture.size().scaled(side, side, Qt::KeepAspectRatio);
            // The + 1 makes up for QRect::center() rounding down on even widths: for a left edge
            // of 10, a width of 100 and a picture 50 wide, 59 - 25 + 1 = 35 leaves 25 on both
            // sides.
            const QRect target(free.center().x() - fitted.width() / 2 + 1, free.top() + (free.height() - fitted.height()) / 2,
                               fitted.width(), fitted.height());
            p.drawImage(target, m_picture);
        } else {
            constexpr int kLargestIcon = 56;
            const int iconSide = std::min(side, kLargestIcon);
            const ZuvIcon glyph = m_broken ? ZuvIcon::BrokenImage : (m_named ? ZuvIcon::Photo : ZuvIcon::Box);
            QColor iconInk = ink;
            iconInk.setAlpha(m_selected ? 230 : 150);
            const QRect target(free.center().x() - iconSide / 2 + 1, free.top() + (free.height() - iconSide) / 2, iconSide, iconSide);
            zuvIcon(glyph, iconInk).paint(&p, target);
        }
    }
    p.setPen(ink);
    QRect textBox = rect().adjusted(10, 0, -10, -10);
    // The 8 added back is the gap counted in textHeight, which belongs to the picture area and not
    // to the lines of text.
    textBox.setTop(!pictureArea ? rect().top() + 10 : textBox.bottom() - textHeight + 8);
    int y = textBox.top() + (!pictureArea ? (textBox.height() - textHeight + 8) / 2 : 0);
    // Only the price (the line after the code) in bold; the name and the code plain.
    const int priceLine = nameLines + 1;
    // For a name on two lines the code has index 2 and the price 3. Without a price that index
    // lies past the end and no line is bold.
    for (int i = 0; i < lines.size(); ++i) {
        p.setFont(i == priceLine ? bold : font());
        // The text is cut with the metrics of the font just set, as bold text may need more width
        // than plain.
        p.drawText(QRect(textBox.left(), y, textBox.width(), fm.lineSpacing()), Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(lines[i], Qt::ElideRight, textBox.width()));
        y += fm.lineSpacing();
    }
}

} // namespace zuv::pos
