* Clan knjige bez pozicije je pokriven drugde kad isti dokument ima clan sa pozicijom
PARAMETERS __PRMEMBER, __PRMEMBERS, __PRTOL
RETURN ASCAN(__PRMEMBERS, {|X| !EMPTY(X[3]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", X[4], __PRMEMBER[4]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", X[5], __PRMEMBER[5])}) > 0
