* Prateci INI obracuna (PDV_RESULT.INI): zavrsne napomene knjiga, 39 redova
PARAMETERS aZbir
aRed := {}
FOR i := 1 TO 39
  AAdd(aRed, '0')
NEXT
FOR i := 1 TO Len(aZbir)
  IF aZbir[i][1] == '3.3'
    aRed[1] := LTrim(Str(aZbir[i][2], 15, 2))
    aRed[32] := LTrim(Str(aZbir[i][3], 15, 2))
  ENDIF
  IF aZbir[i][1] == '3.2'
    aRed[2] := LTrim(Str(aZbir[i][2], 15, 2))
    aRed[33] := LTrim(Str(aZbir[i][3], 15, 2))
  ENDIF
NEXT
nH := FCreate('PDV_RESULT.INI')
FOR i := 1 TO 39
  FWriteLine(nH, aRed[i])
NEXT
FClose(nH)
RETURN .T.
