* Pravila REKAPITULACIJE demo firme: broj pravila i vrste evidencija koje pokrivaju
PARAMETERS cFajl
LOCAL aPravila, i, aVrste := {}
aPravila := LOAD_FARR(cFajl, 'FIX')
FOR i := 1 TO Len(aPravila)
  IF AScan(aVrste, aPravila[i][1]) == 0
    AAdd(aVrste, aPravila[i][1])
  ENDIF
NEXT
SAVE_FARR('/pdv/period_RKUP.VAR', '', {Len(aPravila), aVrste})
RETURN .T.
