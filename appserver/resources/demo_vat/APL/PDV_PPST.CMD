* Stavovi PP PDV obrasca iz zbirova po POPDV oznakama (PP stav oznake iz POPDV.INI)
PARAMETERS aZbir
aStav := {'001', '002', '003', '103', '004', '104', '005', '105', '006', '106', '007', '107', '008', '108', '009', '109', '110'}
aPP := {}
FOR i := 1 TO Len(aStav)
  AAdd(aPP, {aStav[i], 0})
NEXT
FOR i := 1 TO Len(aZbir)
  cPP := isPOPDV_Stav(aZbir[i][1], 'PP')
  IF ! Empty(cPP)
    nOsnPos := AScan(aStav, cPP)
    nPorPos := AScan(aStav, LTrim(Str(Val(cPP) + 100)))
    IF nOsnPos > 0
      aPP[nOsnPos][2] := aPP[nOsnPos][2] + aZbir[i][2]
    ENDIF
    IF nPorPos > 0
      aPP[nPorPos][2] := aPP[nPorPos][2] + aZbir[i][3]
    ENDIF
  ENDIF
NEXT
* 005/105 promet ukupno, 008/108 nabavke ukupno, 110 obaveza (preplata kada je manja od nule)
aPP[7][2] := aPP[3][2] + aPP[5][2]
aPP[8][2] := aPP[4][2] + aPP[6][2]
aPP[13][2] := aPP[9][2] + aPP[11][2]
aPP[14][2] := aPP[10][2] + aPP[12][2]
aPP[17][2] := aPP[8][2] - aPP[14][2]
RETURN aPP
