/*
 * Holds the help texts of the report language in one static list and finds and shows them. A
 * source line and an offset go through a small scanner that skips quoted text and comments, the
 * word found there is upper-cased and mapped through an alias table, and the result is looked up
 * by name in the list. The entry that comes out can then be laid out by the content widget, which
 * the help dialog wraps. The lookups share only the constant list and alias table, so they can be
 * called in any order.
 */
#include "reports/editor/zuv_report_command_help.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The texts hold letters outside ASCII, such as "š" and "ž", so each literal is decoded as UTF-8.
// With no note the string stays empty, which the help widget takes as a sign to leave the warning
// out.
ZuvCommandHelp entry(const char* name, const char* syntax, const char* description, const char* example, const char* note = "",
                     bool frp = false)
{
    return {QString::fromUtf8(name), QString::fromUtf8(syntax), QString::fromUtf8(description), QString::fromUtf8(example),
            QString::fromUtf8(note), frp};
}

// Same as entry() but with frp set, so a layout element cannot be added with the flag forgotten.
ZuvCommandHelp layout(const char* name, const char* syntax, const char* description, const char* example, const char* note = "")
{
    return entry(name, syntax, description, example, note, true);
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference and
// references to its elements stay valid. The list is constant, and callers that need an entry of
// their own copy it.
const QList<ZuvCommandHelp>& zuvReportCommandCatalogue()
{
    // The position of an entry matters: entries made with entry() come first and those made with
    // layout() after them, and listings rely on that order. Each name must be upper case and
    // unique, because the lookup compares it exactly with an upper-cased word and stops at the
    // first match. A name in lower case could not be found, and a second entry of the same name
    // would be hidden by the first.
    static const QList<ZuvCommandHelp> catalogue{
        entry("SPACE", "Space(nDuzina)", "Vraća tekst od zadatog broja blankova.", "cPolje := Space(30)"),
        entry("STR", "Str(nBroj, [nSirina], [nDecimale])", "Pretvara broj u tekst zadate širine i broja decimala.", "cIznos := Str(nIznos, 12, 2)"),
        entry("LEN", "Len(cTekstIliNiz)", "Vraća dužinu teksta ili broj elemenata niza.", "nBroj := Len(aStavke)"),
        entry("LTRIM", "LTrim(cTekst)", "Uklanja blankove sa početka teksta.", "cSifra := LTrim(cUnos)"),
        entry("UPPER", "Upper(cTekst)", "Vraća tekst velikim slovima.", "cNaziv := Upper(cNaziv)"),
        entry("LOWER", "Lower(cTekst)", "Vraća tekst malim slovima.", "cMail := Lower(cMail)"),
        entry("VALTYPE", "ValType(xVrednost)", "Vraća slovo tipa vrednosti: C, N, D, L, A, B ili U.", "IF ValType(xPar) == 'C'\n   cPar := xPar\nENDIF"),
        entry("EVAL", "Eval(bBlok, [xParametar1, ...])", "Izvršava blok koda sa zadatim parametrima i vraća njegov rezultat.", "nZbir := Eval({|a, b| a + b}, 2, 3)"),
        entry("MEMVAR", "MemVar(cNaziv)", "Vraća vrednost promenljive zadate nazivom.", "xVrednost := MemVar('cBroj')"),
        entry("FIELD", "Field(xAlias, cPolje)", "Čita polje tekućeg zapisa zadatog aliasa.", "cNaziv := Field('S_ROBA', 'NAZIV')"),
        entry("DBGOTO", "DbGoto(nRed)", "Postavlja aktivni alias na zapis zadatog rednog broja.", "DbGoto(1)"),
        entry("DBSKIP", "DbSkip([nPomak])", "Pomera aktivni alias za zadati broj zapisa, podrazumevano za jedan.", "DO WHILE !Eof()\n   DbSkip()\nENDDO"),
        entry("DBSELECTAREA", "DbSelectArea(xAlias)", "Bira radnu oblast koja postaje aktivni alias.", "DbSelectArea('UNOS_S')"),
        entry("AADD", "AAdd(aNiz, xVrednost)", "Dodaje vrednost na kraj niza.", "aKolone := {}\nAAdd(aKolone, 'SIFRA')"),
        entry("ASCAN", "AScan(aNiz, xVrednostIliBlok)", "Vraća položaj prve vrednosti niza koja odgovara, ili 0.", "nMesto := AScan(aSifre, cSifra)"),
        entry("DBEVAL", "DbEval(bBlok, [bFor], [bWhile], [nNext], [nRecord], [lRest])", "Izvršava blok za zapise aktivnog aliasa koji ispunjavaju uslove.",
              "nUkupno := 0\nDbEval({|| nUkupno += KOLICINA})"),
        entry("DIALOG", "DIALOG cTekst\nDIALOG OFF",
              "Stara ZUV naredba za prikaz i zatvaranje statusne poruke tokom obrade. Nije definicija formulara sa poljima.",
              "DIALOG 'Obrada podataka...'\n// obrada\nDIALOG OFF",
              "Ova stara naredba nije podržana u CMD interpreteru ove verzije ZUVWEB-a. Poruka „očekivano eof, dobijeno STATUS” ne znači da "
              "tekst poruke nije dobar. Za interaktivni formular postoje DefineWDialog i ActivateWDialog. Ovaj opis ne dodaje podršku za "
              "izvršavanje DIALOG naredbe."),
        entry("PARAM", "PARAM a, b\nPARAMETERS a, b", "Imenuje parametre koje program prima od pozivaoca.", "PARAM cBroj, dDatum"),
        entry("LOCAL", "LOCAL ime [:= izraz], drugoIme", "Uvodi promenljive vidljive samo u tekućem programu ili funkciji.", "LOCAL nBrojac := 0, cTekst"),
        entry("PRIVATE", "PRIVATE ime [:= izraz]", "Uvodi promenljivu vidljivu u tekućem programu i u programima koje on poziva.", "PRIVATE cNaslov := 'Kartica'"),
        entry("PUBLIC", "PUBLIC ime [:= izraz]", "Uvodi promenljivu vidljivu u celoj obradi.", "PUBLIC FRP_EXPORT"),
        entry("IF", "IF uslov\n  naredbe\nELSEIF drugiUslov\n  naredbe\nELSE\n  naredbe\nENDIF",
              "Izvršava prvu granu čiji je uslov tačan. ELSEIF i ELSE su opcioni. Uslovi koriste .T., .F., .AND., .OR. i poređenja.",
              "IF Empty(cSifra)\n   RETURN NIL\nELSE\n   cNaziv := 'Izabrano'\nENDIF"),
        entry("FOR", "FOR brojac := od TO do [STEP korak]\n  naredbe\nNEXT", "Ponavlja naredbe za svaku vrednost brojača od početne do krajnje.",
              "FOR i := 1 TO Len(aStavke)\n   nZbir += aStavke[i]\nNEXT"),
        entry("DO", "DO WHILE uslov\n  naredbe\nENDDO\n\nDO CASE\nCASE uslov\n  naredbe\nOTHERWISE\n  naredbe\nENDCASE",
              "DO WHILE ponavlja naredbe dok je uslov tačan; DO CASE izvršava prvu granu čiji je uslov tačan.",
              "DO WHILE !Eof()\n   DbSkip()\nENDDO"),
        entry("EXIT", "EXIT", "Prekida petlju DO WHILE ili FOR i nastavlja iza nje.", "IF nBrojac > 100\n   EXIT\nENDIF"),
        entry("LOOP", "LOOP", "Preskače ostatak tela petlje i prelazi na sledeći prolaz.", "IF Empty(SIFRA)\n   LOOP\nENDIF"),
        entry("RETURN", "RETURN [izraz]", "Završava program ili funkciju i vraća vrednost pozivaocu.", "RETURN .T."),
        entry("FUNCTION", "FUNCTION Ime(arg1, arg2)\n  naredbe\nRETURN rezultat", "Definiše funkciju koju program može da poziva.",
              "FUNCTION Dupli(n)\nRETURN n * 2"),
        entry("RUNCMD", "RunCMD('NAZIV.CMD' [, argumenti...])", "Izvršava drugi CMD program i vraća njegov rezultat.", "RunCMD('KARTICA.CMD')"),
        entry("CALL_FRP", "Call_FRP('NAZIV.FRP' [, argumenti...])", "Štampa izveštaj po zadatom FRP rasporedu.", "Call_FRP('FAKTURA.FRP')"),
        entry("SETPARAM_I", "SetParam_I(red, kolona, aParametri, ..., naslov, .F.)",
              "Otvara zajednički unos parametara izveštaja. Parametri određuju imena promenljivih, tekst, validaciju i PICTURE. Otkazivanje "
              "proveri kroz EXIT_ESC; ne nastavljaj kao da su podaci potvrđeni.",
              "aPar := {\"{'','cBroj','Broj dokumenta','.T.','@K'}\"}\nSetParam_I(-1,-1,aPar,,,.F.)\nIF EXIT_ESC\n   RETURN NIL\nENDIF",
              "Ovo je pregled namene. Postojeći potpis, dodatne opcije i poslovne validacije preuzmi iz konkretnog ZUV izveštaja; ne "
              "pretpostavljaj da su svi stari nastavci podržani."),
        entry("SRCH_FLD", "srch_fld(alias, kljuc, izraz [, ...])",
              "Traži zapis u zadatoj tabeli/aliasu i vraća traženi izraz. Ključ mora odgovarati stvarnoj strukturi i kontekstu tabele.",
              "cNaziv := srch_fld('S_ROBA', {{'SIFRA',cSifra}}, 'NAZIV')",
              "Originalne šifre prenosi sa svim izvornim razmacima. Ne dodaj proizvoljno LTrim/AllTrim kod povezivanja zapisa."),
        entry("EMPTY", "Empty(vrednost)", "Vraća .T. za prazan tekst, nulu, prazan datum ili prazan niz.", "IF Empty(cSifra)\n   RETURN NIL\nENDIF"),
        entry("RTRIM", "RTrim(tekst)", "Uklanja blankove sa kraja teksta.", "cNaziv := RTrim(NAZIV)"),
        entry("ALLTRIM", "AllTrim(tekst)", "Uklanja blankove sa početka i kraja teksta.", "cBroj := AllTrim(UNOS->BRDOK)"),
        entry("DEFINEWDIALOG", "DefineWDialog(red, kolona, sirina, visina, naslov [, roditelj])", "Priprema formular sa poljima za unos.",
              "oDlg := DefineWDialog(5, 10, 40, 10, 'Unos')"),
        entry("ACTIVATEWDIALOG", "ActivateWDialog(oDlg [, opcije...])", "Prikazuje pripremljeni formular i čeka potvrdu ili odustajanje.",
              "ActivateWDialog(oDlg)"),
        entry("PR_NIZP", "PR_NizP(...)\nPR_NizP2(...)\nPR_NizP3(...)", "Štampa niz podataka po pripremljenom obrascu.", "PR_NizP(aRedovi)"),
        entry("PR_NIZZ", "PR_NizZ(...)", "Štampa zbirni red pripremljenog niza.", "PR_NizZ(aZbirovi)"),
        entry("RACUNALL", "RacunAll([bBlokIliIzraz])",
              "Obilazi zapise aktivnog aliasa i za svaki izvršava opcioni blok ili izraz preko CbEval. Posle obilaska vraća početnu poziciju "
              "zapisa. Ne poziva poslovni obračun Racun().",
              "nBrojac := 0\nRacunAll({|| nBrojac++})",
              "Aktivni alias mora biti pripremljen. Bez bloka se obavlja samo obilazak; poslovni obračun nije automatski deo ove funkcije."),
        layout("TITLE", "TITLE\nText={izraz, poravnanje [, font]}", "Otvara sekciju naslova izveštaja, koja se štampa na početku.",
               "TITLE\nText={'Faktura','C'}"),
        layout("HEADER", "HEADER\nText={izraz, poravnanje}", "Otvara zaglavlje koje se štampa na vrhu svake strane.",
               "HEADER\nText={'Strana '+Str(nStrana),'R'}"),
        layout("BODY", "BODY\nColumns={...}\nFields={...}\nTrans={...}", "Opisuje telo izveštaja: kolone, polja i njihov prikaz.",
               "BODY\nColumns={'Šifra','Naziv'}\nFields={'SIFRA','NAZIV'}"),
        layout("FOOTER", "FOOTER\nText={izraz, poravnanje}", "Otvara podnožje koje se štampa na dnu svake strane.", "FOOTER\nText={'Hvala','C'}"),
        layout("BFOOTER", "BFOOTER\nText={izraz, poravnanje}", "Otvara podnožje tela koje se štampa posle poslednje stavke.",
               "BFOOTER\nText={'Ukupno stavki: '+Str(nStavki),'L'}"),
        layout("TEXT", "Text={izraz, \"L\"|\"C\"|\"R\" [, font]}",
               "Ispisuje izraz u aktivnoj FRP sekciji: levo, centrirano ili desno. Tekst u navodnicima razlikuje se od izraza sa promenljivama.",
               "Text={'Broj: '+cBroj,'L'}"),
        layout("NEWLINE", "NewLine=", "Prelazi u novi red aktivne sekcije.", "Text={'Kupac','L'}\nNewLine="),
        layout("COLUMNS", "Columns={'Naslov 1','Naslov 2',...}", "Naslovi kolona tela izveštaja, po jedan za svaku kolonu.", "Columns={'Šifra','Naziv','Cena'}"),
        layout("FIELDS", "Fields={'POLJE1','POLJE2',...}", "Polja koja se štampaju u kolonama, istim redom kao naslovi.", "Fields={'SIFRA','NAZIV','CENA'}"),
        layout("TRANS", "Trans={'izraz1','izraz2',...}", "Izrazi koji za svaku kolonu određuju prikaz vrednosti.", "Trans={'','','STR_Z(CENA,14)'}"),
        layout("TOTAL", "Total={izrazIliFormatZaKolonu,...}",
               "Definiše sabiranje po kolonama. Niz mora imati po jedan element za kolonu; format preuzmi iz postojećeg obrasca.",
               "Total={'','', '999,999.99'}", "TOTAL_TYPE=PAGE nije podržan u ovoj verziji."),
    };
    return catalogue;
}

// Looks a word up in three steps: upper-case it, replace an alias by its main name, then search
// the catalogue. For example "endif" becomes "ENDIF", the alias table turns that into "IF", and
// the entry named "IF" is returned as a copy.
std::optional<ZuvCommandHelp> zuvReportCommandHelp(const QString& word)
{
    // Keys and targets are upper case, since the word is upper-cased before it gets here. The
    // table is consulted once, so a target must be the name of a catalogue entry and not another
    // alias.
    static const QHash<QString, QString> aliases{
        {QStringLiteral("PARAMETERS"), QStringLiteral("PARAM")}, {QStringLiteral("ELSE"), QStringLiteral("IF")},
        {QStringLiteral("ELSEIF"), QStringLiteral("IF")},        {QStringLiteral("ENDIF"), QStringLiteral("IF")},
        {QStringLiteral("NEXT"), QStringLiteral("FOR")},         {QStringLiteral("WHILE"), QStringLiteral("DO")},
        {QStringLiteral("ENDDO"), QStringLiteral("DO")},         {QStringLiteral("CASE"), QStringLiteral("DO")},
        {QStringLiteral("OTHERWISE"), QStringLiteral("DO")},     {QStringLiteral("ENDCASE"), QStringLiteral("DO")},
        {QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION")}, {QStringLiteral("CALL_FRP2"), QStringLiteral("CALL_FRP")},
        {QStringLiteral("PR_NIZP2"), QStringLiteral("PR_NIZP")}, {QStringLiteral("PR_NIZP3"), QStringLiteral("PR_NIZP")},
        {QStringLiteral("TRIM"), QStringLiteral("RTRIM")}};
    QString name = word.toUpper();
    // The second argument is the default: a word that is no alias keeps its own name, so "LEN"
    // goes on as "LEN".
    name = aliases.value(name, name);
    // The whole name must match. A plain search is enough for a list of this size and needs no
    // second index that would have to be kept in step with it.
    for (const ZuvCommandHelp& e : zuvReportCommandCatalogue())
        if (e.name == name)
            return e;
    // Reached for ordinary identifiers too, such as a variable name, so an empty result is a
    // normal answer and not an error.
    return std::nullopt;
}

// Scans from the start of the line even when the offset is far to the right, because only the text
// before a position tells whether it lies inside quotes or a comment. In "n := Len(aStavke)" the
// word Len covers offsets 5 to 7, and offset 8 still counts as belonging to it.
std::optional<ZuvCommandHelp> zuvReportCommandAt(const QString& line, qsizetype offset)
{
    // An offset equal to the line length is allowed: it is the cursor position behind the last
    // character, where a word may just have ended.
    if (offset < 0 || offset > line.size())
        return std::nullopt;
    // Only ASCII letters and the underscore begin a word, so a letter such as "Š" separates words
    // instead of joining them.
    const auto isWordStart = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    // Digits continue a word but do not begin one. This keeps "Len1" whole, so it is looked up as
    // "LEN1" and does not pass for "LEN".
    const auto isWordPart = [&](QChar c) { return isWordStart(c) || (c >= u'0' && c <= u'9'); };
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        // Either quote sign opens a text, and only the same sign closes it. An apostrophe inside
        // double quotes is therefore plain text.
        if (c == u'"' || c == u'\'') {
            // A quoted text: a doubled quote stands for itself.
            ++i;
            while (i < line.size()) {
                if (line[i] == c) {
                    // In "'it''s Len'" the scan meets the quote after "it", sees a second one
                    // right behind it and jumps over both, so the text goes on to the quote after
                    // "Len".
                    if (i + 1 < line.size() && line[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps over the closing quote. If the text was not closed, i already equals the line
            // length and now passes it, which ends the outer loop with no entry found.
            ++i;
            continue;
        }
        // A comment runs to the end of the line, and a word before it that holds the offset would
        // already have been returned, so the scan can stop here. A "*" opens a comment only when
        // nothing but blanks precede it; in "x := 2 * Len(y)" it is a multiplication and the scan
        // goes on. At the last character mid() gives a shorter string, so there is no reading past
        // the end.
        if (line.mid(i, 2) == u"//" || line.mid(i, 2) == u"&&" || (c == u'*' && line.left(i).trimmed().isEmpty()))
            return std::nullopt;
        if (isWordStart(c)) {
            qsizetype end = i;
            // Takes the longest run of word characters, leaving end one past the last of them. Two
            // words thus have at least one other character between them, and no offset can belong
            // to both.
            while (end < line.size() && isWordPart(line[end]))
                ++end;
            // Answers for the first word that holds the offset, even if that word has no entry;
            // the rest of the line could not hold it any more.
            if (offset >= i && offset <= end)
                return zuvReportCommandHelp(line.mid(i, end - i));
            i = end;
            continue;
        }
        ++i;
    }
    return std::nullopt;
}

// Stacks the parts of an entry as labels from top to bottom. The entry is needed only during
// construction, because the labels keep their own copies of the texts.
ZuvCommandHelpContent::ZuvCommandHelpContent(const ZuvCommandHelp& entry, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("commandHelp"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Adds one label to the column. Every part goes through here, so all of them can be selected
    // and share the same treatment of plain text.
    const auto text = [this, column](const QString& shown, bool bold = false, bool code = false, const QString& style = {}) {
        auto* label = new QLabel(shown, this);
        // Syntax and examples contain signs such as "<", ">" and "&&" and line breaks. Plain text
        // shows them as written, where automatic detection might take a text for markup.
        label->setTextFormat(Qt::PlainText);
        // Code keeps its own line breaks, since wrapping would blur where a statement ends; prose
        // wraps to the width of the widget.
        label->setWordWrap(!code);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont font = label->font();
        font.setBold(bold);
        if (code) {
            font.setFamily(QStringLiteral("monospace"));
            font.setPixelSize(13);
            label->setContentsMargins(0, 8, 0, 8);
        }
        label->setFont(font);
        if (!style.isEmpty())
            label->setStyleSheet(style);
        column->addWidget(label);
    };
    text(QStringLiteral("Sintaksa"), true);
    text(entry.syntax, false, true);
    column->addSpacing(12);
    text(entry.description);
    // Most entries have no warning, and for those the extra spacing is left out together with the
    // label.
    if (!entry.note.isEmpty()) {
        column->addSpacing(12);
        text(entry.note, false, false, QStringLiteral("color: #D32F2F"));
    }
    column->addSpacing(12);
    text(QStringLiteral("Primer"), true);
    text(entry.example, false, true);
}

// The entry is taken by value, so the copy lives in the coroutine frame. The builder's reference
// to it stays valid even if the caller's own entry is gone while the dialog is open.
QCoro::Task<void> showZuvCommandHelp(QWidget* context, ZuvCommandHelp entry)
{
    ZuvDialogOptions options;
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&entry](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("commandHelpDialog"));
            dialog->setTitle(QStringLiteral("Help: ") + entry.name);
            auto* content = new ZuvCommandHelpContent(entry);
            // The wrapped labels need a definite width to break their lines at. A long entry then
            // grows in height, which the scrollable dialog takes up.
            content->setFixedWidth(650);
            dialog->setContent(content);
            dialog->setScrollable(true);
            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        },
        options);
    auto closing = zuvDialogResult(surface);
    // The result is dropped because closing is the only answer. Waiting for it makes the returned
    // task finish when the dialog has closed, not when it appears.
    co_await closing;
}

} // namespace zuv
