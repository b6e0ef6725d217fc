* Lista ulaznih racuna perioda (demo firma): redovi SEF liste ulaznih racuna kako su preuzeti,
* jedan red po racunu (broj, PIB, naziv, datum izdavanja, iznos i PDV obe stope), pa zbir.
* Red liste: ID, broj, PIB, naziv, datum, iznos, osnovica 20%, PDV 20%, osnovica 10%, PDV 10%, status.
LOCAL aRows, i, r, nRed, nIzn, nPdv, cNaslov, aZag
aRows := RUNCMD('PDV_TCSV.CMD')
* Svaka strana pocinje naslovom i zaglavljem kolona (PDV_STRANA.CMD).
cNaslov := 'LISTA ULAZNIH RACUNA'
aZag := {{'Broj', 1}, {'PIB', 20}, {'Naziv', 31}, {'Datum', 56}, {'Iznos', 68}, {'PDV', 82}}
nRed := RUNCMD('PDV_STRANA.CMD', 0, cNaslov, aZag)
nIzn := 0
nPdv := 0
FOR i := 1 TO Len(aRows)
  r := aRows[i]
  nRed := RUNCMD('PDV_STRANA.CMD', nRed, cNaslov, aZag)
  PRBUF(Left(AllTrim(r[2]), 18), nRed, 1)
  PRBUF(AllTrim(r[3]), nRed, 20)
  PRBUF(Left(AllTrim(r[4]), 24), nRed, 31)
  PRBUF(Left(AllTrim(r[5]), 10), nRed, 56)
  PRBUF(LTrim(Str(Val(r[6]), 14, 2)), nRed, 68)
  PRBUF(LTrim(Str(Val(r[8]) + Val(r[10]), 14, 2)), nRed, 82)
  nRed := nRed + 1
  nIzn := nIzn + Val(r[6])
  nPdv := nPdv + Val(r[8]) + Val(r[10])
NEXT
nRed := RUNCMD('PDV_STRANA.CMD', nRed + 1, cNaslov, aZag)
PRBUF('UKUPNO RACUNA: ' + LTrim(Str(Len(aRows))), nRed, 1)
PRBUF(LTrim(Str(nIzn, 14, 2)), nRed, 68)
PRBUF(LTrim(Str(nPdv, 14, 2)), nRed, 82)
RETURN NIL
