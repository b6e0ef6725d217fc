#pragma once

#include "ui/help/document/zuv_delta.h"

#include <QHash>
#include <QString>
#include <deque>
#include <vector>

namespace zuv {

// Paragraph heights by key, in points, dropping the oldest entry first once full.
class ZuvHeightCache
{
public:
    explicit ZuvHeightCache(int capacity) : m_capacity(capacity) {}
    const double* find(const QString& key) const;
    void store(const QString& key, double height);
    int size() const { return int(m_heights.size()); }
    bool contains(const QString& key) const { return m_heights.contains(key); }
    void clear();

private:
    int m_capacity;
    QHash<QString, double> m_heights;
    std::deque<QString> m_order;
};

// One A4 sheet of the paged editor: the master's units [start, start + length), as a document of
// its own that ends with a line break (one appended when the slice does not end with one).
struct ZuvEditorPage
{
    qsizetype start = 0;
    qsizetype length = 0;
    ZuvDelta delta;
    bool appendedNewline = false;
};

// Cuts a document into A4 pages at form feeds and where the text height reaches the limit, a
// plain paragraph taller than a page between its lines. Heights are in points, laid out with the
// toolkit's text layout; a height the paged editor measured (keyed by offset and content) beats
// an estimate (keyed by content).
namespace ZuvEditorPagination {

constexpr double kSheetWidth = 595.28;
constexpr double kSheetHeight = 841.89;
constexpr double kMargin = 40;
constexpr double kTextWidth = kSheetWidth - 2 * kMargin;
constexpr double kHeightLimit = 745.89;
constexpr double kParagraphSpacing = 5;
constexpr int kEstimateCapacity = 2048;
constexpr int kRenderedCapacity = 4096;

// A paragraph taller than a page's text (its spacing below included) starts a page of its own,
// unless its page is still empty, and goes on over the next pages between its lines: the rule of
// these pages and of the paged editor's laid-out sheets alike.
constexpr bool tallerThanAPage(double height) { return height > kHeightLimit; }

// How full the current page is, and where the next paragraph goes: a paragraph that no longer fits
// starts the next page whole (only plain text taller than a page is cut, line by line). These pages
// and the paged editor's sheets both place their paragraphs through it.
class Fill
{
public:
    // A paragraph (or one line of a cut one) of `height` moves to the next page.
    constexpr bool opensNextPage(double height) const { return m_used > 0 && m_used + height > kHeightLimit; }
    // Places it; true when it opened the next page.
    constexpr bool place(double height)
    {
        const bool next = opensNextPage(height);
        if (next)
            m_used = 0;
        m_used += height;
        return next;
    }
    // Space that opens no page (the spacing below a paragraph cut between its lines).
    constexpr void add(double height) { m_used += height; }
    // A page break: the next paragraph starts an empty page.
    constexpr void newPage() { m_used = 0; }
    constexpr double used() const { return m_used; }

private:
    double m_used = 0;
};

std::vector<ZuvEditorPage> split(const ZuvDelta& master, ZuvHeightCache& estimatedHeights,
                                 const ZuvHeightCache& renderedHeights);

// The keys under which a paragraph's heights are kept.
QString contentKey(const ZuvDelta& run);
QString renderedKey(qsizetype start, const ZuvDelta& run);

} // namespace ZuvEditorPagination

} // namespace zuv
