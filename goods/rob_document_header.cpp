/*
 * Turns the header of a goods document, a map of named values, into readable text and lays it out
 * on a card. The free functions choose the further fields and their labels, format single values,
 * and join or split the memo. The card's constructor builds empty grids and buttons, and
 * setDocument then fills them and decides which actions are offered. The further fields and the
 * memo stay folded until the toggle opens them; both setDocument and setExpanded end in
 * relayoutOther, which derives their visibility from the cells and text stored before it.
 */
#include "goods/rob_document_header.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Keys whose text is shown as "Da" or "Ne" instead of as stored. The comparison is case-sensitive,
// so the key must come in lower case even where robHeaderValue finds the value under another case.
bool isMarkKey(const QString& key)
{
    return key == u"fak_yn" || key == u"niv_no" || key.startsWith(u"lkp_");
}

} // namespace

// Gives key and label pairs in display order. A field is listed when the header contains its key,
// even with an empty value; fields labelled from the map also need a label that is not blank.
QList<QPair<QString, QString>> robDocumentOtherFields(const QVariantMap& header, const QMap<QString, QString>& labels)
{
    QList<QPair<QString, QString>> fields;
    // The prefix is the outer loop, so the groups keep this order while keys inside a group follow
    // the map's sorting: with labels for lkp_1 and text_2, text_2 comes first.
    for (const char* prefix : {"text_", "nkp_", "lkp_"}) {
        for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
            if (it.key().startsWith(QLatin1StringView(prefix)) && header.contains(it.key()) && !it.value().trimmed().isEmpty())
                fields.append({it.key(), it.value().trimmed()});
        }
    }
    // These labels are fixed here and the label map is not consulted for them. They hold letters
    // outside Latin-1, hence the fromUtf8 below, while the keys are plain ASCII.
    static const char* const kFixed[][2] = {{"niv_no", "Isključenje nivelacije"},
                                            {"erac", "eRačun (ID)"},
                                            {"eserv", "Servis eRačuna"},
                                            {"vk", "Opis u GLK"},
                                            {"popdv_stav", "Stav za POPDV tabelu"},
                                            {"adr_iz", "Adresa objekta iz koga se isporučuje"},
                                            {"adr_u", "Adresa objekta u koji se isporučuje"},
                                            {"prevoz", "Prevoznik"}};
    for (const auto& f : kFixed) {
        if (header.contains(QLatin1StringView(f[0])))
            fields.append({QString::fromLatin1(f[0]), QString::fromUtf8(f[1])});
    }
    for (const char* key : {"sif_1", "sif_2", "sif_3"}) {
        const QString label = labels.value(QLatin1StringView(key));
        if (header.contains(QLatin1StringView(key)) && !label.trimmed().isEmpty())
            fields.append({QString::fromLatin1(key), label});
    }
    if (header.contains(QStringLiteral("rnx")))
        fields.append({QStringLiteral("rnx"), QStringLiteral("Rn-X")});
    return fields;
}

// Joins the two stored memo parts into one text; robSplitMemo does the cutting in the other
// direction.
QString robDocumentMemo(const QVariantMap& header)
{
    QString memo = robVariantText(header.value(QStringLiteral("text_m")));
    const QString second = robVariantText(header.value(QStringLiteral("text_m2")));
    // The first part is padded to 255 so that the second starts at its own position: a first part
    // of 200 characters gets 55 spaces. A longer first part is not cut. With a blank second part
    // no padding is added.
    if (!second.trimmed().isEmpty())
        memo = memo.leftJustified(255, u' ') + second;
    // Both characters become spaces before the trimming below, so a run of them at the end
    // disappears as well. Leading spaces are kept.
    memo.replace(QChar(0xFF), u' ').replace(QChar(0xFA), u' ');
    while (!memo.isEmpty() && memo.back().isSpace())
        memo.chop(1);
    return memo;
}

// Cuts at 255 code points, not UTF-16 units, so a character stored as a surrogate pair is never
// halved. A memo of 300 gives parts of 255 and 45; one of 10 gives the whole text and an empty
// second part.
QPair<QString, QString> robSplitMemo(const QString& memo)
{
    const QList<uint> points = memo.toUcs4();
    const auto* data = reinterpret_cast<const char32_t*>(points.constData());
    const qsizetype first = qMin<qsizetype>(255, points.size());
    return {QString::fromUcs4(data, first), QString::fromUcs4(data + first, points.size() - first)};
}

