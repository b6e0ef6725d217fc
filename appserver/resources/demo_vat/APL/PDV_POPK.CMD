* Detaljni pregled POPDV prema U/I knjigama (demo firma): po knjigama obracuna, svaka stavka sa
* svojim POPDV stavom, osnovicom i PDV-om, pa zbir knjige.
* Polje PDV_STP_n nosi 'stav:kolona': kolone 1 i 3 su osnovice (opsta i posebna stopa), 2 i 4 PDV.
LOCAL aKnj := {}, k, i, c, nAt, nKol, cStavovi, nRed, nOsn, nPdv, nUkOsn, nUkPdv
SELECT PDV_PRINT
DBGOTOP()
DO WHILE !EOF()
  IF AllTrim(TIP) <> '**' .AND. AScan(aKnj, AllTrim(TIP)) == 0
    AAdd(aKnj, AllTrim(TIP))
  ENDIF
  DBSKIP()
ENDDO
nRed := 1
PRBUF('DETALJNI PREGLED POPDV PREMA U/I KNJIGAMA', nRed, 1)
IF Len(aKnj) == 0
  PRBUF('Obracun nema knjiznih stavki.', nRed + 2, 1)
  RETURN NIL
ENDIF
FOR k := 1 TO Len(aKnj)
  nRed := nRed + 2
  PRBUF('Knjiga ' + aKnj[k], nRed, 1)
  PRBUF('Partner', nRed, 18)
  PRBUF('Stav', nRed, 40)
  PRBUF('Osnovica', nRed, 50)
  PRBUF('PDV', nRed, 63)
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
      nRed := nRed + 1
      PRBUF(Left(AllTrim(BRDOK), 16), nRed, 1)
      PRBUF(Left(AllTrim(NAZIV), 20), nRed, 18)
      PRBUF(cStavovi, nRed, 40)
      PRBUF(AllTrim(Str_z(nOsn, 14, .F., 2)), nRed, 50)
      PRBUF(AllTrim(Str_z(nPdv, 14, .F., 2)), nRed, 63)
      nUkOsn := nUkOsn + nOsn
      nUkPdv := nUkPdv + nPdv
    ENDIF
    DBSKIP()
  ENDDO
  nRed := nRed + 1
  PRBUF('UKUPNO KNJIGA ' + aKnj[k], nRed, 1)
  PRBUF(AllTrim(Str_z(nUkOsn, 14, .F., 2)), nRed, 50)
  PRBUF(AllTrim(Str_z(nUkPdv, 14, .F., 2)), nRed, 63)
NEXT
RETURN NIL
