* Analitika sacuvane prijave demo firme: redovi CSV teksta posle zaglavlja
PARAMETERS cCsv, xRezerva
LOCAL aRedovi := {}, nPoz, cOstatak := cCsv, lPrvi := .T.
DO WHILE Len(cOstatak) > 0
  nPoz := At(Chr(13) + Chr(10), cOstatak)
  IF nPoz == 0
    nPoz := Len(cOstatak) + 1
  ENDIF
  IF !lPrvi
    AAdd(aRedovi, Left(cOstatak, nPoz - 1))
  ENDIF
  lPrvi := .F.
  cOstatak := SubStr(cOstatak, nPoz + 2)
ENDDO
RETURN {.T., '', aRedovi}
