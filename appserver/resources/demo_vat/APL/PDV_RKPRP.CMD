* Stampa predloga Priloga 1 ili PPP PDV demo firme
PARAMETERS gr
* Svaka strana pocinje naslovom.
LOCAL i, nRed := 20, r, cNaslov := IIf(__PJPPP, 'Predlog PPP PDV', 'Predlog Priloga 1') + ' - ' + __PJSOURCELABEL
gr:Graph('TEXT', cNaslov, 10, nRed)
FOR i := 1 TO Len(__PJROWS)
  r := __PJROWS[i]
  nRed := nRed + 16
  IF nRed > 1000
    gr:Graph('EJECT')
    gr:Graph('TEXT', cNaslov, 10, 20)
    nRed := 36
  ENDIF
  gr:Graph('TEXT', r[1] + ': 20% osnovica ' + LTrim(Str(r[2], 15, 2)) + ', PDV ' + LTrim(Str(r[3], 15, 2)) + '; 10% osnovica ' + LTrim(Str(r[4], 15, 2)) + ', PDV ' + LTrim(Str(r[5], 15, 2)) + ' - ' + r[7], 10, nRed)
NEXT
FOR i := 1 TO Len(__PJNOTES)
  nRed := nRed + 16
  IF nRed > 1000
    gr:Graph('EJECT')
    gr:Graph('TEXT', cNaslov, 10, 20)
    nRed := 36
  ENDIF
  gr:Graph('TEXT', __PJNOTES[i], 10, nRed)
NEXT
RETURN NIL
