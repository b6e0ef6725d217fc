// The document page's look as an operator meets it: its dialogs' sizes, strips, icons, long lines
// and scroll areas, real widgets offscreen over the real zuv_server.

#include "goods/robno_document_page_test_fixture.h"

using namespace zuv;
using zuv::test::RobnoDocumentPageTest;
using zuv::test::ZuvServerProcess;
using zuv::test::exact;

namespace {

using test::waitUntil;


// The items dialog opens at its own remembered size, else at the size its older keys or the
// document page's window keys hold, else at 1100 x 740.
TEST_F(RobnoDocumentPageTest, TheItemsDialogFallsBackToEitherOlderSize)
{
    const struct
    {
        QList<std::pair<const char*, int>> stored;
        QSize expected;
    } cases[] = {
        {{}, QSize(1100, 740)},
        {{{"table.window._RobnoDocumentPageState.width", 900}, {"table.window._RobnoDocumentPageState.height", 650}}, QSize(900, 650)},
        {{{"table.window._RobnoDocumentPageState.width", 900}, {"table.window._RobnoDocumentPageState.height", 650},
          {"robno.items.dialog.width", 800}, {"robno.items.dialog.height", 600}},
         QSize(800, 600)},
    };
    const QStringList keys{QStringLiteral("table.window._RobnoDocumentPageState.width"), QStringLiteral("table.window._RobnoDocumentPageState.height"),
                           QStringLiteral("robno.items.dialog.width"), QStringLiteral("robno.items.dialog.height")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.width());
        ASSERT_TRUE(ZuvPreferences::remove(keys));
        (void)TableWindowPreferences::clear(zuvDesktopSession(session()), QStringLiteral("rob.items.list"));
        for (const auto& [k, v] : c.stored)
            ASSERT_TRUE(ZuvPreferences::setValue(QString::fromLatin1(k), v));
        ASSERT_NE(openDocument(0), nullptr);
        auto* dialog = m_window->findChild<ZuvResizableDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->box()->size(), c.expected);
        ZuvDialogSurface::topmost(m_window.get())->finish(true);
        ASSERT_TRUE(waitUntil([this] { return m_window->findChild<RobnoDocumentPage*>() == nullptr; }));
        delete m_app;
        m_app = nullptr;
    }
}

// The VAT line under the items: the rates and their amounts, right-aligned in semi-bold type on
// a strip of its own colour across the page.
TEST_F(RobnoDocumentPageTest, TheTaxFooterStandsOnItsOwnStripAcrossThePage)
{
    RobnoDocumentPage* page = openDocument(0);
    ASSERT_NE(page, nullptr);
    auto* footer = page->findChild<QLabel*>(QStringLiteral("robTaxFooter"));
    ASSERT_TRUE(footer);
    ASSERT_TRUE(waitUntil([&] { return footer->isVisible() && footer->width() > 400; }));
    EXPECT_EQ(footer->text(), QStringLiteral("PDV: 10% = 211.85   •   20% = 8009.25"));
    EXPECT_TRUE(footer->alignment().testFlag(Qt::AlignRight));
    EXPECT_EQ(footer->font().weight(), QFont::DemiBold);
    EXPECT_GE(footer->width(), page->table()->width() - 2);
    // The strip's bare left end, as painted.
    const QImage shot = footer->grab().toImage();
    EXPECT_EQ(shot.pixelColor(4, shot.height() / 2), QColor(0xe6, 0xe0, 0xe9));
    // Once the header card stands whole above the items.
    auto* area = page->findChild<QScrollArea*>(QStringLiteral("robDocumentHeaderArea"));
    ASSERT_TRUE(area);
    const auto labelOf = [](QWidget* within, QStringView text) -> QLabel* {
        const QList<QLabel*> labels = within->findChildren<QLabel*>();
        const auto found = std::find_if(labels.begin(), labels.end(), [text](QLabel* l) { return l->text() == text; });
        return found == labels.end() ? nullptr : *found;
    };
    QLabel* order = labelOf(area, u"Nalog:");
    QLabel* strip = labelOf(page, u"Stavke dokumenta");
    ASSERT_TRUE(order && strip);
    const bool settled = waitUntil([&] {
        return order->isVisible() && area->viewport()->rect().contains(order->mapTo(area->viewport(), QPoint(0, 0)))
               && area->mapTo(page, QPoint(0, area->height())).y() <= strip->mapTo(page, QPoint(0, 0)).y();
    }, 3000);
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_tax_footer"));
    EXPECT_TRUE(settled) << "area " << area->height() << " at " << area->mapTo(page, QPoint()).y() << ", strip at " << strip->mapTo(page, QPoint()).y() << " card " << area->widget()->height() << " label at "
                         << order->mapTo(area->viewport(), QPoint(0, 0)).y() << " scrolled " << area->verticalScrollBar()->value();
}

