// Unos kupca: dijalog sa poljima, izborima i tabelom artikala
PRIVATE cNaziv := "", nIznos := 0, dDatum := DATE(), lPravno := .F., cMesto := "Beograd", nNacin := 1, cArtikal := ""
PRIVATE lOk := .F.
aArt := {{"A1", "Jabuka", 10}, {"A2", "Kruška", 5}, {"A3", "Šljiva", 7}}

oDlg := DEFINEWDIALOG(0, 0, 540, 340, "Unos kupca")
_SAY(8, 10, {130, 24}, "Naziv kupca:")
oNaziv := _GET(8, 150, {260, 24}, @cNaziv, {|x| !EMPTY(x)})
_SAY(38, 10, {130, 24}, "Iznos:")
_GET(38, 150, {120, 24}, @nIznos)
_SAY(68, 10, {130, 24}, "Datum:")
_GET(68, 150, {120, 24}, @dDatum)
CHECKBOX(98, 150, {160, 24}, "Pravno lice", NIL, NIL, {|v| IF(v == NIL, lPravno, lPravno := v)})
_SAY(128, 10, {130, 24}, "Mesto:")
COMBOBOX(128, 150, {160, 26}, cMesto, {"Beograd", "Ni{", "Novi Sad"}, NIL, {|v| cMesto := v})
RADIOBUTTON(8, 420, {110, 110}, "Na~in pla}anja", NIL, NIL, 1, {"Gotovina", "Kartica", "Virman"}, {|o, v| nNacin := v})
oArt := XBP_ATABLE():New(oDlg, 165, 10, 110, 520, aArt, NIL, {"Šifra", "Naziv", "Količina"}, {{"SIFRA"}, {"NAZIV"}, {"KOL"}}, NIL)
oArt:itemSelected := {|x, y, o| cArtikal := o:Get("SIFRA")}
PUSHBUTTON(290, 320, {100, 30}, "Sa~uvaj", {|| lOk := .T., WND_CLOSE(oDlg)})
PUSHBUTTON(290, 430, {100, 30}, "Odustani", {|| WND_CLOSE(oDlg)})
SETAPPFOCUS(oNaziv)
ACTIVATEWDIALOG(oDlg)
RETURN {lOk, cNaziv, nIznos, dDatum, lPravno, cMesto, nNacin, cArtikal, APPKEYSTATE(65553)}
