* Nalazi umanjenog predloga Priloga 1 demo firme
PARAMETERS aIzuzeto, aModel, xDodatak
RETURN {'Izostavljeno dokumenata: ' + LTrim(Str(Len(aIzuzeto)))}