TEST_F(RobnoDocumentPageTest, TheItemsStripTakesTheTableTitleColourAndANarrowPageKeepsItsWayBack)
{
    RobnoDocumentPage* page = openDocument(0);
    ASSERT_NE(page, nullptr);
    QLabel* strip = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == u"Stavke dokumenta")
            strip = label;
    ASSERT_TRUE(strip);
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && strip->width() > 200; }));
    // The bare end of the strip, right of its bold text, as painted.
    const QImage shot = strip->grab().toImage();
    const QColor fill = ZuvTableAppearance::current().tableColor(QStringLiteral("title"));
    EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() / 2), fill);
    EXPECT_TRUE(strip->font().bold());
    EXPECT_EQ(strip->palette().color(QPalette::WindowText), zuvReadableForeground(fill));

    // Made 640 wide, the page shows its notice under a bar with the way back and its title.
    auto* dialog = m_window->findChild<ZuvResizableDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->box()->resize(640, 500);
    ASSERT_TRUE(waitUntil([&] { return page->width() < 800 && page->narrowBackButton()->isVisible(); }));
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(page->narrowBackButton()->toolTip(), QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    EXPECT_EQ(page->narrowBackButton()->icon().pixmap(QSize(24, 24)).toImage(), zuvIcon(ZuvIcon::Back).pixmap(QSize(24, 24)).toImage());
    for (const QString& text : {QStringLiteral("Robni dokument"), QStringLiteral("Ovaj ekran je namenjen tabletima i Windows računarima.")}) {
        QLabel* shown = nullptr;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                shown = label;
        ASSERT_TRUE(shown) << text.toStdString();
        EXPECT_GE(shown->width(), shown->sizeHint().width()) << text.toStdString();
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_page_narrow_640"));
    page->narrowBackButton()->click();
    ASSERT_TRUE(waitUntil([this] { return m_window->findChild<RobnoDocumentPage*>() == nullptr; }));
}

// A document whose header carries the carrier and the firm's first own code list: each picker of
// the editor shows its icon and says what it opens, and the code list's code is checked as the
// user leaves it: a known code shows its name, an unknown one opens the list.
TEST_F(RobnoDocumentPageTest, TheHeaderEditorsPickersShowTheirIconsAndTheOwnCodeListIsChecked)
{
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    RobDocumentEditorInput input;
    input.session = session();
    const QVariantMap header = page->detail()->header;
    input.vnal = robVariantText(header.value(QStringLiteral("vnal")));
    input.nalog = robVariantText(header.value(QStringLiteral("nalog")));
    input.document = RobDokument::fromJson(QJsonObject::fromVariantMap(header));
    input.header = header;
    input.header.remove(QStringLiteral("partner_mode"));
    input.header.insert(QStringLiteral("prevoz"), QString());
    input.header.insert(QStringLiteral("sif_1"), QString());
    input.fieldLabels = page->detail()->fieldLabels;
    input.fieldLabels.insert(QStringLiteral("sif_1"), QStringLiteral("Projekat"));
    // The firm's code lists on this workstation, as opening the firm leaves them.
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(input.session, {"s_s1"}));
    const auto closeLists = qScopeGuard([] { test::closeFirmLocalLists(); });
    QCoro::Task<std::optional<JsonFields>> shown = showRobDocumentEditor(page, input);
    // The editor stands at once; it reads its document's rules from the server after its first frame.
    RobDocumentEditDialog* editor = m_window->findChild<RobDocumentEditDialog*>();
    ASSERT_NE(editor, nullptr);
    // Its partner rule comes only with that reply (left out of the header handed over).
    ASSERT_TRUE(waitUntil([&] { return !editor->partnerMode().isEmpty() && !editor->busy() && editor->field("sifpp")->hasFocus(); }));

    const struct
    {
        const char* key;
        ZuvIcon icon;
        const char* tooltip;
    } pickers[] = {
        {"sifpp", ZuvIcon::List, "Šifarnik partnera (F2)"},
        {"datum", ZuvIcon::Calendar, "Kalendar (F2)"},
        {"datval", ZuvIcon::Calendar, "Kalendar (F2)"},
        {"prevoz", ZuvIcon::List, "Šifarnik partnera (F2)"},
        {"sif_1", ZuvIcon::List, "Izbor (F2)"},
    };
    for (const auto& p : pickers) {
        SCOPED_TRACE(p.key);
        auto* button = editor->findChild<QToolButton*>(QStringLiteral("robHeaderPick_") + QLatin1StringView(p.key));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(p.tooltip));
        EXPECT_EQ(button->icon().pixmap(QSize(24, 24)).toImage(), zuvIcon(p.icon).pixmap(QSize(24, 24)).toImage());
    }
    ASSERT_NE(editor->advancesButton(), nullptr);
    EXPECT_EQ(editor->advancesButton()->icon().pixmap(QSize(24, 24)).toImage(), zuvIcon(ZuvIcon::Receipt).pixmap(QSize(24, 24)).toImage());

    // A code the list lacks: the list opens; closed without a choice, the field keeps the text and no name.
    const auto openSurfaces = [this] {
        QList<ZuvDialogSurface*> open;
        for (ZuvDialogSurface* surface : m_window->findChildren<ZuvDialogSurface*>())
            if (!surface->isFinished() && surface->isVisible())
                open.append(surface);
        return open;
    };
    const qsizetype before = openSurfaces().size();
    QLineEdit* code = editor->field("sif_1");
    ASSERT_NE(code, nullptr);
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("99"));
    key(code, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return openSurfaces().size() > before; })) << editor->message().toStdString();
    ZuvDialogSurface* list = openSurfaces().last();
    ASSERT_NE(ZuvDialogSurface::of(editor), list);
    test::saveScreenshot(m_window.get(), QStringLiteral("rob_header_editor_own_code_list_picker"));
    list->finish();
    ASSERT_TRUE(waitUntil([&] { return openSurfaces().size() == before && code->hasFocus() && !editor->validating(); }));
    EXPECT_EQ(code->text(), QStringLiteral("99"));
    EXPECT_TRUE(editor->shownName("sif_1").isEmpty());
    // A code of the list: Enter shows its name beside it and moves on.
    code->setFocus();
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("1"));
    key(code, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editor->shownName("sif_1") == u"Projekat Novi Sad"; })) << editor->message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !code->hasFocus(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("rob_header_editor_own_code_list"));

    editor->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<RobDocumentEditDialog*>() == nullptr; }));
}

