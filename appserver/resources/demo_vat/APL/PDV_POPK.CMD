* Detaljni pregled POPDV prema U/I knjigama (demo firma): po knjigama obracuna, svaka stavka sa
* svojim POPDV stavom, osnovicom i PDV-om, pa zbir knjige. Listing se sam deli na strane (PDV_STRANA.CMD).
* Polje PDV_STP_n nosi 'stav:kolona': kolone 1 i 3 su osnovice (opsta i posebna stopa), 2 i 4 PDV.
LOCAL aKnj := {}, k, i, c, nAt, nKol, cStavovi, nRed, nOsn, nPdv, nUkOsn, nUkPdv, cNaslov, aZag
SELECT PDV_PRINT
DBGOTOP()
DO WHILE !EOF()
  IF AllTrim(TIP) <> '**' .AND. AScan(aKnj, AllTrim(TIP)) == 0
    AAdd(aKnj, AllTrim(TIP))
  ENDIF
  DBSKIP()
ENDDO
cNaslov := 'DETALJNI PREGLED POPDV PREMA U/I KNJIGAMA'
nRed := RUNCMD('PDV_STRANA.CMD', 0, cNaslov, {})
IF Len(aKnj) == 0
  PRBUF('Obracun nema knjiznih stavki.', nRed, 1)
  RETURN NIL
ENDIF
FOR k := 1 TO Len(aKnj)
  * Zaglavlje knjige ide na stranu samo sa bar jednim njenim redom; svaka sledeca strana ga ponavlja.
  IF k > 1
    nRed := nRed + 1
  ENDIF
  aZag := {{'Knjiga ' + aKnj[k], 1}, {'Partner', 18}, {'Stav', 40}, {'Osnovica', 50}, {'PDV', 63}}
  nRed := RUNCMD('PDV_STRANA.CMD', nRed, cNaslov, {}, 2)
  FOR i := 1 TO Len(aZag)
    PRBUF(aZag[i, 1], nRed, aZag[i, 2])
  NEXT
  nRed := nRed + 1
  nUkOsn := 0
  nUkPdv := 0
  DBGOTOP()
  DO WHILE !EOF()
    IF AllTrim(TIP) == aKnj[k]
      cStavovi := ''
      nOsn := 0
      nPdv := 0
      FOR i := 1 TO 9
        c := AllTrim(&('PDV_STP_' + Str(i, 1)))
        nAt := At(':', c)
        nKol := IF(nAt > 0, Val(SubStr(c, nAt + 1)), 1)
        c := IF(nAt > 0, Left(c, nAt - 1), c)
        IF !Empty(c)
          IF !(c $ cStavovi)
            cStavovi := cStavovi + IF(Empty(cStavovi), '', ', ') + c
          ENDIF
          IF nKol == 2 .OR. nKol == 4
            nPdv := nPdv + &('PDV_STI_' + Str(i, 1))
          ELSE
            nOsn := nOsn + &('PDV_STI_' + Str(i, 1))
          ENDIF
        ENDIF
      NEXT
      nRed := RUNCMD('PDV_STRANA.CMD', nRed, cNaslov, aZag)
      PRBUF(Left(AllTrim(BRDOK), 16), nRed, 1)
      PRBUF(Left(AllTrim(NAZIV), 20), nRed, 18)
      PRBUF(cStavovi, nRed, 40)
      PRBUF(AllTrim(Str_z(nOsn, 14, .F., 2)), nRed, 50)
      PRBUF(AllTrim(Str_z(nPdv, 14, .F., 2)), nRed, 63)
      nRed := nRed + 1
      nUkOsn := nUkOsn + nOsn
      nUkPdv := nUkPdv + nPdv
    ENDIF
    DBSKIP()
  ENDDO
  nRed := RUNCMD('PDV_STRANA.CMD', nRed, cNaslov, aZag)
  PRBUF('UKUPNO KNJIGA ' + aKnj[k], nRed, 1)
  PRBUF(AllTrim(Str_z(nUkOsn, 14, .F., 2)), nRed, 50)
  PRBUF(AllTrim(Str_z(nUkPdv, 14, .F., 2)), nRed, 63)
  nRed := nRed + 1
NEXT
RETURN NIL
