* Analitika predloga ZE ili EPP demo firme: svaki clan predloga jedan red (pozicija, dokument, nalog,
* knjiga, polje Priloga 1, O20, P20, O10, P10, pravilo)
PARAMETERS aClanovi
LOCAL aRedovi := {}, i
IF ValType(aClanovi) != 'A'
  RETURN aRedovi
ENDIF
FOR i := 1 TO Len(aClanovi)
  AAdd(aRedovi, aClanovi[i])
NEXT
RETURN aRedovi
