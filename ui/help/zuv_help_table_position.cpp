/*
 * Finds where lines start in a help text and moves a table embed by building one delta that is
 * applied once. Offsets count positions in the plain text, where an embed takes up one.
 */
#include "ui/help/zuv_help_table_position.h"

#include "ui/help/zuv_rich_text.h"

#include <algorithm>

namespace zuv {

qsizetype zuvLineStart(const QString& text, qsizetype position)
{
    // Without this, position 0 would hand lastIndexOf the start index -1, which Qt takes as the
    // last character, so the search would begin at the wrong end.
    if (position <= 0)
        return 0;
    const qsizetype feed = text.lastIndexOf(u'\n', std::min<qsizetype>(position, text.size()) - 1);
    return feed < 0 ? 0 : feed + 1;
}

qsizetype zuvMovePositionedTable(ZuvRichTextController* controller, qsizetype from, qsizetype to, const ZuvHelpImageLayout& layout)
{
    const ZuvDelta document = controller->delta();
    const QString text = document.plainText();
    const qsizetype length = text.size();
    if (from < 0 || from >= length)
        return from;
    const ZuvDelta leaf = document.slice(from, from + 1);
    if (leaf.isEmpty() || !leaf.ops().front().isEmbed() || !leaf.ops().front().embed.isMap()
        || !leaf.ops().front().embed.map().contains(QStringLiteral("help-table")))
        return from;
    ZuvDocMap style;
    style.set(QStringLiteral("style"), layout.style());
    if (to == from || to == from + 1) {
        controller->apply(ZuvDelta().retain(from).retain(1, style));
        return from;
    }
    ZuvDocMap attributes = leaf.ops().front().attributes;
    attributes.set(QStringLiteral("style"), layout.style());
    const ZuvDocValue& embed = leaf.ops().front().embed;
    const bool alone = (from == 0 || text[from - 1] == u'\n') && from + 1 < length - 1 && text[from + 1] == u'\n';
    const qsizetype n = alone ? 2 : 1;
    // The embed goes in at this very offset, so `to` has to be a line start already; the clamp
    // keeps it before the final line break.
    const qsizetype r = std::clamp<qsizetype>(to, 0, length - 1);
    ZuvDelta change;
    qsizetype moved = 0;
    if (r < from) {
        change.retain(r).insertEmbed(embed, attributes).insert(QStringLiteral("\n")).retain(from - r).remove(n);
        moved = r;
    } else {
        // Going down, the removal shifts the target back by n: from 2 to 6 with n = 2 lands at 4.
        change.retain(from).remove(n);
        if (r - from - n > 0)
            change.retain(r - from - n);
        change.insertEmbed(embed, attributes).insert(QStringLiteral("\n"));
        moved = r - n;
    }
    controller->apply(change);
    return moved;
}

} // namespace zuv