// The order of the steps matters: a real boolean is answered first, then mark keys, then dates,
// and only what is left gets a name appended. A missing key ends up as empty text unless it is a
// mark key or has a name beside it.
QString robHeaderValue(const QVariantMap& header, const QString& key)
{
    QVariant v = header.value(key);
    if (!v.isValid())
        v = header.value(key.toUpper());
    if (!v.isValid())
        v = header.value(key.toLower());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("Da") : QStringLiteral("Ne");
    QString t = robVariantText(v);
    // Null characters go before the trimming, because trimmed() does not count them as whitespace
    // and would stop at them.
    t.remove(QChar(0));
    t = t.trimmed();
    if (isMarkKey(key))
        return robCheckboxTrue(t) ? QStringLiteral("Da") : QStringLiteral("Ne");
    // Matches a date alone or followed by a time after "T" or a space; the time is dropped, so
    // "2024-03-05T10:30:00" is shown as "05.03.2024". Being static, the pattern is built once.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ].*)?$"));
    const QRegularExpressionMatch m = iso.match(t);
    if (m.hasMatch())
        return m.captured(3) + u'.' + m.captured(2) + u'.' + m.captured(1);
    // A code is joined with the value under the same key plus "_naziv": "12" with the name
    // "Centar" reads "12 — Centar". This lookup uses the key exactly as passed, without the upper
    // and lower case attempts above.
    const QString name = robVariantText(header.value(key + QStringLiteral("_naziv"))).trimmed();
    return name.isEmpty() ? t : t + QStringLiteral(" — ") + name;
}

