* Demo firma: svaka POPDV oznaka mora biti definisana; oznake po redu i broj oznaka u dijagnostici
PARAMETERS aZbir
FOR i := 1 TO Len(aZbir)
  IF ! isPOPDV_Stav(aZbir[i][1])
    Error('POPDV oznaka ' + aZbir[i][1] + ' nije definisana u POPDV.INI')
  ENDIF
NEXT
ASort(aZbir, NIL, NIL, {|a, b| a[1] < b[1]})
Info('POPDV oznaka u obracunu: ' + LTrim(Str(Len(aZbir))))
RETURN Len(aZbir)
