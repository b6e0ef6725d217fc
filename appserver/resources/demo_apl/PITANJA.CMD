// Izveštaj koji postavlja svako pitanje koje program može da postavi
IF !SETPARAM_I({'P2'})
  RETURN .F.
ENDIF
IF !CHOICEYN("Nastaviti sa izve{tajem?", .T.)
  RETURN .F.
ENDIF
n := CHOICEYN("Izaberite format", {"A4", "A5", "Termalni"})
m := VMENU(1, 1, 6, 30, {"Svi artikli", "Samo sa zalihom", "Samo bez zalihe"})
s := SHIFT_PRESSED()
XBROWSE("Stavke dokumenta")
INFO("Format " + STR(n) + ", izbor " + STR(m))
BREAK n, m
DEBUG n
