#include "ui/widgets/zuv_tool_tip_window.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zuv {

namespace {

const QColor kBackground = QColor::fromRgba(0xF5DCEEFF); // 0xFFDCEEFF at 96 %
const QColor kBorder = QColor::fromRgba(0xFF8BB8E8);
const QColor kText = QColor::fromRgba(0xFF174A7E);
// A dark blue grey, so the shadow belongs to the box's colours rather than reading as dirt.
const QColor kShadow = QColor(16, 42, 72);
constexpr double kShadowOpacity = 0.30;
// The light falls from above: the shadow sits a little lower than the box.
constexpr int kShadowOffset = 2;
// Three box blurs of this radius make a near-Gaussian fade that ends within the margin.
constexpr int kBlurRadius = 2;
constexpr int kBorderWidth = 1;
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 6;

// One row or column of an 8-bit alpha image, averaged over 2 * radius + 1 neighbours; outside the
// image counts as clear.
void blurLine(uchar* data, int count, qsizetype step, int radius, std::vector<int>& line)
{
    line.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        line[size_t(i)] = data[i * step];
    const int span = 2 * radius + 1;
    int sum = 0;
    for (int j = 0; j < radius && j < count; ++j)
        sum += line[size_t(j)];
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            sum += line[size_t(i + radius)];
        data[i * step] = uchar(sum / span);
        if (i - radius >= 0)
            sum -= line[size_t(i - radius)];
    }
}

void blurAlpha(QImage& alpha, int radius)
{
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < alpha.height(); ++y)
            blurLine(alpha.scanLine(y), alpha.width(), 1, radius, line);
        for (int x = 0; x < alpha.width(); ++x)
            blurLine(alpha.bits() + x, alpha.height(), alpha.bytesPerLine(), radius, line);
    }
}

} // namespace

ZuvToolTipWindow::ZuvToolTipWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowTransparentForInput | Qt::BypassGraphicsProxyWidget)
{
    setObjectName(QStringLiteral("zuvToolTip"));
    // The shadow's margin shows what lies behind; the tooltip never takes the focus or the pointer,
    // so the widget it explains keeps both (a tooltip under the pointer would make it leave).
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_document.setDocumentMargin(0);
    QTextOption option = m_document.defaultTextOption();
    // A word longer than the box breaks rather than leaving it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);
}

void ZuvToolTipWindow::setTip(const QString& text, int maxWidth)
{
    m_text = text;
    // The family the appearance settings chose, at the tooltip's own size.
    QFont font = QApplication::font();
    font.setPixelSize(kFontPixelSize);
    setFont(font);
    m_document.setDefaultFont(font);
    if (Qt::mightBeRichText(text))
        m_document.setHtml(text);
    else
        m_document.setPlainText(text);
    QTextCursor all(&m_document);
    all.select(QTextCursor::Document);
    QTextBlockFormat pitch;
    pitch.setLineHeight(linePitch(), QTextBlockFormat::FixedHeight);
    all.mergeBlockFormat(pitch);
    layOut(maxWidth);
    makeShadow();
    update();
}

void ZuvToolTipWindow::layOut(int maxWidth)
{
    const int chrome = 2 * (kBorderWidth + kPaddingX);
    m_document.setTextWidth(-1);
    const double natural = std::ceil(m_document.idealWidth());
    const int room = maxWidth > 0 ? std::max(maxWidth - chrome, 1) : QWIDGETSIZE_MAX;
    m_document.setTextWidth(std::min<double>(natural, room));
    const int textWidth = int(std::ceil(std::min<double>(m_document.idealWidth(), room)));
    const int textHeight = int(std::ceil(m_document.size().height()));
    const QSize box(textWidth + chrome, textHeight + 2 * (kBorderWidth + kPaddingY));
    setFixedSize(box + QSize(2 * kShadowMargin, 2 * kShadowMargin));
}

QRect ZuvToolTipWindow::boxRect() const
{
    return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

double ZuvToolTipWindow::linePitch() const
{
    return kFontPixelSize * kLineHeight;
}

QList<double> ZuvToolTipWindow::lineTops() const
{
    QList<double> tops;
    const double origin = boxRect().top() + kBorderWidth + kPaddingY;
    QAbstractTextDocumentLayout* layout = m_document.documentLayout();
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        const double blockTop = layout->blockBoundingRect(block).top();
        const QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i)
            tops.append(origin + blockTop + lines->lineAt(i).y());
    }
    return tops;
}

void ZuvToolTipWindow::makeShadow()
{
    const double ratio = devicePixelRatioF();
    const QRectF box = boxRect();
    QImage alpha((QSizeF(size()) * ratio).toSize(), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.scale(ratio, ratio);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(box.translated(0, kShadowOffset), kCornerRadius, kCornerRadius);
    }
    blurAlpha(alpha, std::max(1, int(std::lround(kBlurRadius * ratio))));

    m_shadow = QImage(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* from = alpha.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(m_shadow.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x) {
            const int a = int(std::lround(from[x] * kShadowOpacity));
            to[x] = qRgba(kShadow.red() * a / 255, kShadow.green() * a / 255, kShadow.blue() * a / 255, a);
        }
    }
    m_shadow.setDevicePixelRatio(ratio);
    // The box is 96 % opaque: what lies behind it shows through, not its own shadow.
    QPainter clear(&m_shadow);
    clear.setRenderHint(QPainter::Antialiasing);
    clear.setCompositionMode(QPainter::CompositionMode_Clear);
    clear.setPen(Qt::NoPen);
    clear.setBrush(Qt::black);
    clear.drawRoundedRect(box, kCornerRadius, kCornerRadius);
}

void ZuvToolTipWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border's line runs on the pixel centres of the box's edge.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(kBorder, kBorderWidth));
    painter.setBrush(kBackground);
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.translate(boxRect().topLeft() + QPoint(kBorderWidth + kPaddingX, kBorderWidth + kPaddingY));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, kText);
    m_document.documentLayout()->draw(&painter, context);
}

} // namespace zuv
