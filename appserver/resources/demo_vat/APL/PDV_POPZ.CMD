* Detaljna analitika POPDV stavova iz knjiga (demo firma): za svaki stav obracuna, po knjigama,
* broj stavki, osnovica i PDV.
* Polje PDV_STP_n nosi 'stav:kolona': kolone 1 i 3 su osnovice (opsta i posebna stopa), 2 i 4 PDV.
LOCAL aZbir := {}, aKljuc := {}, aRed, n, i, c, nAt, nKol, nRed, cKljuc, cNaslov, aZag
SELECT PDV_PRINT
DBGOTOP()
DO WHILE !EOF()
  IF AllTrim(TIP) <> '**'
    aRed := {}
    FOR i := 1 TO 9
      c := AllTrim(&('PDV_STP_' + Str(i, 1)))
      nAt := At(':', c)
      nKol := IF(nAt > 0, Val(SubStr(c, nAt + 1)), 1)
      c := IF(nAt > 0, Left(c, nAt - 1), c)
      IF !Empty(c)
        cKljuc := c + '|' + AllTrim(TIP)
        n := AScan(aKljuc, cKljuc)
        IF n == 0
          AAdd(aKljuc, cKljuc)
          AAdd(aZbir, {c, AllTrim(TIP), 0, 0, 0})
          n := Len(aZbir)
        ENDIF
        IF AScan(aRed, cKljuc) == 0
          AAdd(aRed, cKljuc)
          aZbir[n, 3] := aZbir[n, 3] + 1
        ENDIF
        IF nKol == 2 .OR. nKol == 4
          aZbir[n, 5] := aZbir[n, 5] + &('PDV_STI_' + Str(i, 1))
        ELSE
          aZbir[n, 4] := aZbir[n, 4] + &('PDV_STI_' + Str(i, 1))
        ENDIF
      ENDIF
    NEXT
  ENDIF
  DBSKIP()
ENDDO
* Svaka strana pocinje naslovom i zaglavljem kolona (PDV_STRANA.CMD).
cNaslov := 'DETALJNA ANALITIKA POPDV STAVOVA IZ KNJIGA'
aZag := {{'Stav', 1}, {'Knjiga', 14}, {'Stavki', 26}, {'Osnovica', 38}, {'PDV', 58}}
nRed := RUNCMD('PDV_STRANA.CMD', 0, cNaslov, aZag)
IF Len(aZbir) == 0
  PRBUF('Obracun nema POPDV stavova u knjigama.', nRed, 1)
  RETURN NIL
ENDIF
FOR n := 1 TO Len(aZbir)
  nRed := RUNCMD('PDV_STRANA.CMD', nRed, cNaslov, aZag)
  PRBUF(aZbir[n, 1], nRed, 1)
  PRBUF(aZbir[n, 2], nRed, 14)
  PRBUF(LTrim(Str(aZbir[n, 3], 6)), nRed, 26)
  PRBUF(AllTrim(Str_z(aZbir[n, 4], 15, .F., 2)), nRed, 38)
  PRBUF(AllTrim(Str_z(aZbir[n, 5], 14, .F., 2)), nRed, 58)
  nRed := nRed + 1
NEXT
RETURN NIL