// The selected item's line under the grid: a short one stands whole in its own height; one longer
// than 100 pixels keeps to 100 and scrolls to its end.
TEST_F(RobnoDocumentPageTest, ALongItemLineKeepsTo100PixelsAndScrolls)
{
    const QString longName = QStringLiteral("Cement portland sa dodatkom zgure, pakovanje od pedeset kilograma, paleta od trideset džakova; ").repeated(14);
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        db.execute(QStringLiteral("UPDATE rob_stavke SET naziv = ? WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = '2' AND rbr = 2"), {longName});
    }
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    auto* area = page->findChild<QScrollArea*>(QStringLiteral("robItemDescriptionArea"));
    auto* line = page->findChild<QLabel*>(QStringLiteral("robItemDescription"));
    ASSERT_TRUE(area && line);
    // The first item: its line on one row, nothing to scroll.
    ASSERT_TRUE(waitUntil([&] { return line->text().startsWith(u"1281, ") && area->isVisible(); })) << line->text().toStdString();
    EXPECT_LT(area->height(), 40);
    EXPECT_GE(area->height(), line->fontMetrics().height());
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);

    key(page->table(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return line->text().contains(longName.trimmed()); })) << line->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return area->height() == 100 && area->verticalScrollBar()->maximum() > 0; })) << area->height();
    // The whole text is there to read: scrolled to the end, the line's last row comes into view.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_EQ(area->verticalScrollBar()->value() + area->viewport()->height(), line->height());
    EXPECT_EQ(line->width(), area->viewport()->width());
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_long_item_line"));
}

