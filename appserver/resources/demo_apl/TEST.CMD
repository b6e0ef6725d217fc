// Probni izveštaj: izmena programa se isproba na pravom dokumentu pre nego što uđe u meni
INFO("Probni izveštaj za dokument " + ALLTRIM(UNOS->SIFOJ) + "/" + ALLTRIM(UNOS->BROJ))
