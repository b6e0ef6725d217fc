/*
 * Builds a panel with one drop-down list per document right and a button for copying the rights.
 * The constructor creates the widgets once; build() then only fills them from an Input and can be
 * repeated. A user's choice goes out as a changed copy of the rights map, and the stored input
 * stays as it was until the host calls build() again. Long mode names are wrapped to two lines,
 * with the full text in the tooltip.
 */
#include "reports/screens/zuv_document_rights_box.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The text width in pixels used for wrapping; the lists are made 40 wider than this.
constexpr int kListWidth = 300;

// The order is also the order of the list items: build() uses a mode's position here as the item
// index, so the lists must be filled in the same order.
const QStringList kModes = {QStringLiteral("A"), QStringLiteral("O"), QStringLiteral("N")};

// Any key other than the first two gets the last text, so a new key needs a branch of its own.
QString keyLabel(const QString& key)
{
    if (key == QLatin1String("fin_unpost_mode"))
        return QStringLiteral("Razvaničenje finansijskog naloga");
    if (key == QLatin1String("rob_unpost_mode"))
        return QStringLiteral("Razvaničenje robnog dokumenta");
    return QStringLiteral("Kontiranje robnog naloga (buduća funkcija)");
}

QString modeLabel(const QString& mode)
{
    if (mode == QLatin1String("A"))
        return QStringLiteral("Sme");
    if (mode == QLatin1String("O"))
        return QStringLiteral("Sme samo one koje je operater ozvaničio");
    return QStringLiteral("Ne");
}

// A mode label on at most two lines of the list's width, the rest cut with an ellipsis.
QString twoLines(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QStringList words = text.split(QLatin1Char(' '));
    QString first;
    qsizetype i = 0;
    for (; i < words.size(); ++i) {
        const QString candidate = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
        // The first word is accepted even when it is too wide, otherwise the first line would be
        // empty. At 10 px a character and a width of 300, "Sme samo one koje je operater" takes
        // 290 and stays, while adding "ozvaničio" makes 390 and moves that word to the second
        // line.
        if (metrics.horizontalAdvance(candidate) > width && !first.isEmpty())
            break;
        first = candidate;
    }
    const QString rest = words.mid(i).join(QLatin1Char(' '));
    // No words are left over, as with a single word wider than the line; it is shortened instead
    // of wrapped.
    if (rest.isEmpty())
        return metrics.elidedText(first, Qt::ElideRight, width);
    return first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width);
}

} // namespace

const QStringList& DocumentRights::keys()
{
    static const QStringList kKeys = {QStringLiteral("fin_unpost_mode"), QStringLiteral("rob_unpost_mode"),
                                      QStringLiteral("rob_post_gl_mode")};
    return kKeys;
}

DocumentRightsMap DocumentRights::defaults(const QString& operatorId)
{
    const QString mode = operatorId == QLatin1String("00") ? QStringLiteral("A") : QStringLiteral("O");
    DocumentRightsMap rights;
    for (const QString& key : keys())
        rights.insert(key, mode);
    return rights;
}

DocumentRightsBox::DocumentRightsBox(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Robno / Finansijsko"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const QString& key : DocumentRights::keys()) {
        auto* label = new QLabel(keyLabel(key), this);
        auto* combo = new QComboBox(this);
        combo->setObjectName(key);
        combo->setMinimumWidth(kListWidth + 40);
        bool wrapped = false;
        for (const QString& mode : kModes) {
            const QString shown = twoLines(modeLabel(mode), combo->fontMetrics(), kListWidth);
            wrapped = wrapped || shown.contains(QLatin1Char('\n'));
            // The wrapped text is only for display; the mode letter is kept as item data, and that
            // is what the handler reads.
            combo->addItem(shown, mode);
            combo->setItemData(combo->count() - 1, modeLabel(mode), Qt::ToolTipRole);
        }
        // Room for two lines of text: a line spacing of 16 gives 2 * 16 + 12 = 44.
        if (wrapped)
            combo->setMinimumHeight(2 * combo->fontMetrics().lineSpacing() + 12);
        // activated comes from the user's choice, not from setCurrentIndex(), and also when the
        // current item is picked again; onChange may then get an unchanged map.
        connect(combo, &QComboBox::activated, this, [this, key, combo](int index) {
            if (m_building || !m_input.onChange)
                return;
            DocumentRightsMap changed = m_input.rights;
            changed.insert(key, combo->itemData(index).toString());
            m_input.onChange(changed);
        });
        // Each label over its list, so that the box fits a narrow dialog.
        grid->addWidget(label, 2 * row, 0);
        grid->addWidget(combo, 2 * row + 1, 0);
        m_choices.insert(key, combo);
        ++row;
    }
    column->addLayout(grid);
    m_copy = new QPushButton(QStringLiteral("Kopiraj u svim firmama"), this);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_input.onCopy && !m_input.busy)
            m_input.onCopy();
    });
    column->addWidget(m_copy, 0, Qt::AlignLeft);
    // An empty input shows "Ne" in the lists and disables them and the button until the host
    // supplies real values.
    build({});
}

void DocumentRightsBox::build(Input input)
{
    m_building = true;
    m_input = std::move(input);
    for (const QString& key : DocumentRights::keys()) {
        QComboBox* combo = m_choices.value(key);
        const QString mode = m_input.rights.value(key);
        // A missing or unknown mode is shown as "N", so an unreadable right does not appear as
        // granted.
        combo->setCurrentIndex(static_cast<int>(kModes.contains(mode) ? kModes.indexOf(mode) : kModes.indexOf(QStringLiteral("N"))));
        // The finance right has its own flag; the other two keys share goodsEditable. Busy locks
        // all of them.
        const bool editable = key == QLatin1String("fin_unpost_mode") ? m_input.financeEditable : m_input.goodsEditable;
        combo->setEnabled(!m_input.busy && editable);
    }
    m_copy->setEnabled(!m_input.busy && m_input.onCopy != nullptr);
    m_building = false;
}

} // namespace zuv
