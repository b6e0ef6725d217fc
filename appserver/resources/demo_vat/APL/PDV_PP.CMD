* Graficki PP PDV obrazac demo firme: zaglavlje i stavovi sa iznosima (PP_001 ... PP_110)
PARAM oGr
lExtended := .T.
oGr:Graph ( 'TEXT',{'PORESKA PRIJAVA POREZA NA DODATU VREDNOST', 10, 20})
aStav := {'001', '002', '003', '103', '004', '104', '005', '105', '006', '106', '007', '107', '008', '108', '009', '109', '110'}
FOR i := 1 TO Len(aStav)
  oGr:Graph ( 'TEXT',{aStav[i] + '  ' + AllTrim(Str_z(&('PP_' + aStav[i]), 16, .F., 2)), 10, 30 + i * 6})
NEXT
IF !ChoiceYN("Prikaz uperednog pregleda stavova?", .F.)
  RETURN NIL
ENDIF
lExtended := .T.
RETURN NIL
