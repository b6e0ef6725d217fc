* Detaljna lista prema izabranom POPDV stavu (demo firma): stavovi knjiznih stavki obracuna u meniju,
* pa stavke izabranog stava sa osnovicom i PDV-om i zbir stava.
* Polje PDV_STP_n nosi 'stav:kolona': kolone 1 i 3 su osnovice (opsta i posebna stopa), 2 i 4 PDV.
LOCAL aStav := {}, aMeni := {}, n, i, c, nAt, cStav, nKol, nRed, nOsn, nPdv, nUkOsn, nUkPdv, lIma, cNaslov, aZag
SELECT PDV_PRINT
DBGOTOP()
DO WHILE !EOF()
  IF AllTrim(TIP) <> '**'
    FOR i := 1 TO 9
      c := AllTrim(&('PDV_STP_' + Str(i, 1)))
      nAt := At(':', c)
      IF nAt > 0
        c := Left(c, nAt - 1)
      ENDIF
      IF !Empty(c) .AND. AScan(aStav, c) == 0
        AAdd(aStav, c)
      ENDIF
    NEXT
  ENDIF
  DBSKIP()
ENDDO
ASort(aStav)
FOR i := 1 TO Len(aStav)
  AAdd(aMeni, aStav[i] + ' - ' + ISPOPDV_STAV(aStav[i], 'OPIS'))
NEXT
n := VMENU(1, 1, 1, 1, aMeni)
IF n == 0
  RETURN NIL
ENDIF
cStav := aStav[n]
* Svaka strana pocinje naslovom i zaglavljem kolona (PDV_STRANA.CMD).
cNaslov := 'DETALJNA LISTA ZA STAV ' + aMeni[n]
aZag := {{'Knjiga', 1}, {'Dokument', 8}, {'Partner', 24}, {'Osnovica', 51}, {'PDV', 64}}
nRed := RUNCMD('PDV_STRANA.CMD', 0, cNaslov, aZag)
nUkOsn := 0
nUkPdv := 0
DBGOTOP()
DO WHILE !EOF()
  IF AllTrim(TIP) <> '**'
    nOsn := 0
    nPdv := 0
    lIma := .F.
    FOR i := 1 TO 9
      c := AllTrim(&('PDV_STP_' + Str(i, 1)))
      nAt := At(':', c)
      nKol := IF(nAt > 0, Val(SubStr(c, nAt + 1)), 1)
      IF IF(nAt > 0, Left(c, nAt - 1), c) == cStav
        IF nKol == 2 .OR. nKol == 4
          nPdv := nPdv + &('PDV_STI_' + Str(i, 1))
        ELSE
          nOsn := nOsn + &('PDV_STI_' + Str(i, 1))
        ENDIF
        lIma := .T.
      ENDIF
    NEXT
    IF lIma
      nRed := RUNCMD('PDV_STRANA.CMD', nRed, cNaslov, aZag)
      PRBUF(TIP, nRed, 1)
      PRBUF(Left(AllTrim(BRDOK), 16), nRed, 8)
      PRBUF(AllTrim(NAZIV), nRed, 24)
      PRBUF(AllTrim(Str_z(nOsn, 14, .F., 2)), nRed, 51)
      PRBUF(AllTrim(Str_z(nPdv, 14, .F., 2)), nRed, 64)
      nRed := nRed + 1
      nUkOsn := nUkOsn + nOsn
      nUkPdv := nUkPdv + nPdv
    ENDIF
  ENDIF
  DBSKIP()
ENDDO
nRed := RUNCMD('PDV_STRANA.CMD', nRed + 1, cNaslov, aZag)
PRBUF('UKUPNO ZA STAV ' + cStav, nRed, 1)
PRBUF(AllTrim(Str_z(nUkOsn, 14, .F., 2)), nRed, 51)
PRBUF(AllTrim(Str_z(nUkPdv, 14, .F., 2)), nRed, 64)
RETURN NIL
