* Ukupan PDV obracuna: izlazni porez manje prethodni
PARAMETERS aZbir
nZbir := 0
FOR i := 1 TO Len(aZbir)
  IF Left(aZbir[i][1], 1) == '8'
    nZbir := nZbir - aZbir[i][3]
  ELSE
    nZbir := nZbir + aZbir[i][3]
  ENDIF
NEXT
RETURN nZbir
