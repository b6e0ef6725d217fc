* Stampa poredjenja sa sacuvanom prijavom demo firme
PARAMETERS gr, aRedovi, cNaslov
* Svaka strana pocinje naslovom.
LOCAL i, nRed := 20, r
gr:Graph('TEXT', cNaslov, 10, nRed)
FOR i := 1 TO Len(aRedovi)
  r := aRedovi[i]
  nRed := nRed + 16
  IF nRed > 1000
    gr:Graph('EJECT')
    gr:Graph('TEXT', cNaslov, 10, 20)
    nRed := 36
  ENDIF
  gr:Graph('TEXT', r[1] + ' ' + r[2] + ': ZUV ' + LTrim(Str(r[3], 15, 2)) + ', SEF ' + LTrim(Str(r[4], 15, 2)) + ' - ' + r[6], 10, nRed)
NEXT
RETURN NIL
