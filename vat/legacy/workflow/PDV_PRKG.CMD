* Kontrolne granice projekcije: firma ih nema posebno
RETURN {}
