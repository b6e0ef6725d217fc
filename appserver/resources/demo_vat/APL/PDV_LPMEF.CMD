* Redovi poredjenja demo firme: zbir po poziciji i iznosu, pa dokumenti iz knjiga (osnovica po obe stope)
PARAMETERS aPredlog, aNedostaje, aPrilog, aAnalitika, aPoredjenje, lZanemari
LOCAL aRedovi := {}, i, r
FOR i := 1 TO Len(aPoredjenje)
  r := aPoredjenje[i]
  AAdd(aRedovi, {r[1], 'Zbir pozicije, ' + r[5], r[2], r[3], r[4], IIf(Abs(r[4]) > 0.005, 'RAZLIKA', 'USAGLASENO'), '', 'ZBIR'})
NEXT
FOR i := 1 TO Len(aPredlog[5][2])
  r := aPredlog[5][2][i]
  AAdd(aRedovi, {r[1], r[7], r[2] + r[4], 0, 0, 'DOKUMENT', '', 'DOK'})
NEXT
RETURN aRedovi
