* REKAPITULACIJA demo firme: stavke knjiga po vrsti sa zbirom osnovice, predlozi ZE (izlazni racuni)
* i EPP (ulazni racuni) sa clanovima, pravila i oznaka zavrsetka
PARAMETERS gr, lAnalitika, l2, lDokumenti, l4, l5, lSmernice, lDetalji
LOCAL aKnjige := {}, nPos, cTip, nRed, aPravila, nOsn, nPdv
LOCAL aZe := {{'1.1', 0, 0, 0, 0}}, aEpp := {{'1.2.5', 0, 0, 0, 0}}, aZeClan := {}, aEppClan := {}
SELECT PDV_FLOW
DBGOTOP()
DO WHILE !EOF()
  cTip := PVField('TIP')
  nOsn := PVField('OSN18')
  IF ValType(nOsn) != 'N'
    nOsn := 0
  ENDIF
  nPdv := PVField('PDV18')
  IF ValType(nPdv) != 'N'
    nPdv := 0
  ENDIF
  IF cTip == 'IR'
    aZe[1][2] := aZe[1][2] + nOsn
    aZe[1][3] := aZe[1][3] + nPdv
    AAdd(aZeClan, {'1.1', PVField('BRDOK'), PVField('NALOG'), cTip, '3.2', nOsn, nPdv, 0, 0, 'IR: promet po opstoj stopi'})
  ENDIF
  IF cTip == 'UR'
    aEpp[1][2] := aEpp[1][2] + nOsn
    aEpp[1][3] := aEpp[1][3] + nPdv
    AAdd(aEppClan, {'1.2.5', PVField('BRDOK'), PVField('NALOG'), cTip, '8a.2', nOsn, nPdv, 0, 0, 'UR: pravo na odbitak'})
  ENDIF
  nPos := 0
  FOR nRed := 1 TO Len(aKnjige)
    IF aKnjige[nRed][1] == cTip
      nPos := nRed
    ENDIF
  NEXT
  IF nPos == 0
    AAdd(aKnjige, {cTip, 0, 0})
    nPos := Len(aKnjige)
  ENDIF
  aKnjige[nPos][2] := aKnjige[nPos][2] + 1
  aKnjige[nPos][3] := aKnjige[nPos][3] + nOsn
  DBSKIP()
ENDDO
aPravila := LOAD_FARR('/pdv/rules/PDV_REKS.VAR', 'FIX')
nRed := 20
gr:Graph('TEXT', 'REKAPITULACIJA PDV', 10, nRed)
FOR nPos := 1 TO Len(aKnjige)
  nRed := nRed + 16
  gr:Graph('TEXT', aKnjige[nPos][1] + ': ' + LTrim(Str(aKnjige[nPos][2])) + ' stavki, osnovica ' + LTrim(Str(aKnjige[nPos][3], 15, 2)), 10, nRed)
NEXT
nRed := nRed + 22
gr:Graph('TEXT', 'Primenjeno pravila: ' + LTrim(Str(Len(aPravila))), 10, nRed)
* Stavke knjiga po stanju usaglasenosti: prolaz citanja REKAPITULACIJE i spisak njegovih stavki
* Trag i konacni predlozi EPP i zbirne evidencije iz istih knjiga, potvrdjeni EPP dogadjaji, tolerancija jedan dinar
aTr := RUNCMD('PDV_RKTR.CMD')
aRk := RUNCMD('PDV_RKPA.CMD', 'READ', 'PDV_FLOW', '/pdv/period', CPER, aTr[5], aTr[1], aTr[2], 1, 'REK', NIL, aTr[3], aTr[4])
IF ValType(aRk) == 'A'
  aLs := RUNCMD('PDV_RKLS.CMD', aRk[12][10], aRk[9][1], .F., .F.)
  nRed := nRed + 22
  gr:Graph('TEXT', 'STAVKE PO STANJU USAGLASENOSTI: ' + LTrim(Str(aLs[2])) + ' stavki, problema ' + LTrim(Str(aLs[3])), 10, nRed)
  * Broj redova spiska po stanju, redom kojim se stanja prvi put javljaju
  aStanja := {}
  FOR nPos := 1 TO Len(aLs[1])
    nSt := 0
    FOR nJ := 1 TO Len(aStanja)
      IF aStanja[nJ][1] == aLs[1][nPos][1]
        nSt := nJ
      ENDIF
    NEXT
    IF nSt == 0
      AAdd(aStanja, {aLs[1][nPos][1], 0})
      nSt := Len(aStanja)
    ENDIF
    aStanja[nSt][2] := aStanja[nSt][2] + 1
  NEXT
  FOR nPos := 1 TO Len(aStanja)
    nRed := nRed + 16
    gr:Graph('TEXT', '  ' + aStanja[nPos][1] + ': ' + LTrim(Str(aStanja[nPos][2])), 10, nRed)
  NEXT
  nRed := nRed + 6
  * Jedan red stampe po stavci: prvi red njenog teksta, sve stavke, nova strana (sa naslovom) kad se strana popuni
  FOR nPos := 1 TO Len(aLs[1])
    nRed := nRed + 16
    IF nRed > 1000
      gr:Graph('EJECT')
      gr:Graph('TEXT', 'REKAPITULACIJA PDV', 10, 20)
      nRed := 36
    ENDIF
    cRed := StrTran(aLs[1][nPos][1] + ': ' + aLs[1][nPos][2], Chr(13), '')
    IF At(Chr(10), cRed) > 0
      cRed := Left(cRed, At(Chr(10), cRed) - 1)
    ENDIF
    gr:Graph('TEXT', cRed, 10, nRed)
  NEXT
ELSE
  nRed := nRed + 22
  gr:Graph('TEXT', 'STAVKE PO STANJU USAGLASENOSTI: nisu dostupne; obracun nema analitickih pozicija i SEF veza stavki.', 10, nRed)
ENDIF
SAVE_FARR('/pdv/period_REK_DONE.VAR', '', {'REK', Len(aKnjige), Len(aPravila), aEpp, aZe, aEppClan, aZeClan, {lAnalitika, lDokumenti, lSmernice, lDetalji}, '', 'READY'})
RETURN NIL
