// Priprema eRačuna iz prozora dokumenta: T_eRacun iz zaglavlja (UNOS) i stavki (UNOS_S)
// dokumenta, poreske kategorije iz tarifa (GETPORKAT), pa CREATE_XML; server čuva nacrt.
LOCAL o, cPP, cPib, xBudzet, aRoba, aPorez, nNeto, nRabat, nPorez, nPos, nIzn, nRab, nOsn, nPdv
LOCAL cTbr, cKat, cRacun, lOk, nAvOsn, nAvPdv, i, j, aOsn

SELECT("UNOS")
DBGOTOP()
cPP := UNOS->SIFPP
IF Empty(cPP)
  INFO("Dokument nema partnera: eRačun se ne priprema.")
  RETURN .F.
ENDIF
cPib := AllTrim(SRCH_FLD("S_PP", {{"SIFRA", cPP}}, "PIB"))
IF !MOJ_ERACUN("FIRM_EXIST", cPib)
  INFO("Kupac sa PIB-om " + cPib + " nije registrovan na SEF-u.")
  RETURN .F.
ENDIF
// Budžetskom korisniku SEF dostavlja samo uz ispravan JBKJS: ovde se priprema prekida.
xBudzet := MOJ_ERACUN("FIRM_EXIST2", cPib)
IF ValType(xBudzet) == "C"
  IF xBudzet == "Budzet"
    RETURN .F.
  ENDIF
ENDIF

PUBLIC _ARES_ := MOJ_ERACUN("REASONS")
PUBLIC PP_MB := AllTrim(SRCH_FLD("S_PP", {{"SIFRA", cPP}}, "MATBR"))
RESETPORKAT()

// Broj računa je vezni dokument fakture.
cRacun := AllTrim(UNOS->BRDOK)
IF Empty(cRacun)
  INFO("Dokument nema broj računa (vezni dokument): eRačun se ne priprema.")
  RETURN .F.
ENDIF
o := T_eRacun():New()
o:CRACUN := cRacun
o:CCCODE := ERAC_CCCODE
o:DDATUM_IZD := UNOS->DATUM
o:DATUM_PROMETA := UNOS->DATUM
o:CPLACANJE_DATUM := UNOS->DATUM + 15
o:CPLACANJE_BROJ := "97 " + cRacun
o:CDOB_PIB := G_PIB
o:CDOB_MATBR := G_MATBR
o:CDOB_NAZIV := FIRMA
o:CDOB_ZEMLJA := "RS"
o:CKUP_PIB := cPib
o:CKUP_MATBR := PP_MB
o:CKUP_NAZIV := AllTrim(SRCH_FLD("S_PP", {{"SIFRA", cPP}}, "NAZIV"))
o:CKUP_ADRESA := AllTrim(SRCH_FLD("S_PP", {{"SIFRA", cPP}}, "ADRESA"))
o:CKUP_MESTO := AllTrim(SRCH_FLD("S_PP", {{"SIFRA", cPP}}, "POSTA"))
o:CKUP_EMAIL := AllTrim(SRCH_FLD("S_PP", {{"SIFRA", cPP}}, "EMAIL"))
o:CKUP_JBKJS := AllTrim(SRCH_FLD("S_PP", {{"SIFRA", cPP}}, "ID"))
o:CKUP_ZEMLJA := "RS"

// Stavke: iznos pre rabata, rabat, osnovica i PDV svake stavke; rekapitulacija po tarifi.
aRoba := {}
aPorez := {}
nNeto := 0
nRabat := 0
nPorez := 0
SELECT("UNOS_S")
DBGOTOP()
DO WHILE !EOF()
  nIzn := Na2(UNOS_S->KOLICINA * UNOS_S->CENA)
  nRab := Na2(nIzn * UNOS_S->RABAT / 100)
  nOsn := nIzn - nRab
  nPdv := Na2(nOsn * UNOS_S->POREZ / 100)
  // Stavka bez svoje tarife ide pod tarifu artikla.
  cTbr := AllTrim(UNOS_S->TBR)
  IF Empty(cTbr)
    cTbr := AllTrim(Left(SRCH_FLD("S_ROBA", {{"SIFRA", UNOS_S->SIFRA}}, "FAX"), 4))
  ENDIF
  cKat := AllTrim(GETPORKAT(NIL, cTbr))
  // Tarifa bez oznake kategorije sa stopom većom od nule je opšti promet (S), bez razloga oslobođenja.
  IF Empty(cKat) .AND. UNOS_S->POREZ > 0
    cKat := "S"
  ENDIF
  AADD(aRoba, {AllTrim(UNOS_S->SIFRA), AllTrim(UNOS_S->NAZIV), AllTrim(UNOS_S->JM), "", UNOS_S->KOLICINA, 0, 0, nIzn, UNOS_S->POREZ, nPdv, UNOS_S->RABAT, nRab, nIzn, NIL, "", cTbr})
  // Rekapitulacija po tarifi i stopi: stavke iste tarife sa različitim stopama ne sabiraju se zajedno.
  nPos := ASCAN(aPorez, {|a| a[4] == "PDV" + cTbr .AND. a[1] == UNOS_S->POREZ})
  IF nPos == 0
    AADD(aPorez, {UNOS_S->POREZ, 0, 0, "PDV" + cTbr, cKat})
    nPos := LEN(aPorez)
  ENDIF
  aPorez[nPos, 2] := aPorez[nPos, 2] + nPdv
  aPorez[nPos, 3] := aPorez[nPos, 3] + nOsn
  nNeto := nNeto + nIzn
  nRabat := nRabat + nRab
  nPorez := nPorez + nPdv
  DBSKIP()
ENDDO
o:AROBA := aRoba
o:APOREZ := aPorez
o:NTOTAL_NETO := nNeto
o:NTOTAL_RABAT := nRabat
o:NTOTAL_POREZ := nPorez
o:NTOTAL_BRUTO := nNeto - nRabat + nPorez

// Avansni računi koje ovaj račun zatvara.
nAvOsn := 0
nAvPdv := 0
IF LEN(ERAC_AVANS) > 0
  o:AAVANS := ERAC_AVANS
  o:CID_PARENT := {}
  FOR i := 1 TO LEN(ERAC_AVANS)
    AADD(o:CID_PARENT, {ERAC_AVANS[i, 1], ERAC_AVANS[i, 2], "386"})
    aOsn := ERAC_AVANS[i, 3]
    FOR j := 1 TO LEN(aOsn)
      nAvOsn := nAvOsn + aOsn[j, 1]
      nAvPdv := nAvPdv + aOsn[j, 3]
    NEXT
  NEXT
ENDIF
o:NTOTAL_AVANS := nAvOsn + nAvPdv
o:NTOTAL_PDV_AVANS := nAvPdv
o:NTOTAL_ZAUPL := o:NTOTAL_BRUTO - o:NTOTAL_AVANS

IF !Empty(ERAC_PRILOG)
  o:AATTACH := {ERAC_PRILOG}
ENDIF

lOk := o:CREATE_XML()
IF lOk
  INFO("eRačun " + cRacun + " je pripremljen za slanje na SEF.")
ELSE
  INFO(o:CERR)
ENDIF
RETURN lOk

// Iznos na dve decimale, polovina od nule.
FUNCTION Na2(nIznos)
RETURN INT(nIznos * 100 + IIF(nIznos < 0, -0.5, 0.5)) / 100