// Esc closes the document from a button or box of its header as it does from the items: the
// keyboard was on "Ostali podaci", "Izmeni podatke", "Ozvaničen" or the print button, reached by Tab.
TEST_F(RobnoDocumentPageTest, EscOnAHeaderButtonClosesTheDocument)
{
    const struct
    {
        const char* control;
    } cases[] = {{"Ostali podaci"}, {"Izmeni podatke"}, {"Ozvaničen"}, {"Prikaz-štampa dokumenta (Alt+I)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        RobnoDocumentPage* page = openDocument(1);
        ASSERT_NE(page, nullptr);
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : page->headerCard()->findChildren<QAbstractButton*>())
            if (b->isVisible() && (b->text() == QString::fromUtf8(c.control) || b->toolTip() == QString::fromUtf8(c.control)))
                target = b;
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(waitUntil([&] { return page->table()->hasFocus(); }));
        ASSERT_TRUE(tabTo(target)) << "the keyboard stopped on "
                                   << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        key(target, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([this] { return !m_window->findChild<RobnoDocumentPage*>() && !m_window->findChild<ZuvResizableDialog*>(); }));
        delete m_app;
        m_app = nullptr;
    }
}

// The Tab round of the document stops only where the keyboard does something: the header's scroll
// area and a short item line never take it. A long item line does, shows it in the focus colour
// and scrolls by the arrows; Esc there closes the document too.
TEST_F(RobnoDocumentPageTest, OnlyAScrollAreaWithMoreToShowTakesTheTabAndShowsIt)
{
    const QString longName = QStringLiteral("Cement portland sa dodatkom zgure, pakovanje od pedeset kilograma, paleta od trideset džakova; ").repeated(14);
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        db.execute(QStringLiteral("UPDATE rob_stavke SET naziv = ? WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = '2' AND rbr = 2"), {longName});
    }
    RobnoDocumentPage* page = openDocument(1);
    ASSERT_NE(page, nullptr);
    auto* area = page->findChild<QScrollArea*>(QStringLiteral("robItemDescriptionArea"));
    auto* line = page->findChild<QLabel*>(QStringLiteral("robItemDescription"));
    ASSERT_TRUE(area && line);
    ASSERT_TRUE(waitUntil([&] { return line->text().startsWith(u"1281, ") && area->isVisible() && page->table()->hasFocus(); }));
    QStringList stops;
    for (QWidget* w : tabRound(page)) {
        stops.append(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName());
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(w) && w != page->table() && !page->table()->isAncestorOf(w))
            << "a scroll area with nothing to scroll took the keyboard: " << stops.last().toStdString();
    }
    EXPECT_FALSE(stops.isEmpty());

    // The long line: now the area is a stop of its own, framed in the focus colour.
    page->table()->setFocus();
    key(page->table(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return area->height() == 100 && area->verticalScrollBar()->maximum() > 0; })) << area->height();
    ASSERT_TRUE(tabRound(page).contains(area));
    page->table()->setFocus();
    ASSERT_TRUE(tabTo(area));
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = area->grab().toImage();
        return shot.pixelColor(0, shot.height() / 2) == ZuvButtonFocus::focusedBackground();
    }));
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_document_item_line_focused"));
    const int before = area->verticalScrollBar()->value();
    key(area, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->value() > before; }));
    // Without the keyboard the frame is there but not painted.
    page->table()->setFocus();
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = area->grab().toImage();
        return shot.pixelColor(0, shot.height() / 2) != ZuvButtonFocus::focusedBackground();
    }));
    ASSERT_TRUE(tabTo(area));
    key(area, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !m_window->findChild<RobnoDocumentPage*>(); }));
}

} // namespace
