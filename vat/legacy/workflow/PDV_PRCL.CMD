* Clanovi knjiga za poredjenje: firma ih ne menja
PARAMETERS __CLMEMBERS
RETURN IIF(VALTYPE(__CLMEMBERS) == "A", __CLMEMBERS, {})
