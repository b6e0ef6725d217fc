* Pravila EPP i ZE demo firme: vrsta evidencije, knjiga i kolona svakog pravila
PARAMETERS gr, aPravila, xRezerva, lSve
* Svaka strana pocinje naslovom.
LOCAL i, nRed := 20, cNaslov := 'Pravila EPP i ZE'
gr:Graph('TEXT', cNaslov, 10, nRed)
FOR i := 1 TO Len(aPravila)
  nRed := nRed + 16
  IF nRed > 1000
    gr:Graph('EJECT')
    gr:Graph('TEXT', cNaslov, 10, 20)
    nRed := 36
  ENDIF
  gr:Graph('TEXT', aPravila[i][1] + ' / ' + aPravila[i][2] + ' / kolona ' + LTrim(Str(aPravila[i][3])), 10, nRed)
NEXT
RETURN NIL
