* Dokaz datuma veze: prazno kad nema sta da se doda
PARAMETERS __XDITEM, __XDLINK
RETURN {}
