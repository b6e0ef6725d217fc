* Kontrola iznosa na poreskom kontu: isti iznos dva puta na istom kontu u okviru naloga
PARAMETERS aKnIzl, aKnUl
aVidjeni := {}
nDupli := 0
USE_SQL('GLK', {}, 'VNAL,NALOG,RBR')
DBGOTOP()
DO WHILE ! EOF()
  IF AScan(aKnIzl, {|c| Left(KONTO, Len(c)) == c}) == 0
    DBSKIP()
    LOOP
  ENDIF
  cKljuc := AllTrim(VNAL) + '/' + AllTrim(NALOG) + '/' + AllTrim(KONTO) + '/' + LTrim(Str(POT - DUG, 15, 2))
  IF AScan(aVidjeni, cKljuc) > 0
    nDupli := nDupli + 1
    Info('Isti iznos na poreskom kontu: ' + cKljuc)
  ELSE
    AAdd(aVidjeni, cKljuc)
  ENDIF
  DBSKIP()
ENDDO
RETURN nDupli
