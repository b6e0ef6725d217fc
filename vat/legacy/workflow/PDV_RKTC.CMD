* Nalazi traga EPP: firma ih ne dodaje posebno
PARAMETERS __TCT, __TCFINAL
RETURN {}
