* Vrednosti za smernice: firma nema posebne
RETURN {}
