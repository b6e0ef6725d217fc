// The demo's help pages: written in the system's own document format, stored as the server stores
// a saved topic (<base>.rtf with the exact document, <base>.pdf drawn from it, help_index.json)
// under assets/DOC/Help, so the signed asset tree brings them to every workstation.
#include "appserver/demo/demo_work_data.h"

#include "appserver/demo/demo_data.h"
#include "appserver/admin/remote_support.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/server_state.h"
#include "platform/sql/sqlite_db.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/document/zuv_help_topic_files.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <stdexcept>

namespace zuv::appserver {

namespace {

// Holds bare pointers and owns no text, so the strings must outlive the page. For kPages they are
// literals; for generatedPage they belong partly to the caller. The arrays have a fixed size, and
// pageDelta writes out all three steps and all three keys.
struct Page
{
    // Stays null in a generated page; writePage takes the id as its own argument and does not read
    // this field.
    const char* id;
    const char* title;
    const char* intro;
    const char* steps[3];
    // The first element of a pair is the key's name and the second is what it does, in the order
    // of the table's two columns.
    const char* keys[3][2];
};

// The order of the rows is the order of the first topics in help_index.json. The ids are read as
// Latin-1 and the texts as UTF-8, so an id has to stay plain ASCII while titles may carry Serbian
// letters.
const Page kPages[] = {
    {"module:R", "Robno", "Robno vodi magacine, robna dokumenta, kalkulacije i zalihe firme.",
     {"Izaberite magacin i vrstu dokumenta.", "Novi dokument otvarate tasterom Insert.", "Stavke unosite u tabeli, Enter prelazi na sledeće polje."},
     {{"Insert", "Novi dokument"}, {"F2", "Izbor šifre iz šifarnika"}, {"Esc", "Zatvaranje prozora"}}},
    {"module:F", "Finansijsko", "Finansijsko vodi naloge za knjiženje, kartice konta i izveštaje.",
     {"Nov nalog otvarate tasterom Insert u listi naloga.", "Unesite stavke naloga sa kontom i iznosom.", "Proverite saldo naloga pre ažuriranja."},
     {{"Insert", "Novi nalog"}, {"F2", "Izbor konta"}, {"Esc", "Zatvaranje prozora"}}},
    {"module:K", "Kasa (POS)", "Kasa vodi prodajna mesta, paragone i rezervacije i izdaje fiskalne račune.",
     {"Izaberite prodajno mesto i dnevni nalog.", "Artikle unosite šifrom ili bar-kodom, Enter prelazi na sledeće polje.",
      "Naplatu završavate izborom načina plaćanja."},
     {{"Enter", "Sledeće polje i potvrda"}, {"F2", "Izbor artikla"}, {"Esc", "Zatvaranje prozora"}}},
    {"module:Z", "Zarade", "Zarade su modul u pripremi; izbor aplikacije ga prikazuje operaterima koji imaju pravo na njega.",
     {"Izaberite modul u listi aplikacija.", "Pročitajte obaveštenje modula.", "Esc vraća na izbor aplikacije."},
     {{"Enter", "Otvaranje modula"}, {"F1", "Pomoć"}, {"Esc", "Povratak na izbor aplikacije"}}},
    {"module:sifarnici", "Šifarnici", "Šifarnici drže magacine, poslovne partnere, robu i ostale šifre firme.",
     {"Strelicama izaberite šifarnik i otvorite ga tasterom Enter.", "Nov zapis dodajete tasterom Insert.",
      "Izmenu otvarate tasterom Enter na redu."},
     {{"Insert", "Nov zapis"}, {"Enter", "Otvaranje i izmena"}, {"Esc", "Zatvaranje"}}},
    {"app.module_selection", "Izbor aplikacije", "Izbor aplikacije nudi module na koje operater ima pravo u otvorenoj firmi i godini.",
     {"Strelicama izaberite modul u listi.", "Enter otvara izabrani modul.", "Poslovnu godinu menjate iznad liste modula."},
     {{"Enter", "Otvaranje modula"}, {"Tab", "Sledeće dugme"}, {"F1", "Pomoć za izbor aplikacije"}}},
    {"desktop.workspace", "Desktop radno okruženje", "Radno okruženje drži otvorene prozore modula jedan pored drugog.",
     {"Modul birate na traci modula.", "Prozore pomerate i menjate im veličinu mišem.", "Ctrl + izlaz pamti veličinu i položaj prozora."},
     {{"Ctrl+Tab", "Sledeći prozor"}, {"F1", "Pomoć za prozor u fokusu"}, {"Esc", "Zatvaranje prozora"}}},
    {"table.code_lookup", "Izbor šifre", "Izbor šifre nudi zapise šifarnika za polje u kome ste.",
     {"Počnite da kucate deo naziva ili šifre.", "Strelicama izaberite red.", "Enter upisuje izabranu šifru u polje."},
     {{"F2", "Otvaranje izbora"}, {"Enter", "Izbor reda"}, {"Esc", "Odustajanje"}}},
    {"dictionary:roba", "Roba i materijal", "Šifarnik robe i materijala drži artikle sa jedinicom mere, tarifom i cenama.",
     {"Nov artikal dodajete tasterom Insert.", "Izmenu otvarate tasterom Enter na redu.", "Pretraga traži po svim prikazanim kolonama."},
     {{"Insert", "Nov zapis"}, {"Enter", "Izmena zapisa"}, {"Delete", "Brisanje zapisa"}}},
    {"eknjizenje.rules", "Šeme knjiženja — finansijsko i robno", "Šema knjiženja kaže na koja konta i u koji nalog ide dokument partnera.",
     {"Izaberite partnera i vrstu dokumenta.", "Popunite redove šeme kontima i stranama.", "Probno knjiženje proverava da li je nalog u ravnoteži."},
     {{"F2", "Izbor konta"}, {"Ctrl+S", "Čuvanje šeme"}, {"Esc", "Zatvaranje"}}},
    {"eknjizenje.setup.sef", "Ulazni računi SEF", "Podešavanja ulaznih računa sa SEF-a određuju nalog, magacin i konta prijema.",
     {"Izaberite vrstu naloga za ulazne račune.", "Odredite magacin prijema robe.", "Sačuvajte podešavanja firme."},
     {{"F2", "Izbor iz šifarnika"}, {"Ctrl+S", "Čuvanje"}, {"Esc", "Zatvaranje"}}},
    {"eknjizenje.setup.out", "Izlazni računi SEF", "Izlazni računi se podešavaju po vrsti: 380, 381, 383 i 386.",
     {"Izaberite vrstu računa.", "Odredite odredište i vrstu naloga.", "Proverite program numeracije."},
     {{"F2", "Izbor iz šifarnika"}, {"Ctrl+S", "Čuvanje"}, {"Esc", "Zatvaranje"}}},
    {"eknjizenje.setup.fisk", "Fiskalni računi – ulazni", "Ulazni fiskalni računi se knjiže po podešenom nalogu i kontima troška.",
     {"Izaberite vrstu naloga.", "Odredite konto troška.", "Sačuvajte podešavanja."},
     {{"F2", "Izbor iz šifarnika"}, {"Ctrl+S", "Čuvanje"}, {"Esc", "Zatvaranje"}}},
    {"eknjizenje.setup.bank", "Izvodi banaka", "Izvodi banaka se knjiže po tekućim računima i pravilima prepoznavanja.",
     {"Dodajte tekući račun firme.", "Upišite pravila prepoznavanja uplata.", "Sačuvajte podešavanja."},
     {{"Insert", "Nov račun"}, {"Ctrl+S", "Čuvanje"}, {"Esc", "Zatvaranje"}}},
    {"eknjizenje.setup.other", "Ostala podešavanja", "Ostala podešavanja važe za sve izvore dokumenata.",
     {"Pregledajte podrazumevane vrednosti.", "Izmenite ono što firma radi drugačije.", "Sačuvajte podešavanja."},
     {{"Tab", "Sledeće polje"}, {"Ctrl+S", "Čuvanje"}, {"Esc", "Zatvaranje"}}},
    {"app.firm_selection", "Izbor firme", "Posle prijave birate firmu i poslovnu godinu u kojoj radite.",
     {"Počnite da kucate naziv ili PIB firme.", "Strelicama izaberite firmu.", "Enter otvara izabranu firmu."},
     {{"Enter", "Otvaranje firme"}, {"F1", "Pomoć pre otvaranja firme"}, {"Tab", "Dugmad Alati, Podešavanja i Odjava"}}},
    {"rob.advances", "Robno — avansi dokumenta", "Avansi dokumenta povezuju uplate unapred sa konačnim računom.",
     {"Otvorite dokument i izaberite avanse.", "Označite uplate koje se zatvaraju.", "Potvrdite iznos za zatvaranje."},
     {{"Space", "Označavanje avansa"}, {"Enter", "Potvrda"}, {"Esc", "Odustajanje"}}},
    // Kasa's settings dialogs: their frames name their help by their geometry ids.
    {"pos-fiscal-settings", "Fiskalna komunikacija — kasa", "Fiskalna komunikacija povezuje kasu sa fiskalnim uređajem preko IN i OUT foldera.",
     {"Upišite IN i OUT folder, UID i vreme čekanja uređaja.", "PIN proverite dugmetom za test PIN-a.", "Parametri kase prikazuju uređaj i poreske stope."},
     {{"Tab", "Sledeće polje"}, {"Enter", "Dugme u fokusu"}, {"Esc", "Zatvaranje"}}},
    {"pos-fiscal-device-parameters", "Parametri kase", "Parametri kase prikazuju podatke fiskalnog uređaja i poreske stope koje on zna.",
     {"Pročitajte podatke uređaja na prvoj kartici.", "Poreske stope su na drugoj kartici.", "Ctrl+PgDn i Ctrl+PgUp menjaju karticu."},
     {{"Ctrl+PgDn", "Sledeća kartica"}, {"Ctrl+PgUp", "Prethodna kartica"}, {"Esc", "Zatvaranje"}}},
    {"pos-shortcut-settings", "Skraćenice magacina", "Skraćenice magacina su deset grupa artikala koje kasir bira na kartama.",
     {"Upišite nazive grupa u tabeli.", "Izaberite raspored i veličinu slike.", "Artikle grupe dodajete iz spiska robe."},
     {{"Enter", "Izmena naziva grupe"}, {"Tab", "Sledeće polje"}, {"Esc", "Zatvaranje"}}},
    {"pos-shortcut-items-settings", "Artikli grupe skraćenica", "Artikli grupe skraćenica su karte koje kasir vidi u grupi.",
     {"Dodajte artikal iz spiska robe.", "Pomeri menja mesto karte strelicama.", "Nova slika se čuva preko prethodne."},
     {{"Strelice", "Izbor karte"}, {"Enter", "Potvrda"}, {"Esc", "Odustajanje"}}},
    {"pos-shortcut-articles", "Skraćenice — izbor artikla", "Izbor artikla iz grupe skraćenica upisuje artikal u stavku računa.",
     {"Strelicama izaberite kartu.", "PgUp i PgDn menjaju stranu.", "Enter upisuje izabrani artikal."},
     {{"Enter", "Izbor artikla"}, {"PgDn", "Sledeća strana"}, {"Esc", "Odustajanje"}}},
    // The VAT page and its dialogs.
    {"fin.pdv", "Obračun PDV-a", "Obračun PDV-a preuzima knjiženja perioda, računa PDV na radnoj stanici i prikazuje PDV knjige.",
     {"Izaberite mesec, kvartal ili proizvoljan period i pokrenite obračun.", "Pregledajte knjige, POPDV i izveštaje iz spiska izveštaja.",
      "Posle REKAPITULACIJE obračun zaključujete dugmetom Odobri i sačuvaj."},
     {{"Enter", "Podaci dokumenta za red knjige"}, {"Meni", "Filteri i raspored po POPDV stavovima"}, {"Esc", "Zatvaranje prozora"}}},
    {"pdv-book-document", "PDV knjige — podaci dokumenta", "Prozor pokazuje dokument i partnera reda PDV knjige.",
     {"Na redu knjige pritisnite Enter.", "Pročitajte podatke dokumenta i partnera.", "Zatvori vraća fokus na isti red knjige."},
     {{"Enter", "Zatvori"}, {"Esc", "Zatvaranje"}, {"Tab", "Sledeće dugme"}}},
    {"pdv-book-positions", "PDV knjige — raspored po POPDV stavovima", "Prozor pokazuje kako je red knjige raspoređen na POPDV stavove.",
     {"Otvorite meni reda ili dvaput kliknite u koloni POPDV.", "Pročitajte osnovicu i PDV po stavovima.", "Zatvori vraća fokus na knjigu."},
     {{"Enter", "Zatvori"}, {"Esc", "Zatvaranje"}, {"Tab", "Sledeće dugme"}}},
    {"pdv-popdv-position", "Izbor POPDV stava", "Detaljna lista prema izabranom POPDV stavu štampa stavke jednog stava.",
     {"Strelicama izaberite stav.", "Prikaži otvara listu izabranog stava.", "Posle pregleda izaberite sledeći stav ili zatvorite prozor."},
     {{"Enter", "Prikaži"}, {"Esc", "Zatvori"}, {"Tab", "Sledeće polje"}}},
    {"pdv-xml-parameters", "Podaci za XML prijavu ePorezi", "XML prijava ePorezi pravi se iz obračuna perioda i podataka podnosioca.",
     {"Proverite podatke firme i podnosioca.", "Napravi XML traži mesto za fajl.", "Fajl predajete na portalu poreske uprave."},
     {{"Enter", "Napravi XML"}, {"Esc", "Odustani"}, {"Tab", "Sledeće polje"}}},
    {"pdv-config", "PDV parametri — PDV.INI", "PDV parametri menjaju PDV.INI firme ili korisnika; zajednička verzija se ne menja.",
     {"Izaberite verziju firme ili korisnika.", "Izmenite parametre.", "Sačuvajte; izmena koju je neko drugi u međuvremenu sačuvao se odbija."},
     {{"Tab", "Sledeće polje"}, {"Enter", "Dugme u fokusu"}, {"Esc", "Zatvaranje"}}},
    {"pdv-rekapitulacija", "REKAPITULACIJA — obrada i pregledi", "REKAPITULACIJA proverava obračun pre zaključavanja i čuva se uz njega.",
     {"Pokrenite obradu za otvoreni obračun.", "Pregledajte predlog i izveštaje obrade.", "Sačuvana rekapitulacija omogućava Odobri i sačuvaj."},
     {{"Enter", "Dugme u fokusu"}, {"Tab", "Sledeće polje"}, {"Esc", "Zatvaranje"}}},
};

// A screen of the topic file table that has no page of its own above: its title made from its
// file's name, the words written as the screens write them.
QString titleOfFile(const QString& baseName)
{
    // File names carry no diacritics, so this table restores them word by word. The lookup needs
    // the exact lower-case word, which means that each inflected form wants its own entry: racun,
    // racuna and racuni are three. It is built once and kept between calls.
    static const QHash<QString, QString> words{
        {"analiticke", "analitičke"},   {"eknjizenje", "eKnjiženje"},       {"eotpremnica", "eOtpremnica"},
        {"eotpremnice", "eOtpremnice"}, {"eprijemnica", "ePrijemnica"},     {"eracun", "eRačun"},
        {"eracuni", "eRačuni"},         {"izvestaj", "izveštaj"},           {"izvestaja", "izveštaja"},
        {"izvestaji", "izveštaji"},     {"okruzenje", "okruženje"},         {"podesavanja", "podešavanja"},
        {"ponudjenih", "ponuđenih"},    {"porudzbinu", "porudžbinu"},       {"potrazivanja", "potraživanja"},
        {"racun", "račun"},             {"racuna", "računa"},               {"racuni", "računi"},
        {"sifarnici", "šifarnici"},     {"sifarnik", "šifarnik"},           {"sifre", "šifre"},
        {"tekuci", "tekući"},           {"tekucih", "tekućih"},             {"uredjaji", "uređaji"},
        {"vazenje", "važenje"},         {"zauzece", "zauzeće"},             {"seme", "šeme"},
        {"sef", "SEF"},                 {"pdf", "PDF"},                     {"aop", "AOP"},
        {"nbs", "NBS"}};
    // Five is the length of "help_"; a name without that prefix is used whole. Empty parts are
    // dropped, so a doubled underscore does not leave a double blank in the title.
    QStringList parts = baseName.mid(baseName.startsWith(QStringLiteral("help_")) ? 5 : 0).split(u'_', Qt::SkipEmptyParts);
    // A word missing from the table is its own default and passes unchanged.
    for (QString& w : parts)
        w = words.value(w, w);
    // "o j" is the organisational unit; the e-documents keep their small e (eRačuni).
    QString title = QStringLiteral(" ") + parts.join(u' ') + QStringLiteral(" ");
    // The blanks put round the joined words let " o j " match at the start or end of the title
    // too; trimmed then removes them. For example, help_sifarnik_o_j becomes "šifarnik o.j." here
    // and "Šifarnik o.j." below.
    title = title.replace(QStringLiteral(" o j "), QStringLiteral(" o.j. ")).trimmed();
    // A small e followed by a capital marks an e-document: "eRačuni" keeps its first letter, while
    // "evidencija" becomes "Evidencija". The size test guards the look at the second character.
    const bool eDocument = title.size() > 1 && title[0] == u'e' && title[1].isUpper();
    // A name with nothing after its prefix gives an empty title, so the first character may be
    // read just after this check.
    if (!title.isEmpty() && title[0].isLower() && !eDocument)
        title[0] = title[0].toUpper();
    return title;
}

// The returned page points into the two byte arrays and copies nothing. The caller must keep both
// alive and unchanged until the page has been written, and must not pass temporaries whose page is
// used in a later statement.
Page generatedPage(const QByteArray& title, const QByteArray& intro)
{
    // The braces set every pointer to null, which is what leaves id defined although it is not
    // filled here.
    Page page{};
    page.title = title.constData();
    page.intro = intro.constData();
    page.steps[0] = "Polja i dugmad prelazite tasterom Tab.";
    page.steps[1] = "Enter pritiska dugme u fokusu.";
    page.steps[2] = "Esc zatvara prozor bez izmena.";
    page.keys[0][0] = "F1";
    page.keys[0][1] = "Pomoć za prozor u kome ste";
    page.keys[1][0] = "Enter";
    page.keys[1][1] = "Dugme u fokusu";
    page.keys[2][0] = "Esc";
    page.keys[2][1] = "Zatvaranje prozora";
    return page;
}

// Shortens the building of a delta: one inserted value, with its formatting or with none.
ZuvDocValue op(ZuvDocValue insert, ZuvDocMap attributes = {})
{
    return ZuvHelpDocument::operation(std::move(insert), std::move(attributes));
}

// Builds the map with a single entry that most formatted operations of pageDelta need.
ZuvDocMap attribute(const char* key, ZuvDocValue value)
{
    ZuvDocMap map;
    map.set(QString::fromLatin1(key), std::move(value));
    return map;
}

// A small window sketch: a title bar and a few table rows.
QString sketch()
{
    // The picture is drawn in memory, so writing the help needs no image file beside the program.
    QImage image(320, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before save
        // reads the pixels below.
        QPainter painter(&image);
        painter.fillRect(0, 0, 320, 28, QColor(0x15, 0x65, 0xc0));
        painter.setPen(QColor(0xbd, 0xbd, 0xbd));
        // Draws six lines, at 44, 66, 88, 110, 132 and 154, all below the title bar that ends at
        // 28.
        for (int y = 44; y < 160; y += 22)
            painter.drawLine(8, y, 312, y);
        // An outline drawn with a one-pixel pen covers one pixel more than the given size, so 319
        // by 159 puts the frame on the very edge of the 320 by 160 image.
        painter.drawRect(0, 0, 319, 159);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // As a data URI the picture travels inside the document itself, and no separate file has to be
    // stored or found beside the page.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Builds the page as a list of insert operations read from top to bottom: intro, steps, key table,
// picture and a closing line. A format of a whole line, such as a heading or a list item, sits on
// the operation with the line's newline, while a format of characters sits on the text itself.
ZuvDocList pageDelta(const Page& page, const QString& picture)
{
    ZuvDocList delta;
    delta.push_back(op(QString::fromUtf8(page.intro) + u'\n'));
    delta.push_back(op(QStringLiteral("Koraci")));
    // The heading text and its newline are separate operations because the header attribute
    // belongs to the newline that ends the line.
    delta.push_back(op(QStringLiteral("\n"), attribute("header", 2)));
    // Each step ends with its own "ordered" newline, so the three consecutive lines form one
    // numbered list and the texts need no numbers of their own.
    for (const char* step : page.steps) {
        delta.push_back(op(QString::fromUtf8(step)));
        delta.push_back(op(QStringLiteral("\n"), attribute("list", "ordered")));
    }
    delta.push_back(op(QStringLiteral("Tasteri")));
    delta.push_back(op(QStringLiteral("\n"), attribute("header", 2)));
    ZuvHelpTable table;
    // Two widths for the two columns, the key's name and its action; each row pushed below must
    // therefore have two cells.
    table.widths = {2500, 6500};
    // A cell's text ends with a newline, as a paragraph of its own. The grey background is set for
    // the heading row alone; other cells carry an empty attribute map.
    auto cell = [](const QString& text, bool header) {
        ZuvDocMap attributes;
        if (header)
            attributes.set(QStringLiteral("background"), QStringLiteral("#E0E0E0"));
        return ZuvHelpTable::Cell{op(text + u'\n', attributes)};
    };
    // Goes in first, since the rows appear in the order they are pushed.
    table.rows.push_back({cell(QStringLiteral("Taster"), true), cell(QStringLiteral("Radnja"), true)});
    for (const auto& key : page.keys)
        table.rows.push_back({cell(QString::fromUtf8(key[0]), false), cell(QString::fromUtf8(key[1]), false)});
    // The whole table enters the delta as one embedded value, after its rows are complete.
    delta.push_back(op(table.embed()));
    // A picture is inserted as a map whose key "image" names the kind of content, unlike the plain
    // strings used for text.
    ZuvDocMap image;
    image.set(QStringLiteral("image"), picture);
    // The style attribute is a string that itself contains JSON. It places the picture on the left
    // at a width of 40 and puts the caption to its right, so the quotes and the number format must
    // stay valid JSON.
    delta.push_back(op(ZuvDocValue(image), attribute("style", QStringLiteral(R"({"width":40.0,"align":"left","text":"right","left":"","right":"Izgled prozora."})"))));
    // The sentence is split into three operations so that bold touches F1 alone. The last one
    // carries the newline that ends the document's final line.
    delta.push_back(op(QStringLiteral("Pomoć za prozor u kome ste otvara taster "), {}));
    delta.push_back(op(QStringLiteral("F1"), attribute("bold", true)));
    delta.push_back(op(QStringLiteral(".\n")));
    return delta;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
// earlier page as it was. The conditions run in order: commit is reached just when the file opened
// and all bytes were accepted. A failure throws with the path and the system's message, which
// stops the rest of the help from being written.
void write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("demo help page %1 cannot be written: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
}

} // namespace

// Writes the pages of kPages first, then fills the gaps from the topic file table, and the index
// at the end. That order is what gives a page written by hand precedence over a generated one.
// Pages already on disk under the same names are replaced.
void writeDemoHelp(const QString& dataDir)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("assets/DOC/Help"));
    QDir().mkpath(folder);
    // Drawn once and shared by all the pages, since the sketch does not depend on the topic.
    const QString picture = sketch();
    QJsonArray topics;
    // Holds canonical ids, the same form the topic file table uses, so the two can be compared
    // directly.
    QSet<QString> written;
    // Makes the two files of a topic from one delta, so the editable document and the PDF show the
    // same content. The id is entered in the index list and in the written set after both files
    // are stored. It expects a canonical id and derives the file name from it.
    const auto writePage = [&](const QString& id, const Page& page) {
        const QString base = zuvHelpBaseName(id);
        const QString title = QString::fromUtf8(page.title);
        const ZuvDocList delta = pageDelta(page, picture);
        // toLatin1 cannot hold letters such as č or š, so encode has to deliver them already in
        // RTF's escaped form.
        write(folder + u'/' + base + QStringLiteral(".rtf"), ZuvAopRtf::encode(delta).toLatin1());
        // The PDF builder takes the title beside the delta, because the delta itself contains no
        // title line.
        ZuvDocMap document;
        document.set(QStringLiteral("title"), title);
        document.set(QStringLiteral("delta"), ZuvDocValue(delta));
        write(folder + u'/' + base + QStringLiteral(".pdf"), ZuvHelpPdf::build(ZuvDocValue(std::move(document))));
        topics.append(QJsonObject{{"id", id}, {"title", title}});
        written.insert(id);
    };
    // The ids are made canonical before use, both for the file name and for the comparison with
    // the table's rows below.
    for (const Page& page : kPages)
        writePage(zuvHelpCanonicalId(QString::fromLatin1(page.id)), page);
    // Every other screen that has a help button finds a page too.
    for (const ZuvHelpFileRow& row : zuvHelpFileTable()) {
        // Leaves a page from kPages untouched. Since writePage adds to the set, a second row with
        // the same canonical id is skipped as well.
        if (written.contains(row.canonicalId))
            continue;
        // These two arrays are named variables because generatedPage keeps pointers into them;
        // they last until the end of this pass, after writePage has returned.
        const QByteArray title = titleOfFile(row.baseName).toUtf8();
        const QByteArray intro = QStringLiteral("Prozor „%1“ radi sa podacima otvorene firme i poslovne godine.").arg(QString::fromUtf8(title)).toUtf8();
        writePage(row.canonicalId, generatedPage(title, intro));
    }
    // Written last, so an exception from a page above leaves the earlier index in place and the
    // new index lists topics whose files have been stored.
    write(folder + QStringLiteral("/help_index.json"), QJsonDocument(QJsonObject{{"topics", topics}}).toJson(QJsonDocument::Indented));
}

// Adds the support's user and operator to the central database and asks for a support session in
// the grantor's name. It returns the text with the sign-in data and the token. firmId is used in
// that text alone and plays no part in the grant. The user id is fixed.
QString addDemoMakerSupport(ServerState& state, const QString& grantorUserId, const QString& firmId)
{
    sql::Database& c = state.central();
    const QString userId = QStringLiteral("00000");
    const QString pib = pibWithCheckDigit(QStringLiteral("10999999"));
    const QString email = QStringLiteral("podrska@example.invalid");
    // The random password leaves this function in the returned text; the operator's row receives
    // its hash. A caller that drops the text loses the password.
    const QString password = randomPassword();
    {
        // The user and its operator are stored together or not at all. The enclosing block ends
        // this transaction before grantSupportSession is called with the same state.
        sql::Transaction tx(c);
        c.execute(QStringLiteral("INSERT INTO users(user_id, user_name, naziv, pib, email, apl) VALUES(?,?,?,?,?,?)"),
                  {userId, QStringLiteral("podrska"), QStringLiteral("Podrška proizvođača"), pib, email, QStringLiteral("RF")});
        // The operator's user_id is the one inserted just above, and operator 00 takes over its
        // user name, e-mail and modules.
        c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) VALUES(?,?,?,?,?,?,?)"),
                  {userId, QStringLiteral("00"), QStringLiteral("podrska"), QStringLiteral("Podrška proizvođača"), email, QStringLiteral("RF"),
                   QString::fromLatin1(hashPassword(password))});
        tx.commit();
    }
    // No link to any firm: the support's own sign-in edits help (at the firm choice too) and works in
    // a firm only through a session its owner granted. The demo's owner has granted one for a year,
    // with the rights of his main operator.
    constexpr qint64 kYear = 365 * 24 * 3600;
    // The session is requested for operator 00 of the granting user, not for the support's own
    // operator 00 added above; the user id passed first tells the two apart.
    const SupportGrant grant = grantSupportSession(state, grantorUserId, QStringLiteral("00"), kYear);
    // The end date is worked out here from the clock and the same length as the grant, in UTC. It
    // counts 365 days, so a span that contains a 29 February ends one calendar day short of a full
    // year.
    const QString until = QDateTime::currentDateTimeUtc().addSecs(kYear).date().toString(QStringLiteral("dd.MM.yyyy"));
    // Two lines of text, each closed by a newline: first the support's sign-in, then the session
    // with its grantor, firm, end date and token.
    return QStringLiteral("podrška proizvođača 00000 (uređuje pomoć: F1 uz držan Ctrl): PIB ") + pib + QStringLiteral(", e-mail ") + email
        + QStringLiteral(", korisničko ime podrska, lozinka ") + password + u'\n'
        + QStringLiteral("sesija podrške ") + grant.sessionId + QStringLiteral(" (odobrio operater 00 korisnika ") + grantorUserId
        + QStringLiteral(", firme ") + firmId + QStringLiteral(", važi do ") + until
        + QStringLiteral("): token podrške ") + grant.token
        + QStringLiteral(" (zuv_web --support-session ga čita sa standardnog ulaza: {\"server\": \"https://...\", \"token\": \"...\"})\n");
}

} // namespace zuv::appserver