RobDocumentHeaderCard::RobDocumentHeaderCard(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("robDocumentHeaderCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    m_main = new QGridLayout();
    m_main->setHorizontalSpacing(16);
    m_main->setVerticalSpacing(4);
    column->addLayout(m_main);

    auto* actionRow = new QHBoxLayout();
    m_branch = new QWidget(this);
    m_branchGrid = new QGridLayout(m_branch);
    m_branchGrid->setContentsMargins(0, 0, 0, 0);
    m_branchGrid->setHorizontalSpacing(16);
    m_branch->hide();
    actionRow->addWidget(m_branch, 1, Qt::AlignTop);
    // The actions stand at the right end and wrap onto further lines where the card is narrow.
    ZuvFlowLayout* actions = ZuvFlowLayout::inNewBox(this);
    actions->setLineAlignment(Qt::AlignRight);
    actions->parentWidget()->setObjectName(QStringLiteral("robHeaderActions"));
    actionRow->addWidget(actions->parentWidget());
    m_edit = new QPushButton(zuvIcon(ZuvIcon::Edit), QStringLiteral("Izmeni podatke"), this);
    m_edit->setObjectName(QStringLiteral("rob-edit-header"));
    connect(m_edit, &QPushButton::clicked, this, [this] {
        // A copy: the call may rebuild the card and replace its actions.
        if (const auto action = m_actions.editHeader)
            action();
    });
    actions->addWidget(m_edit);
    m_toggle = new QPushButton(QStringLiteral("Ostali podaci"), this);
    connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    actions->addWidget(m_toggle);
    m_advances = new QPushButton(zuvIcon(ZuvIcon::Receipt), QStringLiteral("Avansi"), this);
    connect(m_advances, &QPushButton::clicked, this, [this] {
        // A copy: the call may rebuild the card and replace its actions.
        if (const auto action = m_actions.advances)
            action();
    });
    actions->addWidget(m_advances);
    m_official = new QCheckBox(QStringLiteral("Ozvaničen"), this);
    // Connected to clicked and not toggled, since setDocument sets the box with setChecked, which
    // emits toggled but not clicked; otherwise showing a document would report a status change.
    // The argument is the state after the click.
    connect(m_official, &QCheckBox::clicked, this, [this](bool checked) {
        if (const auto action = m_actions.statusChanged)
            action(checked);
    });
    actions->addWidget(m_official);
    m_print = new QToolButton(this);
    m_print->setIcon(zuvIcon(ZuvIcon::Print));
    m_print->setToolTip(QStringLiteral("Prikaz-štampa dokumenta (Alt+I)"));
    connect(m_print, &QToolButton::clicked, this, [this] {
        // A copy: the call may rebuild the card and replace its actions.
        if (const auto action = m_actions.print)
            action();
    });
    actions->addWidget(m_print);
    // An empty place for the menu widget that setDocument receives, so the menu keeps its position
    // as the last of the actions.
    m_menuSlot = new QWidget(this);
    auto* slot = new QHBoxLayout(m_menuSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(m_menuSlot);
    column->addLayout(actionRow);

    m_otherBox = new QWidget(this);
    m_other = new QGridLayout(m_otherBox);
    m_other->setContentsMargins(0, 0, 0, 0);
    m_other->setHorizontalSpacing(16);
    m_otherBox->hide();
    column->addWidget(m_otherBox);
    m_memoBox = new QWidget(this);
    auto* memo = new QVBoxLayout(m_memoBox);
    memo->setContentsMargins(0, 4, 0, 0);
    auto* memoTitle = new QLabel(QStringLiteral("Dodatni opis"), m_memoBox);
    QFont semi = memoTitle->font();
    semi.setWeight(QFont::DemiBold);
    memoTitle->setFont(semi);
    memo->addWidget(memoTitle);
    m_memo = new QLabel(m_memoBox);
    m_memo->setWordWrap(true);
    m_memo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    memo->addWidget(m_memo);
    m_memoBox->hide();
    column->addWidget(m_memoBox);
}

// Rebuilds a grid from scratch. The old labels are deleted at once, so no pointer to one may be
// kept across a call.
void RobDocumentHeaderCard::fillGrid(QGridLayout* grid, const QList<QPair<QString, QString>>& cells)
{
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* owner = grid->parentWidget() ? grid->parentWidget() : this;
    for (int i = 0; i < cells.size(); ++i) {
        auto* label = new QLabel(cells[i].first.isEmpty() ? QString() : cells[i].first + u':', owner);
        QFont semi = label->font();
        semi.setWeight(QFont::DemiBold);
        label->setFont(semi);
        label->setFixedWidth(135);
        // A label longer than its box goes on in a second line instead of being cut.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* value = new QLabel(cells[i].second, owner);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        // Three label and value pairs stand in a row, taking six columns: cell 4 goes to row 1,
        // label in column 2 and value in column 3. Only value columns stretch.
        const int row = i / 3, col = (i % 3) * 2;
        grid->addWidget(label, row, col, Qt::AlignTop);
        grid->addWidget(value, row, col + 1, Qt::AlignTop);
        grid->setColumnStretch(col + 1, 1);
    }
}

void RobDocumentHeaderCard::setDocument(const RobDokument& document, const QVariantMap& header, const QMap<QString, QString>& fieldLabels,
                                 Actions actions, QWidget* menu)
{
    m_document = document;
    m_header = header;
    m_labels = fieldLabels;
    // The parameter is moved from here, so everything below must test m_actions.
    m_actions = std::move(actions);
    const QString mode = robVariantText(header.value(QStringLiteral("partner_mode")));
    // With any other mode the label is empty and fillGrid leaves out its colon, but the cell
    // remains so that the following ones keep their places.
    const QString partnerLabel = mode == u"M" ? QStringLiteral("Magacin 2") : mode == u"P" ? QStringLiteral("Partner") : QString();
    m_mainCells = {{QStringLiteral("Nalog"), document.vnal.trimmed() + QStringLiteral(" / ") + document.nalog.trimmed()},
                   {QStringLiteral("Magacin"), document.sifoj.trimmed() + QStringLiteral(" — ") + robHeaderValue(header, QStringLiteral("magacin_naziv"))},
                   {partnerLabel, document.partnerDisplay()},
                   {QStringLiteral("Datum dokumenta"), robHeaderValue(header, QStringLiteral("datum"))},
                   {QStringLiteral("Datum valute"), robHeaderValue(header, QStringLiteral("datval"))},
                   {QStringLiteral("Datum izdavanja"), robHeaderValue(header, QStringLiteral("datprij"))},
                   {QStringLiteral("Datum prometa"), robHeaderValue(header, QStringLiteral("mestopr"))},
                   {QStringLiteral("Vezni dokument"), robHeaderValue(header, QStringLiteral("brdok"))},
                   {QStringLiteral("Dokument je fakturisan"), robHeaderValue(header, QStringLiteral("fak_yn"))}};
    fillGrid(m_main, m_mainCells);
    m_otherCells.clear();
    for (const auto& [key, label] : robDocumentOtherFields(header, fieldLabels))
        m_otherCells.append({label, robHeaderValue(header, key)});
    fillGrid(m_other, m_otherCells);
    const bool branches = header.value(QStringLiteral("has_partner_branches")).toBool();
    // Filled even when the document has no branches, because the next step reads the item at row
    // 0, column 1 and needs it to exist.
    fillGrid(m_branchGrid, {{QStringLiteral("Poslovnica"), robHeaderValue(header, QStringLiteral("sif_posl"))}});
    // The branch keeps its one line: the actions beside it wrap first.
    if (auto* value = qobject_cast<QLabel*>(m_branchGrid->itemAtPosition(0, 1)->widget()))
        value->setWordWrap(false);
    m_branch->setVisible(branches);
    // Without a callback the edit and advances buttons disappear, while the status box and the
    // print button stay visible but disabled.
    m_edit->setVisible(bool(m_actions.editHeader));
    m_advances->setVisible(bool(m_actions.advances));
    m_official->setChecked(!robVariantText(header.value(QStringLiteral("status"))).trimmed().isEmpty());
    m_official->setEnabled(bool(m_actions.statusChanged));
    m_print->setEnabled(bool(m_actions.print));
    // Passing the same menu again leaves it untouched. A replaced one is hidden, not deleted, and
    // null leaves the place without a visible menu.
    if (m_menu != menu) {
        if (m_menu)
            m_menu->hide();
        m_menu = menu;
        if (menu) {
            menu->setParent(m_menuSlot);
            m_menuSlot->layout()->addWidget(menu);
            menu->show();
        }
    }
    m_memo->setText(robDocumentMemo(header));
    relayoutOther();
}

// Emits resized after the boxes have changed. setDocument does not touch the expanded state, so an
// opened card stays open for the next document.
void RobDocumentHeaderCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    relayoutOther();
    emit resized();
}

// Needs m_otherCells and the memo text to be current, which is why setDocument calls it last. A
// box with nothing to show stays hidden even when expanded.
void RobDocumentHeaderCard::relayoutOther()
{
    m_toggle->setIcon(zuvIcon(m_expanded ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
    m_otherBox->setVisible(m_expanded && !m_otherCells.isEmpty());
    m_memoBox->setVisible(m_expanded && !m_memo->text().trimmed().isEmpty());
}

} // namespace zuv
