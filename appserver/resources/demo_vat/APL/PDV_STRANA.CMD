* Strana listinga demo firme: kada nTreba redova od reda nOd ne staje na tekucu stranu, nova strana
* pocinje naslovom (red 1) i zaglavljem kolona (red 3), a listing se nastavlja ispod njih.
* nOd 0 je prva strana listinga. aKolone: {tekst, kolona} svake kolone zaglavlja ({}: bez zaglavlja).
* Vraca red na koji ide sledeci red listinga.
* Strana ima 72 reda; poslednji red teksta je 66, da red stane i sa visinom slova.
PARAMETERS nOd, cNaslovStrane, aKolone, nTreba
LOCAL nKol
nTreba := IF(ValType(nTreba) == 'N', nTreba, 1)
IF nOd > 0 .AND. nOd + nTreba - 1 <= 66
  RETURN nOd
ENDIF
IF nOd > 0
  NEWPAGE
ENDIF
PRBUF(cNaslovStrane, 1, 1)
FOR nKol := 1 TO Len(aKolone)
  PRBUF(aKolone[nKol, 1], 3, aKolone[nKol, 2])
NEXT
RETURN IF(Len(aKolone) == 0, 3, 4)
