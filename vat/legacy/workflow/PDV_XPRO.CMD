* Iznos iz XML dokumenta: {poznat, iznos}; firma ga ne cita posebno
PARAMETERS __XPDOC, __XPKEY
RETURN {.F., 0}
