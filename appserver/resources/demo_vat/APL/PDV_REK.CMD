* REKAPITULACIJA demo firme: stavke knjiga po vrsti sa zbirom osnovice, pravila i oznaka zavrsetka
PARAMETERS gr, lAnalitika, l2, lDokumenti, l4, l5, lSmernice, lDetalji
LOCAL aKnjige := {}, nPos, cTip, nRed, aPravila, nOsn
SELECT PDV_FLOW
DBGOTOP()
DO WHILE !EOF()
  cTip := PVField('TIP')
  nOsn := PVField('OSN18')
  IF ValType(nOsn) != 'N'
    nOsn := 0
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
  nRed := nRed + 8
  gr:Graph('TEXT', aKnjige[nPos][1] + ': ' + LTrim(Str(aKnjige[nPos][2])) + ' stavki, osnovica ' + LTrim(Str(aKnjige[nPos][3], 15, 2)), 10, nRed)
NEXT
nRed := nRed + 12
gr:Graph('TEXT', 'Primenjeno pravila: ' + LTrim(Str(Len(aPravila))), 10, nRed)
SAVE_FARR('/pdv/period_REK_DONE.VAR', '', {'REK', Len(aKnjige), Len(aPravila), lAnalitika, lDokumenti, lSmernice, lDetalji, '', '', 'READY'})
RETURN NIL
