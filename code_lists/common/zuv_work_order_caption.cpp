/*
 * Joins a work order's number and name, cutting only trailing blanks from the number: " 12 " and "
 * Pump " give " 12, Pump".
 */
#include "code_lists/common/zuv_work_order_caption.h"

namespace zuv {

QString zuvWorkOrderCaption(const QString& number, const QString& name)
{
    qsizetype end = number.size();
    while (end > 0 && number[end - 1].isSpace())
        --end;
    QString caption = number.left(end);
    const QString trimmedName = name.trimmed();
    if (!trimmedName.isEmpty())
        caption += QStringLiteral(", ") + trimmedName;
    return caption;
}

} // namespace zuv
