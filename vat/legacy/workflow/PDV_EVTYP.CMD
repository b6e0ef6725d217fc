* Vrsta dogadjaja negativnog reda avansa: {vrsta, prepoznat, objasnjenje, broj vezanog dokumenta}
PARAMETERS __ETROW
RETURN {"", .F., "Vrsta dogadjaja nije prepoznata iz dokumenta.", ""}
