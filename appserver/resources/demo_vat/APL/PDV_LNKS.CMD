* Indeks SEF izvora demo firme: veze se citaju iz samih stavki knjiga
PARAMETERS oServis
RETURN {}
