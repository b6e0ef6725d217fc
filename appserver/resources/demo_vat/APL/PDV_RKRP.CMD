* Pravila EPP i ZE demo firme: vrsta evidencije, knjiga i kolona svakog pravila
PARAMETERS gr, aPravila, xRezerva, lSve
LOCAL i, nRed := 20
gr:Graph('TEXT', 'Pravila EPP i ZE', 10, nRed)
FOR i := 1 TO Len(aPravila)
  nRed := nRed + 16
  IF nRed > 1000
    gr:Graph('EJECT')
    nRed := 20
  ENDIF
  gr:Graph('TEXT', aPravila[i][1] + ' / ' + aPravila[i][2] + ' / kolona ' + LTrim(Str(aPravila[i][3])), 10, nRed)
NEXT
RETURN NIL
