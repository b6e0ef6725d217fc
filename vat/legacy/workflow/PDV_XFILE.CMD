* Naziv dokumenta e-fakture u registru: folder i fajl zapisa
PARAMETERS __XFPATH, __XFFILE, __XFBASE
RETURN RTRIM(IIF(VALTYPE(__XFPATH) == "C", __XFPATH, "")) + RTRIM(IIF(VALTYPE(__XFFILE) == "C", __XFFILE, ""))
