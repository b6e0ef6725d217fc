* Grupe EPP/Zbirne u kontrolnoj strukturi: firma ih ne dodaje posebno
PARAMETERS __GACONTROL, __GAGROUPS, __GAMEMBERS
RETURN __GACONTROL
