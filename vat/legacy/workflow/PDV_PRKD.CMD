* Definicije pravila projekcije: firma ih nema posebno, vaze pravila seme
RETURN {}
