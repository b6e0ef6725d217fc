* Zbir osnovice i poreza po POPDV oznaci: aZbir je niz {oznaka, osnovica, porez}
PARAMETERS aZbir, cOznaka, nOsn, nPorez
nPos := AScan(aZbir, {|a| a[1] == cOznaka})
IF nPos == 0
  AAdd(aZbir, {cOznaka, 0, 0})
  nPos := Len(aZbir)
ENDIF
aZbir[nPos][2] := aZbir[nPos][2] + nOsn
aZbir[nPos][3] := aZbir[nPos][3] + nPorez
RETURN nPos
