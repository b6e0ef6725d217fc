/*
 * Runs the dialog in which the fields of a PPPDV2027 return, or a firm's lasting submitter data
 * when no return id is given, are filled in and sent to the server. The editor loads the field
 * list once, keeps entries by field path for its whole life, and draws page after page from them.
 * Confirming sends the entries back with the revision and source hash last received; a refusal
 * returns to the page with the first faulty field, while an accepted return yields XML that is
 * written to a chosen file and to the calculation folder. Both server calls are coroutines that
 * may resume after the editor is gone, so they check a guarded pointer before touching members.
 * One loading flag blocks paging, editing, cancelling and a second confirm while work runs.
 */
#include "vat/pdv_sef_pppdv2027.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "app/desktop/zuv_native_preview.h"
#include "vat/pdv_api.h"
#include "vat/pdv_archive_folder.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_workflow_text.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_icon.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zuv {

namespace {

constexpr int kPerPage = 12;
constexpr int kLabelsBesideFrom = 620; // px of room for the fields
constexpr int kLabelColumn = 310;
// In bytes, 4 * 1024 * 1024, and inclusive: a file of exactly this size is still accepted.
constexpr qint64 kAttachmentLimit = 4194304;

// The static lives inside the function and is handed out by reference, so the setter can replace
// it and callers see the change. An empty function means the desktop file dialog is used.
std::function<QString(const QString&)>& saveChooser()
{
    static std::function<QString(const QString&)> chooser;
    return chooser;
}

std::function<QString()>& openChooser()
{
    static std::function<QString()> chooser;
    return chooser;
}

QString text(const ZuvJsonMap& m, const char* key)
{
    return pdvJsonText(m, key);
}

// A missing key reads as false, the same as a stored false.
bool flag(const ZuvJsonMap& m, const char* key)
{
    const ZuvJsonValue* v = m.find(QLatin1String(key));
    return v && v->toBool();
}

} // namespace

// Rounds up to whole pages and never returns less than one, so page arithmetic works with no
// fields at all: 0 fields give 1 page, 12 give 1, and 13 give (13 + 11) / 12 = 2.
int pdvPppdvPages(int editableFields)
{
    return std::max(1, (editableFields + kPerPage - 1) / kPerPage);
}

// Accepts one plain file name, because the result is joined to folder paths later. Separators, a
// drive prefix such as C:, a leading dot and two dots in a row anywhere, even in a..b, raise
// AppError.
QString pdvBareXmlName(const QString& name)
{
    const QString n = name.trimmed();
    const bool drive = n.size() >= 2 && n[1] == u':';
    if (n.isEmpty() || n.contains(u'/') || n.contains(u'\\') || n.contains(QLatin1String("..")) || drive || QDir::isAbsolutePath(n)
        || n.startsWith(u'.'))
        throw AppError(QStringLiteral("Server je predložio neispravan naziv XML datoteke."));
    // The suffix test ignores case: A.XML stays as it is, while A becomes A.xml.
    return n.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? n : n + QStringLiteral(".xml");
}

QString pdvXmlFolder(const AppSession& session)
{
    const QString folder =
        QDir(pdvExportRoot(session.firmId())).filePath(QStringLiteral("XML_PDV/") + session.displayPosGod() + u'/' + session.firmId());
    // mkpath also succeeds when the folder already exists, so repeated exports for the same firm
    // and year pass through here.
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Folder ") + folder + QStringLiteral(" nije napravljen."));
    return folder;
}

// Passing empty functions brings the desktop dialogs back. A chooser reports that the operator
// backed out by returning an empty string.
void pdvSetPppdvChoosers(std::function<QString(const QString&)> save, std::function<QString()> open)
{
    saveChooser() = std::move(save);
    openChooser() = std::move(open);
}

