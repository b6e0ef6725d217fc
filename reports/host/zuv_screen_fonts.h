#pragma once

// The faces the report screens name, as this workstation has them: the Windows faces of the
// legacy dialogs are replaced by packaged faces of the same kind.

#include <QFont>
#include <QString>
#include <QStringList>

namespace zuv {

// "Segoe UI" -> "DejaVu Sans", "Consolas" -> "DejaVu Sans Mono", "Courier New" -> "Liberation Mono"
// (compared without regard to case); any other family unchanged.
inline QString zuvScreenFontFamily(const QString& family)
{
    const QString f = family.trimmed();
    if (f.compare(QLatin1String("Segoe UI"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans");
    if (f.compare(QLatin1String("Consolas"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans Mono");
    if (f.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    return f;
}

// The monospaced face of progress texts: "Consolas", else "Courier New", as mapped above.
inline QFont zuvMonospaceFont(int pixelSize)
{
    QFont font(zuvScreenFontFamily(QStringLiteral("Consolas")));
    font.setFamilies(QStringList{zuvScreenFontFamily(QStringLiteral("Consolas")), zuvScreenFontFamily(QStringLiteral("Courier New"))});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// The face of CMD dialog buttons: "Segoe UI" in size 12.
inline QFont zuvButtonFont()
{
    QFont font(zuvScreenFontFamily(QStringLiteral("Segoe UI")));
    font.setPixelSize(12);
    return font;
}

} // namespace zuv
