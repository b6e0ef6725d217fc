* Projekcija reda knjige posle provere ulaznih racuna: firma je ne menja
PARAMETERS __IFROW, __IFPROJECTION, __IFINPUT, __IFSCHEMA, __IFMAP
RETURN IIF(VALTYPE(__IFPROJECTION) == "A", __IFPROJECTION, {})
