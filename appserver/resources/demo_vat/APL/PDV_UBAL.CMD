* Svaka POPDV oznaka obracuna mora biti definisana u POPDV.INI; oznake po redu
PARAMETERS aZbir
FOR i := 1 TO Len(aZbir)
  IF ! isPOPDV_Stav(aZbir[i][1])
    Error('POPDV oznaka ' + aZbir[i][1] + ' nije definisana u POPDV.INI')
  ENDIF
NEXT
ASort(aZbir, NIL, NIL, {|a, b| a[1] < b[1]})
RETURN Len(aZbir)