namespace {

// Editor widget with two modes, fixed at construction by whether an id was given: a paged return
// that ends in an XML file, or a single page of firm data that ends in a save on the server.
class PdvPppdvEditor : public QWidget
{
public:
    PdvPppdvEditor(std::shared_ptr<PdvApi> api, std::optional<QString> id, ZuvJsonMap period, AppSession session, bool submitted,
                   std::function<void()> close, QWidget* parent)
        : QWidget(parent)
        , m_api(std::move(api))
        , m_id(std::move(id))
        , m_period(std::move(period))
        , m_session(std::move(session))
        , m_submitted(submitted)
        , m_close(std::move(close))
    {
        setObjectName(profile() ? QStringLiteral("pdv-submitter") : QStringLiteral("pdv-xml2027"));
        auto* column = new QVBoxLayout(this);
        auto* title = new QLabel(profile() ? QStringLiteral("Podaci podnosioca · ") + m_session.firmPib()
                                           : QStringLiteral("PPPDV2027 XML · prijava ID ") + *m_id,
                                 this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        m_pageLine = new QLabel(this);
        m_pageLine->setObjectName(QStringLiteral("pdv-xml-page"));
        column->addWidget(m_pageLine);
        if (!profile() && !m_submitted) {
            auto* warning = new QLabel(QStringLiteral("Upozorenje: podnošenje prijave nije potvrđeno. XML možete sačuvati za proveru."), this);
            warning->setStyleSheet(QStringLiteral("color: #b00020"));
            column->addWidget(warning);
        }
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
        m_progress->setObjectName(QStringLiteral("pdv-xml-busy"));
        m_progress->setIndicatorSize(4);
        column->addWidget(m_progress);
        m_status = new QPlainTextEdit(this);
        m_status->setObjectName(QStringLiteral("pdv-xml-status"));
        m_status->setReadOnly(true);
        m_status->setMaximumHeight(110);
        column->addWidget(m_status);
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("pdv-xml-fields"));
        m_scroll->setWidgetResizable(true);
        // With the bar always present, the viewport width does not depend on how tall the page is,
        // so moving labels above their fields cannot make a bar appear and change the width again.
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The labels stand beside or above their fields by the room the page is given.
        m_scroll->viewport()->installEventFilter(this);
        column->addWidget(m_scroll, 1);
        auto* buttons = new QHBoxLayout;
        // Firm data has one page, so in that mode both paging buttons stay null and must be tested
        // before use.
        if (!profile()) {
            m_previous = new QPushButton(QStringLiteral("Prethodna strana"), this);
            m_next = new QPushButton(QStringLiteral("Sledeća strana"), this);
            buttons->addWidget(m_previous);
            buttons->addWidget(m_next);
            connect(m_previous, &QPushButton::clicked, this, [this] { turn(-1); });
            connect(m_next, &QPushButton::clicked, this, [this] { turn(1); });
        }
        buttons->addStretch(1);
        m_confirm = new QPushButton(QStringLiteral("Potvrdi podatke"), this);
        m_confirm->setObjectName(QStringLiteral("pdv-xml-confirm"));
        m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
        buttons->addWidget(m_confirm);
        buttons->addWidget(m_cancel);
        // Reaches the buttons made so far; those created later inside a page are not touched by
        // this loop.
        for (QPushButton* b : findChildren<QPushButton*>())
            b->setAutoDefault(true);
        column->addLayout(buttons);
        connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (!m_loading)
                m_close();
        });
        setStatus(QStringLiteral("Sačekajte…"));
        refresh();
        // Must come last, since the coroutine starts at once and uses the widgets made above. The
        // returned task is dropped, yet the coroutine runs on to its end.
        load();
    }

    bool loading() const { return m_loading; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape ends here in both cases: it closes the editor when idle and is swallowed while
        // loading, so it does not travel on to the parent widget.
        if (event->key() == Qt::Key_Escape) {
            if (!m_loading)
                m_close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    bool profile() const { return !m_id.has_value(); }
    // Returns positions in m_fields, in server order. Paging counts along this list, not along
    // m_fields, because fields that are not editable take no room on a page.
    QList<int> editable() const
    {
        QList<int> out;
        for (int i = 0; i < m_fields.size(); ++i)
            if (flag(m_fields[i], "editable"))
                out.append(i);
        return out;
    }
    int pages() const { return profile() ? 1 : pdvPppdvPages(int(editable().size())); }
    // With 25 editable fields there are 3 pages, so this turns true at m_page 2. Firm data always
    // counts as being on its last page.
    bool lastPage() const { return profile() || m_page >= pages() - 1; }
    // An empty text hides the box altogether, giving its room to the fields.
    void setStatus(const QString& t)
    {
        m_statusText = t;
        m_status->setPlainText(t);
        m_status->setVisible(!t.isEmpty());
    }

    // Derives the page line and the enabled state of the controls from m_loading, m_page and
    // m_fields, so it has to run after any of them changes.
    void refresh()
    {
        m_pageLine->setText((profile() ? QStringLiteral("Stalni podaci firme za sve poslovne godine.")
                                       : QStringLiteral("Strana ") + QString::number(m_page + 1) + QStringLiteral(" / ") + QString::number(pages()) + u'.')
                            + QStringLiteral(" Obavezna polja (*)."));
        m_progress->setRunning(m_loading);
        if (m_previous) {
            m_previous->setEnabled(!m_loading && m_page > 0);
            m_next->setEnabled(!m_loading && m_page < pages() - 1);
        }
        // After a failed load m_fields is empty, which keeps confirming disabled while cancelling
        // still works.
        m_confirm->setEnabled(!m_loading && !m_fields.isEmpty() && lastPage());
        m_cancel->setEnabled(!m_loading);
        for (QWidget* w : m_controls)
            w->setEnabled(!m_loading);
    }

    // Watches the viewport rather than the editor, because its width is what the fields really
    // get. The event is passed on, so the scroll area still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
            placeLabels();
        return QWidget::eventFilter(watched, event);
    }

    // From 620 px of room the label stands in a column 310 wide left of its field, else above it.
    void placeLabels()
    {
        const bool beside = m_scroll->viewport()->width() >= kLabelsBesideFrom;
        for (const auto& [field, label] : m_fieldRows) {
            field->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            if (beside)
                label->setFixedWidth(kLabelColumn);
            else {
                // setFixedWidth pins both the minimum and the maximum, so both have to be released
                // before the label can use the full width again.
                label->setMinimumWidth(0);
                label->setMaximumWidth(QWIDGETSIZE_MAX);
            }
        }
    }

    // The current page's fields; the entries live in m_values for the whole dialog.
    void buildPage()
    {
        // These lists point into the old page, which setWidget deletes below. Emptying them first
        // keeps placeLabels and refresh from reaching widgets that no longer exist.
        m_controls.clear();
        m_fieldRows.clear();
        auto* body = new QWidget(m_scroll);
        auto* rows = new QVBoxLayout(body);
        const QList<int> shown = editable();
        // With 30 editable fields, page index 2 runs from 24 up to min(30, 36) = 30 and shows the
        // last 6.
        const int first = profile() ? 0 : m_page * kPerPage;
        const int last = profile() ? int(shown.size()) : std::min(int(shown.size()), first + kPerPage);
        for (int n = first; n < last; ++n) {
            const ZuvJsonMap& f = m_fields[shown[n]];
            const QString path = text(f, "path");
            QString label = text(f, "label");
            // A field required only under a condition gets no star.
            if (flag(f, "required") && !flag(f, "conditional"))
                label += QStringLiteral("   *");
            auto* field = new QBoxLayout(QBoxLayout::LeftToRight);
            auto* caption = new QLabel(label, body);
            caption->setObjectName(QStringLiteral("pdv-xml-label-") + path);
            caption->setWordWrap(true);
            caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            field->addWidget(caption, 0, Qt::AlignTop);
            m_fieldRows.append({field, caption});
            auto* cell = new QWidget(body);
            auto* stack = new QVBoxLayout(cell);
            stack->setContentsMargins(0, 0, 0, 0);
            const ZuvJsonValue* options = f.find(QStringLiteral("options"));
            // Each option is a list with the stored value first and the shown label second;
            // shorter entries are skipped. A field without usable options falls through to a text
            // line.
            if (options && options->isList() && !options->list().empty()) {
                // Each option on one line, cut with an ellipsis in the field and in its list: a
                // long label never widens the page past its scroll area.
                auto* choice = new ZuvElidedComboBox(cell);
                choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                choice->setMinimumContentsLength(12);
                choice->setListAtFieldWidth(true);
                choice->setObjectName(QStringLiteral("pdv-xml-field-") + path);
                // The blank entry at index 0 stands for no choice and carries an empty string as
                // its value.
                choice->addItem(QString(), QString());
                for (const ZuvJsonValue& o : options->list())
                    if (o.isList() && o.list().size() >= 2)
                        choice->addItem(pdvValueText(&o.list()[1]), pdvValueText(&o.list()[0]));
                // An unknown value gives -1 and shows the blank entry. The signal is connected
                // only after the index is set, so merely drawing the page does not overwrite that
                // value in m_values.
                const int at = choice->findData(m_values.value(path));
                choice->setCurrentIndex(at > 0 ? at : 0);
                connect(choice, &QComboBox::currentIndexChanged, this, [this, path, choice] {
                    // The loaded text stays until the operator chooses.
                    m_values.insert(path, choice->currentData().toString());
                });
                stack->addWidget(choice);
                m_controls.append(choice);
            } else {
                auto* line = new QHBoxLayout;
                auto* edit = new QLineEdit(m_values.value(path), cell);
                edit->setObjectName(QStringLiteral("pdv-xml-field-") + path);
                const QString type = text(f, "type");
                // A file field shows a path that comes from the picker, so typing is blocked; the
                // clear button can still empty it.
                edit->setReadOnly(type == u"file");
                if (type.startsWith(u"Decimal"))
                    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                // textChanged also fires for text set by code, which is how a picked path and a
                // cleared attachment reach m_values.
                connect(edit, &QLineEdit::textChanged, this, [this, path](const QString& t) { m_values.insert(path, t); });
                line->addWidget(edit, 1);
                m_controls.append(edit);
                if (type == u"file") {
                    auto* pick = new QPushButton(QString::fromUtf8("…"), cell);
                    auto* clear = new QPushButton(cell);
                    zuvSetIconOnly(clear, ZuvIcon::Clear, QStringLiteral("Ukloni prilog"));
                    connect(pick, &QPushButton::clicked, this, [this, path, edit] { pickAttachment(path, edit); });
                    connect(clear, &QPushButton::clicked, edit, [edit] { edit->clear(); });
                    line->addWidget(pick);
                    line->addWidget(clear);
                    m_controls.append(pick);
                    m_controls.append(clear);
                }
                stack->addLayout(line);
            }
            // Messages from the last confirm stay under their fields while paging, until the next
            // confirm empties m_errors.
            if (m_errors.contains(path)) {
                auto* error = new QLabel(m_errors.value(path), cell);
                error->setObjectName(QStringLiteral("pdv-xml-error"));
                error->setStyleSheet(QStringLiteral("color: #b00020"));
                error->setWordWrap(true);
                stack->addWidget(error);
            }
            field->addWidget(cell, 1);
            rows->addLayout(field);
        }
        rows->addStretch(1);
        // Needed here as well as on resize, because swapping the page need not change the viewport
        // size and so may send no resize event.
        placeLabels();
        // The scroll area takes ownership of the new page and deletes the previous one with its
        // controls.
        m_scroll->setWidget(body);
        m_scroll->verticalScrollBar()->setValue(0);
        refresh();
    }

    // Entries survive the rebuild because they are already in m_values. The clamp keeps the page
    // within 0 and pages() - 1.
    void turn(int step)
    {
        if (m_loading)
            return;
        m_page = std::clamp(m_page + step, 0, pages() - 1);
        buildPage();
    }

    // Reads the whole file into memory as base64 at the moment of picking, so later changes to it
    // on disk are not sent. Backing out, or a file that is too large or unreadable, leaves the
    // earlier attachment in place.
    void pickAttachment(const QString& path, QLineEdit* edit)
    {
        const QString file = openChooser() ? openChooser()() : zuvAskOpenFileName(this, QStringLiteral("Opcioni XML"), QStringLiteral("XML (*.xml)"));
        if (file.isEmpty())
            return;
        QFile f(file);
        if (f.size() > kAttachmentLimit) {
            setStatus(QStringLiteral("Opcioni XML može imati najviše 4 MiB."));
            return;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            setStatus(QStringLiteral("Datoteka ") + file + QStringLiteral(" nije pročitana."));
            return;
        }
        // Turns a field path into the attachment key: @PRILOG1 loses its first character and
        // becomes Prilog1. confirm() goes back by upper-casing the key and adding the @, so the
        // two conversions must be changed together.
        QString key = path.mid(1);
        const qsizetype at = key.indexOf(QLatin1String("PRILOG"));
        if (at >= 0)
            key.replace(at, 6, QStringLiteral("Prilog"));
        m_attachments.insert(key, QString::fromLatin1(f.readAll().toBase64()));
        // Setting the text also stores the path in m_values, and a non-empty value there is what
        // makes confirm() include the attachment.
        edit->setText(QFileInfo(file).absoluteFilePath());
    }

    // Works on a copy, so the period stays unchanged between requests. The id is added only for a
    // return.
    ZuvJsonMap body(const QString& operation) const
    {
        ZuvJsonMap b = m_period;
        b.set(QStringLiteral("operation"), operation);
        if (m_id)
            b.set(QStringLiteral("id"), *m_id);
        return b;
    }

    // Fetches the fields and their starting values. A failure ends in the status box with an empty
    // page rather than closing the editor.
    QCoro::Task<void> load()
    {
        QPointer<PdvPppdvEditor> self(this);
        m_loading = true;
        refresh();
        try {
            QCoro::Task<ZuvJsonMap> asked = pdvRequest(m_api, QStringLiteral("xml2027"), body(profile() ? QStringLiteral("profile") : QStringLiteral("prepare")));
            const ZuvJsonMap reply = co_await std::move(asked);
            // The editor may have been destroyed during the wait, so this check comes before any
            // member is used.
            if (!self)
                co_return;
            const ZuvJsonValue* fields = reply.find(QStringLiteral("fields"));
            if (!fields || !fields->isList())
                throw AppError(QStringLiteral("Server nije vratio polja prijave."));
            for (const ZuvJsonValue& f : fields->list())
                if (f.isMap()) {
                    m_fields.append(f.map());
                    m_values.insert(text(f.map(), "path"), text(f.map(), "value"));
                    // m_values is a hash and keeps no order, so m_order records the paths as they
                    // arrived, each once. For a repeated path the later value wins.
                    if (!m_order.contains(text(f.map(), "path")))
                        m_order.append(text(f.map(), "path"));
                }
            m_revision = text(reply, "revision");
            m_sourceHash = text(reply, "source_hash");
            setStatus(QString());
        } catch (...) {
            if (self)
                setStatus(QStringLiteral("Podaci nisu učitani: ") + pdvFailureText(std::current_exception()));
        }
        if (!self)
            co_return;
        // Reached after success and failure alike; buildPage then also refreshes the buttons.
        m_loading = false;
        buildPage();
    }

    // Sends the entries and acts on the answer: show the errors, close after saving firm data, or
    // write the XML. Starting again while a request runs, or before the last page, does nothing.
    QCoro::Task<void> confirm()
    {
        QPointer<PdvPppdvEditor> self(this);
        if (m_loading || !lastPage())
            co_return;
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
        m_loading = true;
        setStatus(QStringLiteral("Sačekajte…"));
        m_errors.clear();
        refresh();
        try {
            ZuvJsonMap attachments;
            for (auto it = m_attachments.begin(); it != m_attachments.end(); ++it) {
                // Clearing a file field empties its value but leaves the content in m_attachments,
                // so this test is what drops removed attachments.
                const QString path = u'@' + it.key().toUpper();
                if (!m_values.value(path).isEmpty())
                    attachments.set(it.key(), it.value());
            }
            ZuvJsonMap values;
            // Goes through m_order and not the current page, so values from other pages and from
            // fields that are not editable are sent too.
            for (const QString& path : m_order)
                values.set(path, m_values.value(path));
            ZuvJsonMap b = body(profile() ? QStringLiteral("save-profile") : QStringLiteral("validate"));
            b.set(QStringLiteral("values"), values);
            b.set(QStringLiteral("revision"), m_revision);
            b.set(QStringLiteral("source_hash"), m_sourceHash);
            b.set(QStringLiteral("attachments"), attachments);
            QCoro::Task<ZuvJsonMap> asked = pdvRequest(m_api, QStringLiteral("xml2027"), b);
            const ZuvJsonMap reply = co_await std::move(asked);
            if (!self)
                co_return;
            // Only a reply with a revision saved anything.
            const bool newRevision = reply.find(QStringLiteral("revision")) && text(reply, "revision") != m_revision;
            if (reply.find(QStringLiteral("revision")))
                m_revision = text(reply, "revision");
            // A reply without the flag counts as refused. Paths are collected in reply order, each
            // once, and a later message for the same path replaces the earlier one.
            if (!flag(reply, "valid")) {
                QStringList paths;
                if (const ZuvJsonValue* errors = reply.find(QStringLiteral("errors")); errors && errors->isList())
                    for (const ZuvJsonValue& e : errors->list())
                        if (e.isMap()) {
                            const QString path = text(e.map(), "path");
                            m_errors.insert(path, text(e.map(), "message"));
                            if (!paths.contains(path))
                                paths.append(path);
                        }
                if (!profile()) {
                    const QList<int> shown = editable();
                    // Opens the page holding the first faulty editable field: position 14 gives 14
                    // / 12 = 1, the second page. If no error belongs to such a field, the page
                    // stays where it is.
                    for (int n = 0; n < shown.size(); ++n)
                        if (m_errors.contains(text(m_fields[shown[n]], "path"))) {
                            m_page = n / kPerPage;
                            break;
                        }
                }
                QStringList messages;
                for (const QString& p : paths)
                    messages.append(m_errors.value(p));
                // Firm data can be saved and still have errors; a changed revision is the sign of
                // that, so the operator is told both.
                setStatus((profile() && newRevision ? QStringLiteral("Podaci su sačuvani.\n") : QString()) + messages.join(u'\n'));
                m_loading = false;
                buildPage();
                co_return;
            }
            if (profile()) {
                m_close();
                co_return;
            }
            // With this option malformed base64 decodes to an empty array, so damaged and absent
            // XML both end in the error below.
            const QByteArray xml = QByteArray::fromBase64(text(reply, "xml").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (xml.isEmpty())
                throw AppError(QStringLiteral("Server nije vratio XML prijave."));
            // Name and folder are settled before the chooser opens, so a problem with either is
            // reported before the operator picks a place.
            const QString filename = pdvBareXmlName(text(reply, "filename"));
            const QString folder = pdvXmlFolder(m_session);
            // The loading state is lifted while the operator chooses, so backing out returns to a
            // usable page with nothing written.
            m_loading = false;
            setStatus(QString());
            refresh();
            const QString suggested = QDir(folder).filePath(filename);
            const QString chosen = saveChooser() ? saveChooser()(suggested)
                                                 : zuvAskSaveFileName(this, QStringLiteral("Sačuvaj PPPDV2027 XML"), suggested, QStringLiteral("PPPDV2027 XML (*.xml)"));
            // The chooser can run its own event loop, during which the editor may be destroyed,
            // hence another check.
            if (!self || chosen.isEmpty())
                co_return;
            m_loading = true;
            setStatus(QStringLiteral("Sačekajte…"));
            refresh();
            // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
            // or short write leaves an existing file as it was.
            QSaveFile out(chosen);
            if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size() || !out.commit())
                throw AppError(QStringLiteral("Datoteka ") + chosen + QStringLiteral(" nije upisana: ") + out.errorString());
            // The archive copy keeps the name proposed by the server, even if the operator saved
            // under another one. Its folder follows from the firm and the period's ISO dates.
            const QString archive = QDir(pdvCalculationFolder(m_session.firmId(), QDate::fromString(text(m_period, "date_from"), Qt::ISODate),
                                                              QDate::fromString(text(m_period, "date_to"), Qt::ISODate)))
                                        .filePath(filename);
            // When the operator chose the archive location itself, the file is already there and a
            // second write is skipped.
            if (QFileInfo(archive).absoluteFilePath() != QFileInfo(chosen).absoluteFilePath())
                pdvWriteVersionedFile(archive, xml);
            m_close();
            co_return;
        } catch (...) {
            if (self)
                setStatus(QStringLiteral("Izvoz nije završen: ") + pdvFailureText(std::current_exception()));
        }
        if (!self)
            co_return;
        // After a failure the page is rebuilt from m_values, so nothing entered is lost and
        // confirming can be tried again.
        m_loading = false;
        buildPage();
    }

    std::shared_ptr<PdvApi> m_api;
    std::optional<QString> m_id;
    ZuvJsonMap m_period;
    AppSession m_session;
    // Affects only the warning shown above the fields of a return not confirmed as submitted.
    bool m_submitted = false;
    std::function<void()> m_close;
    // Starts true, so nothing can be confirmed or cancelled before load() has finished.
    bool m_loading = true;
    QString m_statusText;
    // Last revision received, sent with the next confirm and compared with the reply to tell
    // whether something was saved.
    QString m_revision;
    QString m_sourceHash;
    // Counted from zero; the page line shows it plus one.
    int m_page = 0;
    QList<ZuvJsonMap> m_fields;
    QStringList m_order;
    // Current entry for each field path, the single source for drawing pages and for sending.
    QHash<QString, QString> m_values;
    // Base64 content by attachment key, not by field path.
    QHash<QString, QString> m_attachments;
    QHash<QString, QString> m_errors;
    QList<QWidget*> m_controls;
    QList<std::pair<QBoxLayout*, QLabel*>> m_fieldRows; // each field's row and its label, this page
    QLabel* m_pageLine = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPlainTextEdit* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace

// Opens the editor in the shared dialog and finishes when that dialog's task does. Without an id
// it edits the firm's submitter data.
QCoro::Task<void> showPdvPppdv2027(QWidget* context, std::shared_ptr<PdvApi> api, std::optional<QString> id, ZuvJsonMap period,
                                   AppSession session, bool submitted)
{
    QCoro::Task<void> shown = pdvShowSefDialog(context, zuvDesktopSession(session), id ? QStringLiteral("pdv-xml2027") : QStringLiteral("pdv-submitter"),
                                               QSizeF(980, 790), false, [=](QWidget* parent, std::function<void()> close) {
                                                   return new PdvPppdvEditor(api, id, period, session, submitted, std::move(close), parent);
                                               });
    co_await std::move(shown);
}

} // namespace zuv
